#include "compare/Comparesections.h"

// The program are not compared yet: the page has no group for them.
void CompareProgram(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
