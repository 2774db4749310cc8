#include "compare/Comparesections.h"

// The timers are not compared yet: the page has no group for them.
void CompareTimers(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
