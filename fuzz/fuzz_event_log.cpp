// Event-log files of every layout; an accepted log is shown (its texts)
// and written back as the archive would.

#include "fuzz/FuzzInput.h"
#include "records/Regeventlog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    TRegEventLog log;
    try {
        log.LoadFromStream(stream);
    } catch (const rtl::Exception&) {
        // A refused file must not pass for a loaded log.
        if (!log.Empty) fuzz::Fail("refused file left a log marked loaded");
        return 0;
    }
    for (const auto& item : log.Items) {
        std::string value;
        item.GetValueText(value);
        fuzz::TouchText(value);
        fuzz::TouchText(log.GetEventSourceText(item));
    }
    rtl::TMemoryStream out;
    try {
        log.SaveToStream(out);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
