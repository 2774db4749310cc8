#include "compare/Comparesections.h"

// The second-generation remote indicators are not compared yet: the page has no group for them.
void CompareKVD2v2(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
