#include "compare/Comparesections.h"

// The first-generation remote indicators are not compared yet: the page has no group for them.
void CompareKVD2v1(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
