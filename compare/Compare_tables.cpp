#include "compare/Comparesections.h"

// The user tables are not compared yet: the page has no group for them.
void CompareUserTables(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
