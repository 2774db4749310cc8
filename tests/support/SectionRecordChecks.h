#pragma once
// Checks shared by the tests of the function-block records.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/Regconfig.h"

namespace testsupport {

// A label longer than any layout's field is written from the first record
// at each version and read into the second: what is left is what the
// layout keeps.
template <class Record>
void ExpectLabelKeptByLayout(std::vector<Record> TRegConfig::*records,
                             const std::function<std::unique_ptr<TRegConfig>(std::uint32_t)>& make,
                             const std::vector<std::pair<std::uint32_t, std::size_t>>& kept) {
    const std::string label(30, 'L');
    for (const auto& [version, chars] : kept) {
        auto config = make(version);
        std::vector<Record>& list = (*config).*records;
        list[0].Label = label;
        std::vector<std::uint8_t> r;
        list[0].WriteRecord(version, r);
        list[1].ReadRecord(r.data(), r.size());
        EXPECT_EQ(list[1].Label, label.substr(0, chars)) << VersionToText(version);
    }
}

}  // namespace testsupport
