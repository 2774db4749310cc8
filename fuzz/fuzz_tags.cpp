// Tags files; an accepted archive is described item by item and written
// back.

#include "records/Regtags.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    TRegTags tags;
    try {
        tags.LoadFromStream(stream);
    } catch (const rtl::Exception&) {
        // A refused file must not pass for a loaded archive.
        if (!tags.Empty) fuzz::Fail("refused file left the tags marked loaded");
        return 0;
    }
    for (const auto& item : tags.Items) fuzz::TouchText(FormatTagDescription(tags, item));
    rtl::TMemoryStream out;
    try {
        tags.SaveToStream(out);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
