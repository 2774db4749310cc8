// The remote indicator's settings as the configurator reads them back:
// the register block from the indicator's replies, then the form that
// shows them. A read either raises a Modbus error or gives the registers
// of the reply.

#include "ModbusMaster/MBErrors.h"
#include "configurator/core/Kvd2setup.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ReplayTransport.h"

using fuzz::Require;
using namespace Configurator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t unit = in.Byte() % 8 + 1;
    // The registers as the reply carries them, after its flag, length and byte count.
    const std::uint8_t* registers = in.Size() > 4 ? in.Data() + 4 : nullptr;
    fuzz::TReplayTransport link(in);
    TKVD2Settings settings;
    try {
        settings = ReadKVD2Settings(link, unit);
    } catch (const ModbusMaster::EMBError& e) {
        fuzz::TouchText(e.Message());
        return 0;
    }
    Require(registers != nullptr, "a read without a reply");
    const auto reg = [&](int n) { return std::uint16_t(registers[2 * (n - 100)] << 8 | registers[2 * (n - 100) + 1]); };
    Require(settings.Brightness == reg(100) && settings.FontSize == reg(101) && settings.Address == reg(106) &&
                settings.BaudCode == reg(107),
            "the settings are not the registers of the reply");
    TKVD2SetupForm form;
    ShowKVD2Settings(settings, form);
    Require(form.ParamBaudIndex >= -1 && form.ParamBaudIndex < KVD2BaudRateCount, "a speed the list does not hold");
    fuzz::TouchText(form.ParamAddress + form.ParamFontSize + form.ParamBrightness);
    return 0;
}
