#include "compare/Comparesections.h"

// The display pages and the tablo page are not compared yet: the page has no group for them.
void CompareDisplayPages(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
