#pragma once
// The items of a tag field's parameter text.

#include <string>
#include <vector>

// The items of a list or number field's parameter text, split at ";";
// empty items are kept, an empty text has none.
std::vector<std::string> SplitTagItems(const std::string& text);
