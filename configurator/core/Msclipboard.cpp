#include "configurator/core/Msclipboard.h"

#include "configurator/core/Mswidgetitems.h"
#include "model/Regrecordbytes.h"
#include "platform/Stream.h"

namespace Configurator {

std::vector<std::uint8_t> WriteWidgetBlock(const std::vector<TMSWidgetItem*>& widgets) {
    rtl::TMemoryStream stream;
    std::uint8_t head[MSWidgetBlockHeader];
    StoreU32(head, MSWidgetBlockMagic);
    StoreU32(head + 4, MSWidgetBlockVersion);
    StoreU32(head + 8, static_cast<std::uint32_t>(widgets.size()));
    stream.WriteBuffer(head, sizeof head);
    for (const TMSWidgetItem* item : widgets) item->SaveToStream(stream);
    const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
    return {bytes, bytes + stream.Size()};
}

std::uint32_t WidgetBlockCount(const std::vector<std::uint8_t>& block) noexcept {
    if (block.size() < MSWidgetBlockHeader) return 0;
    if (LoadU32(block.data()) != MSWidgetBlockMagic || LoadU32(block.data() + 4) != MSWidgetBlockVersion) return 0;
    return LoadU32(block.data() + 8);
}

}  // namespace Configurator
