// The recorder's script program, by its sizes and checksum.

#include "compare/Comparechannels.h"
#include "compare/Comparesections.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace {

constexpr unsigned ProgramOptionBit = 15;

struct TProgramSide {
    bool Present = false;
    std::uint32_t Code = 0, Memory = 0, Checksum = 0;  // all 0 for an empty program
};

TProgramSide ProgramOf(const TRegConfig& config) {
    TProgramSide side;
    side.Present = ChannelPartLoaded(config) && ((config.Info.Options >> ProgramOptionBit) & 1u) != 0;
    if (side.Present) config.KSX.GetInfo(side.Code, side.Memory, side.Checksum);
    return side;
}

}  // namespace

void CompareProgram(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    const TProgramSide a = ProgramOf(config1), b = ProgramOf(config2);
    if (!a.Present && !b.Present) return;
    TDRowItemGroup section("Программа", "id_prog");
    cmp.AddValueRow(section, "Code", a.Present, rtl::Format("%u", a.Code), b.Present, rtl::Format("%u", b.Code),
                    a.Code == b.Code);
    cmp.AddValueRow(section, "RAM", a.Present, rtl::Format("%u", a.Memory), b.Present, rtl::Format("%u", b.Memory),
                    a.Memory == b.Memory);
    cmp.AddValueRow(section, "CRC", a.Present, rtl::Format("%.8X", a.Checksum), b.Present,
                    rtl::Format("%.8X", b.Checksum), a.Checksum == b.Checksum);
    RenderTopLevel(section, cmp.Html);
}
