#include "compare/Comparesections.h"

// The regulators are not compared yet: the page has no group for them.
void CompareRegulators(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
