#pragma once
// A string list's entries as a vector, so a test compares the whole list
// at once and a failure prints every line.

#include <string>
#include <vector>

#include "platform/StringList.h"

namespace testsupport {

inline std::vector<std::string> Lines(const rtl::TStringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

}  // namespace testsupport
