#include "compare/Comparesections.h"

// The analog outputs are not compared yet: the page has no group for them.
void CompareAnalogOutputs(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
