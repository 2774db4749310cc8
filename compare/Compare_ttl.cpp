#include "compare/Comparesections.h"

// The totalisers are not compared yet: the page has no group for them.
void CompareTotalisers(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
