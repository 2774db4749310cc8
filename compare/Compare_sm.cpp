#include "compare/Comparesections.h"

// The summators are not compared yet: the page has no group for them.
void CompareSummators(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
