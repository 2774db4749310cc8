#include "compare/Comparesections.h"

// The remote text panels are not compared yet: the page has no group for them.
void CompareTextPanels(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
