// The gas composition file of the flow computer dialog: its lines, then
// the 18 components. A refused file leaves the fractions as they were; an
// accepted one exports and imports again to the same fractions.

#include "configurator/core/Massflow.h"
#include "fuzz/FuzzInput.h"
#include "platform/StringList.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    rtl::TStringList lines;
    lines.LoadFromStream(stream);
    TRegAIFlowParams params;
    params.Fractions.fill(7);
    try {
        massflow::ImportCompositionLines(params, lines);
    } catch (const rtl::Exception& e) {
        for (std::uint16_t f : params.Fractions) Require(f == 7, "a refused file changed the fractions");
        fuzz::TouchText(e.Message());
        return 0;
    }
    for (std::uint16_t f : params.Fractions) Require(f <= 10000, "a fraction above 100 %");
    fuzz::TouchText(massflow::CompositionSumText(params));
    rtl::TStringList written;
    params.ExportMR118(written);
    TRegAIFlowParams again;
    massflow::ImportCompositionLines(again, written);
    Require(again.Fractions == params.Fractions, "the exported composition reads back other fractions");
    return 0;
}
