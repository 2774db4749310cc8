// Report files of every band; an accepted report is formatted for display
// and written back.

#include "fuzz/FuzzInput.h"
#include "records/Regreport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    TRegistratorReport report;
    try {
        report.LoadFromStream(stream);
    } catch (const rtl::Exception&) {
        // A refused file must not pass for a loaded report.
        if (report.Valid) fuzz::Fail("refused file left a report marked valid");
        return 0;
    }
    try {
        report.FormatValues(0, 3);
    } catch (const rtl::Exception&) {
        return 0;
    }
    for (const auto& table : report.Tables)
        for (const auto& item : table) {
            fuzz::TouchText(item.TimeText);
            for (const auto& text : item.ValueTexts) fuzz::TouchText(text);
        }
    rtl::TMemoryStream out;
    try {
        report.SaveToStream(out);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
