#include "compare/Comparesections.h"

// The counters are not compared yet: the page has no group for them.
void CompareCounters(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
