/*
 * Exercises TRegKSXConfig, which holds a compiled program image behind a 12-byte block header.
 * Images arrive in two ways: as a saved block through Load, or as a raw program file through
 * LoadFromStream, which builds the header itself. The helpers lay out bytes by hand, pass them
 * through a memory stream and turn exceptions into text, so good and bad input can sit in one
 * table. The cases also fix which configuration versions are accepted and what the object holds
 * after a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "base/crc32.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "support/RecordChecks.h"

using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Lies inside the range that both loads and saves a block: VersionGates accepts 2.1.70 and refuses
// 2.1.161.
constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150);

// Writes low byte first, so 0x1234 becomes 34 12 00 00. The vector must already hold at + 4 bytes;
// nothing is grown or checked.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A compiled program file laid out from its header fields.
Bytes ProgramFile(std::size_t size, std::uint32_t stackTop, std::int8_t fileFormat = 11,
                  std::int8_t machine = 11, std::uint16_t magic = 0xF1E0) {
    // The first 60 bytes are the header and stay zero except for the fields set below. The size
    // must be at least 28, because the last field is written at offset 24 without a check. The
    // patterned body makes shifted or lost bytes visible.
    Bytes f(size, 0);
    for (std::size_t i = 60; i < size; ++i) f[i] = static_cast<std::uint8_t>(i * 7);
    PutU32(f, 0, 0x1234);
    f[4] = static_cast<std::uint8_t>(magic);
    f[5] = static_cast<std::uint8_t>(magic >> 8);
    f[6] = static_cast<std::uint8_t>(fileFormat);
    f[7] = static_cast<std::uint8_t>(machine);
    // The word at offset 20 is subtracted from the stack top at 24 to give the memory figure that
    // ChecksumAndInfo expects.
    PutU32(f, 20, 0x100);
    PutU32(f, 24, stackTop);
    return f;
}

// An empty vector may have a null data pointer, so the write is skipped for it. Writing leaves the
// position at the end, hence the rewind before a reader gets the stream.
void Fill(rtl::TMemoryStream& s, const Bytes& b) {
    s.Clear();
    if (!b.empty()) s.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    s.SetPosition(0);
}

Bytes Block(std::uint8_t format, std::uint8_t headerSize, std::uint32_t programSize, const Bytes& program) {
    // Sized first: GCC 12 at -O3 misreads an insert into a vector built
    // from a list.
    Bytes b(12 + program.size(), 0);
    // Bytes 4 to 7 carry a recognisable pattern, so a round trip shows whether they survive and a
    // failed load shows whether they leaked in. The program size is a separate argument so that it
    // can disagree with the bytes that follow.
    const std::uint8_t head[8] = {format, headerSize, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
    std::copy(head, head + 8, b.begin());
    PutU32(b, 8, programSize);
    std::copy(program.begin(), program.end(), b.begin() + 12);
    return b;
}

// Gives the exception's message, or "no exception" when the import succeeds.
std::string Import(TRegKSXConfig& ksx, std::uint32_t version, const Bytes& file) {
    rtl::TMemoryStream s;
    Fill(s, file);
    s.SetPosition(17);  // the import takes the whole stream wherever it stands
    return ThrownText<rtl::Exception>([&] { ksx.LoadFromStream(version, s); });
}

// Copies the bytes out because the stream and its memory are gone once this returns.
Bytes Save(const TRegKSXConfig& ksx, std::uint32_t version = V2_1_150) {
    rtl::TMemoryStream s;
    ksx.Save(version, s);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// Lets exceptions escape, for checks on the exception type; LoadCode wraps it for checks on the
// code.
void Load(TRegKSXConfig& ksx, const Bytes& block, std::uint32_t version) {
    rtl::TMemoryStream s;
    Fill(s, block);
    ksx.Load(version, s);
}

std::string LoadCode(TRegKSXConfig& ksx, const Bytes& block, std::uint32_t version = V2_1_150) {
    return ThrownText<EMervaneInvalid>([&] { Load(ksx, block, version); });
}

}  // namespace

TEST(ProgramImageTest, BlockReadsAndWritesBack) {
    const Bytes program = ProgramFile(100, 0x800);
    const Bytes block = Block(1, 12, 100, program);
    TRegKSXConfig ksx;
    EXPECT_EQ(LoadCode(ksx, block), "no exception");
    EXPECT_EQ(ksx.Program, program);
    EXPECT_EQ(ksx.Header[4], 0xDE);
    EXPECT_EQ(Save(ksx), block);

    // Format 0 with header size 0 is accepted as an empty program, and its claimed 77 bytes are
    // not demanded. Saving writes a fresh default header, so neither the zeros nor the DE AD BE EF
    // pattern come back.
    TRegKSXConfig empty;
    EXPECT_EQ(LoadCode(empty, Block(0, 0, 77, {})), "no exception");
    EXPECT_TRUE(empty.Program.empty());
    EXPECT_EQ(Save(empty), (Bytes{1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ProgramImageTest, BadBlocksLeaveTheObjectCleared) {
    // The claimed size must match the remaining bytes exactly: 100 is refused with 99 and with 101
    // following. The bad header size and bad format have codes of their own.
    const struct {
        const char* what;
        Bytes block;
        std::string code;
    } cases[] = {
        {"header size", Block(1, 11, 0, {}), "{14433}"},
        {"format", Block(2, 12, 0, {}), "{14436}"},
        {"size short of the stream", Block(1, 12, 100, Bytes(99, 1)), "{14440}"},
        {"size beyond the stream", Block(1, 12, 100, Bytes(101, 1)), "{14440}"},
        {"4 GiB claimed", Block(1, 12, 0xFFFFFFFF, Bytes(3, 1)), "{14440}"},
    };
    for (const auto& c : cases) {
        TRegKSXConfig ksx;
        // Seeded so that an empty program afterwards proves the failed load cleared it. Header
        // byte 4 must be 0 and not 0xDE, which shows the rejected block's header was not kept
        // either.
        ksx.Program = {1, 2, 3};
        EXPECT_EQ(LoadCode(ksx, c.block), c.code) << c.what;
        EXPECT_TRUE(ksx.Program.empty()) << c.what;
        EXPECT_EQ(ksx.Header[0], 1);
        EXPECT_EQ(ksx.Header[4], 0) << c.what;
    }
    TRegKSXConfig ksx;
    // Three bytes end inside the 12-byte header, so the error is the stream's own read error and
    // not a numbered refusal.
    rtl::TMemoryStream cut;
    Fill(cut, {1, 12, 0});
    EXPECT_THROW(ksx.Load(V2_1_150, cut), rtl::EReadError);
}

TEST(ProgramImageTest, VersionGates) {
    const Bytes block = Block(1, 12, 3, {1, 2, 3});
    TRegKSXConfig ksx;
    // Below 2.1.70 a load skips the block without an error and leaves the program empty, whereas
    // saving for 2.1.69 throws. Even the highest last part, 255, stays below the gate.
    Load(ksx, block, RegVersion(2, 1, 69, 255));
    EXPECT_TRUE(ksx.Program.empty());
    EXPECT_EQ(LoadCode(ksx, block, RegVersion(2, 1, 70)), "no exception");
    EXPECT_EQ(ksx.Program.size(), 3u);
    for (const std::uint32_t v : {RegVersion(2, 1, 161), RegVersion(2, 2, 0), RegVersion(2, 2, 3, 255)}) {
        EXPECT_THROW(Load(ksx, block, v), EMervaneUnsupportedNewVer) << VersionToText(v);
        EXPECT_THROW(Save(ksx, v), EMervaneUnsupportedNewVer) << VersionToText(v);
    }
    EXPECT_THROW(Save(ksx, RegVersion(2, 1, 69)), EMervaneUnsupportedOldVer);
}

TEST(ProgramImageTest, ImportOfAProgramFile) {
    constexpr std::uint32_t V2_1_109 = RegVersion(2, 1, 109, 7);
    constexpr std::uint32_t V2_1_110 = RegVersion(2, 1, 110);
    const std::string badFormat = "Некорректный формат файла";
    const std::string badVersion = "Неподдерживаемая версия файла";
    const std::string tooLarge = "Превышение максимального объема программы";
    // The stack limit is inclusive: 0x10000 before 2.1.110 and 0x40000 from it on. A file may be
    // 12 bytes larger than that limit, so 0x4000C passes and 0x4000D fails, and an oversized file
    // is reported as a bad format, not as too large. The format byte is signed, so -1 passes where
    // 12 is refused; machine 10 and -128 are both refused.
    const struct {
        const char* what;
        std::uint32_t version;
        Bytes file;
        std::string outcome;
    } cases[] = {
        {"stack at the old limit", V2_1_109, ProgramFile(200, 0x10000), "no exception"},
        {"stack over the old limit", V2_1_109, ProgramFile(200, 0x10001), tooLarge},
        {"stack over the new limit", V2_1_110, ProgramFile(200, 0x40001), tooLarge},
        {"file at the new size limit", V2_1_110, ProgramFile(0x4000C, 0x1000), "no exception"},
        {"file over the new size limit", V2_1_110, ProgramFile(0x4000D, 0x1000), badFormat},
        {"file over the old size limit", V2_1_109, ProgramFile(0x1000D, 0x1000), badFormat},
        // The 2.2 line is numbered above 2.1.110 but takes the old limit.
        {"stack over the old limit on 2.2", RegVersion(2, 2, 1), ProgramFile(200, 0x10001), tooLarge},
        {"file over the old size limit on 2.2", RegVersion(2, 2, 3, 255), ProgramFile(0x1000D, 0x1000), badFormat},
        {"stack over the old limit after 2.2", RegVersion(2, 2, 4), ProgramFile(200, 0x10001), "no exception"},
        {"magic", V2_1_110, ProgramFile(200, 0x100, 11, 11, 0xF1E1), badFormat},
        {"file format 12", V2_1_110, ProgramFile(200, 0x100, 12, 11), badVersion},
        {"file format -1", V2_1_110, ProgramFile(200, 0x100, -1, 11), "no exception"},
        {"machine 10", V2_1_110, ProgramFile(200, 0x100, 11, 10), badVersion},
        {"machine -128", V2_1_110, ProgramFile(200, 0x100, 11, -128), badVersion},
        {"configuration too old", RegVersion(2, 1, 69), ProgramFile(200, 0x100), badVersion},
        {"shorter than its header", V2_1_110, Bytes(59, 0), badFormat},
    };
    for (const auto& c : cases) {
        TRegKSXConfig ksx;
        // A leftover byte that success must replace and failure must clear.
        ksx.Program = {9};
        EXPECT_EQ(Import(ksx, c.version, c.file), c.outcome) << c.what;
        if (c.outcome == "no exception") {
            EXPECT_EQ(ksx.Program, c.file) << c.what;
            // The import stores the file whole, its own header included, and writes a new block
            // header with the file size in bytes 8 to 11; 200 becomes C8 00 00 00.
            Bytes head{1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            PutU32(head, 8, static_cast<std::uint32_t>(c.file.size()));
            EXPECT_EQ(Bytes(ksx.Header.begin(), ksx.Header.end()), head) << c.what;
        } else {
            EXPECT_TRUE(ksx.Program.empty()) << c.what;
        }
    }
}

TEST(ProgramImageTest, ChecksumAndInfo) {
    TRegKSXConfig ksx;
    // A filled header with no program must still give checksum 0, so the empty case is decided by
    // the program alone.
    ksx.Header.fill(0x77);
    // Started at 1 so the zeros below prove that GetInfo resets its outputs even when it returns
    // false.
    std::uint32_t code = 1, memory = 1, crc = 1;
    EXPECT_EQ(ksx.GetChecksum(), 0u);
    EXPECT_FALSE(ksx.GetInfo(code, memory, crc));
    EXPECT_EQ(code + memory + crc, 0u);

    const Bytes file = ProgramFile(64, 0x900);
    rtl::TMemoryStream s;
    Fill(s, file);
    ksx.LoadFromStream(V2_1_150, s);
    // The checksum covers the block head, then the image.
    Bytes all(ksx.Header.size() + file.size());
    // The inner copy returns the position just after the header, which is where the outer copy
    // places the file.
    std::copy(file.begin(), file.end(), std::copy(ksx.Header.begin(), ksx.Header.end(), all.begin()));
    const std::uint32_t expected = crc32_of(all.data(), all.size());
    EXPECT_EQ(ksx.GetChecksum(), expected);
    EXPECT_NE(expected, crc32_of(file.data(), file.size()));
    ASSERT_TRUE(ksx.GetInfo(code, memory, crc));
    EXPECT_EQ(code, 0x1234u);
    // 0x900 - 0x100 = 0x800, the stack top less the word at offset 20.
    EXPECT_EQ(memory, 0x900u - 0x100u);
    EXPECT_EQ(crc, expected);

    // An image shorter than its header reads the missing words as zero.
    ksx.Program = {5, 0, 0, 0};
    // Four bytes hold just the first word, 5. Offsets 20 and 24 lie past the end, so memory is 0 -
    // 0 = 0, and the call still succeeds.
    ASSERT_TRUE(ksx.GetInfo(code, memory, crc));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(memory, 0u);
}
