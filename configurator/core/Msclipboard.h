#pragma once
// The block in which scheme widgets travel through the clipboard: magic,
// format version, count, then each widget record in its stream form, in
// the order of the selection that was copied. Nothing ties a block to a
// page or a configuration.

#include <cstdint>
#include <vector>

namespace Configurator {

class TMSWidgetItem;

inline constexpr std::uint32_t MSWidgetBlockMagic = 0x4675436B;
inline constexpr std::uint32_t MSWidgetBlockVersion = 0x0201A0FF;
inline constexpr std::size_t MSWidgetBlockHeader = 12;

std::vector<std::uint8_t> WriteWidgetBlock(const std::vector<TMSWidgetItem*>& widgets);

// The count of a block with the right magic and version and at least one
// record; 0 for anything else, which a paste ignores.
std::uint32_t WidgetBlockCount(const std::vector<std::uint8_t>& block) noexcept;

}  // namespace Configurator
