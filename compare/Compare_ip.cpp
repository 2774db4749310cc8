#include "compare/Comparesections.h"

// The power supplies are not compared yet: the page has no group for them.
void ComparePowerSupplies(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
