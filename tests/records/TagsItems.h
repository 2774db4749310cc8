#pragma once
// What the tags tests read off a loaded tags archive.

#include <cstdint>
#include <string>
#include <vector>

#include "records/Regtags.h"

namespace tagstest {

inline const std::string kBadData = "Данные повреждены";

inline std::vector<std::uint32_t> Ids(const TRegTags& tags) {
    std::vector<std::uint32_t> out;
    for (const auto& item : tags.Items) out.push_back(item.Id);
    return out;
}

}  // namespace tagstest
