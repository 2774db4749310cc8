#include "compare/Comparesections.h"

// The schedule are not compared yet: the page has no group for them.
void CompareSchedule(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
