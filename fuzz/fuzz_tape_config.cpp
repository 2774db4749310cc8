// A tape file opened as a configuration source: its header either gives a
// whole configuration or raises, and the configuration it gives survives
// what the viewer does next with it (copy, compare, write as a file).

#include <cstring>

#include "fuzz/FuzzInput.h"
#include "model/Regconfig.h"
#include "records/Regtape.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    TRegViewTape tape;
    try {
        tape.LoadHeader(stream);
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
        return 0;
    }
    TRegConfig config;
    config = tape.Config;
    TRegConfig copy(config);
    fuzz::TouchValue(copy == config);
    // What it writes as a configuration file reads back to the same file;
    // a file must name its device, so one without a factory number is
    // refused on reading by rule.
    if (config.Info.FactoryNumber == 0) return 0;
    rtl::TMemoryStream out;
    try {
        config.SaveToStream(out);
    } catch (const rtl::Exception&) {
        return 0;
    }
    out.SetPosition(0);
    TRegConfig back;
    try {
        back.LoadFromStream(out);
    } catch (const rtl::Exception&) {
        fuzz::Fail("a configuration taken from a tape does not read back as a file");
    }
    rtl::TMemoryStream again;
    back.SaveToStream(again);
    Require(again.Size() == out.Size() && std::memcmp(again.Memory(), out.Memory(), out.Size()) == 0,
            "a configuration taken from a tape does not write back the same file");
    return 0;
}
