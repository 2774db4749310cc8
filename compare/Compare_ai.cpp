#include "compare/Comparesections.h"

// The analog inputs are not compared yet: the page has no group for them.
void CompareAnalogInputs(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
