#include "compare/Comparesections.h"

// The discrete outputs are not compared yet: the page has no group for them.
void CompareDiscreteOutputs(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
