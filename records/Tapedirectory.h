#pragma once
// One entry of a recorder's tape directory, as its download reads it and
// the archive writer stores it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rdt.h"

namespace Registrator {

struct TTapeRec {
    std::uint32_t Tape = 0;
    std::uint32_t gmc = 0;
    std::array<std::uint32_t, 4> Reserved{};
    rdt_stamp Start{};
    rdt_stamp Stop{};
    std::string Name;
    std::uint32_t Size = 0;
};
using TTapeList = std::vector<TTapeRec>;

}  // namespace Registrator
