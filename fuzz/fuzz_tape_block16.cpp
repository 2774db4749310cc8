// Record-table blocks of a tape stream: the first byte picks the block
// size (and whether the blocks come short), the rest is the tape. Blocks
// are walked as a header walk does: read where the type asks for it,
// skipped otherwise, until the stream refuses.

#include "fuzz/FuzzInput.h"
#include "tests/opc/server/MemoryTape.h"

using namespace opcserver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t pick = in.Byte();
    if (in.Size() == 0) return 0;
    const std::uint32_t blockSize = 1 + pick % 128;
    const std::size_t limit = pick & 0x80 ? blockSize / 2 + 1 : SIZE_MAX;
    auto stream = opctest::MemoryTapeStream(in.Data(), in.Size(), blockSize, limit);
    std::string bytes;
    try {
        for (int i = 0; i < 1000; ++i) {
            const std::uint32_t before = stream->Position();
            const std::uint8_t type = stream->ReadByte();
            if (type >= 0x80) {
                stream->SkipBlock32(type);
            } else if (type & 1) {
                std::uint8_t count = 0;
                std::uint16_t itemSize = 0;
                stream->ReadBlock16(type, count, itemSize, bytes);
                fuzz::Require(bytes.size() == std::size_t {count} * itemSize, "block bytes differ from its head");
                fuzz::TouchText(bytes);
            } else {
                stream->SkipBlock16(type);
            }
            fuzz::Require(stream->Position() > before, "a block that did not move the stream");
            fuzz::Require(stream->Position() <= stream->Size(), "a position beyond the stream");
        }
    } catch (const EGenStreamReader&) {
        fuzz::Require(stream->Position() <= stream->Size(), "a position beyond the stream");
    }
    return 0;
}
