#include "compare/Comparesections.h"

// The tag fields are not compared yet: the page has no group for them.
void CompareTagFields(TConfigComparison&, const TRegConfig&, const TRegConfig&) {}
