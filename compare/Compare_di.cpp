#include "compare/Comparesections.h"

// The discrete inputs are not compared yet: the page has no group for them.
void CompareDiscreteInputs(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
