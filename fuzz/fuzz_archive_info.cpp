// The archive information file "reg.ari" of a native archive folder.

#include "archive/Regfolderimport.h"
#include "fuzz/FuzzInput.h"

// Parses the input as such a file. Accepted ids go on to the delete-range calculation; a read that
// returns false must leave the serial at its preset marker, while a thrown rtl::Exception ends the
// run unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    std::uint32_t serial = 0xDEADBEEF, version = 0, endId = 0, baseId = 0;
    try {
        if (RegSync::ReadArchiveInfoFile(stream, serial, version, endId, baseId)) {
            fuzz::TouchValue(RegSync::ArchiveDeleteRange(endId, baseId));
        } else if (serial != 0xDEADBEEF) {
            fuzz::Fail("refused file set the serial number");
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
