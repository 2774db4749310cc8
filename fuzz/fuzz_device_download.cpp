// Downloads from a recorder whose replies are the fuzz input: the device
// records, the tape directory and size, and the device blocks of the event
// log, the reports and the tags, through the operations that read them, so
// the command parsing and the decoders meet the replies in the order a
// real device would give them. First byte: the download and firmware;
// then per exchange a flag byte (bit 0: an exception reply), a u16 length
// and the reply data.

#include <cstring>

#include "ModbusMaster/MBStrings.h"
#include "ModbusMaster/ModbusMaster.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ReplayTransport.h"
#include "operations/Regconfigop.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtags.h"
#include "support/DeviceBuilder.h"

using namespace ModbusMaster;

namespace {

constexpr std::uint32_t Versions[] = {
    RegVersion(1, 6, 0),   RegVersion(1, 8, 0),   RegVersion(1, 9, 0),   RegVersion(1, 10, 5),
    RegVersion(2, 0, 0),   RegVersion(2, 1, 60),  RegVersion(2, 1, 100), RegVersion(2, 1, 140),
    RegVersion(2, 1, 157), RegVersion(2, 1, 160), RegVersion(2, 2, 1),   RegVersion(2, 2, 4),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t selector = in.Byte();
    const std::uint32_t version = Versions[(selector >> 3) % std::size(Versions)];

    TRegInfo device;
    testsupport::DeviceBuilder(version).AI(4).DI(2).DO(2).Blocks(0, 0, 2, 0, 0).Build(device);
    fuzz::TReplayTransport transport(in);
    Registrator::TRegConfigOp op;
    op.FirmwareVersion = version;
    op.Wait = [](std::uint32_t) {};
    const Registrator::TRegProgressEvent progress = [](std::int32_t, std::int32_t, bool&) {};
    try {
        switch (selector & 7) {
            case 0: {
                TRegInfo info;
                op.ReadDeviceInfo(transport, 1, progress, &info);
                break;
            }
            case 1: {
                Registrator::TTapeList list;
                op.ReadTapeListV2(transport, 1, progress, list);
                break;
            }
            case 2: {
                std::uint32_t tapeSize = 0;
                op.ReadTapeSize(transport, 1, progress, tapeSize, 3);
                break;
            }
            case 3:
            case 4: {
                TRegEventLog log;
                op.ReadEventLog(transport, 1, progress, log, (selector & 7) == 3 ? &device : nullptr);
                for (const auto& item : log.Items) fuzz::TouchText(log.GetEventSourceText(item));
                break;
            }
            case 5: {
                TRegistratorReport report;
                op.ReadReports(transport, 1, progress, report, &device);
                report.FormatValues(0, 3);
                break;
            }
            default: {
                TRegTags tags;
                op.ReadTags(transport, 1, progress, tags, (selector & 7) == 6 ? &device : nullptr);
                for (const auto& item : tags.Items) fuzz::TouchText(FormatTagDescription(tags, item));
                break;
            }
        }
    } catch (const rtl::Exception&) {
        // Refused replies end the download with the operation's error.
    }
    return 0;
}
