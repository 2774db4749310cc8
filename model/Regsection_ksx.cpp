// The compiled user program, carried as block 130, and the import of a
// program file produced by the script compiler.

#include <cstring>

#include "base/Regexceptions.h"
#include "base/crc32.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace {

// First version that carries the block: Load leaves the program empty below it, while Save and
// LoadFromStream refuse.
constexpr std::uint32_t V2_1_70 = RegVersion(2, 1, 70, 0);
constexpr std::uint32_t BlockHeaderSize = 14433;
constexpr std::uint32_t BlockFormat = 14436;
constexpr std::uint32_t BlockProgramSize = 14440;
// Upper bound for image byte 6, while OldestMachine is a lower bound for byte 7; 11 itself passes
// both.
constexpr int OldestFileFormat = 11;
constexpr int OldestMachine = 11;

const char* const BadFormat = "Некорректный формат файла";
const char* const BadVersion = "Неподдерживаемая версия файла";
const char* const TooLarge = "Превышение максимального объема программы";

// A word of the image; bytes beyond a short image count as zero.
std::uint32_t ImageWord(const rtl::TSharedBytes& image, std::size_t offset) noexcept {
    std::uint8_t b[4] = {};
    for (std::size_t i = 0; i < 4 && offset + i < image.size(); ++i) b[i] = image[offset + i];
    return LoadU32(b);
}

}  // namespace

// An empty program still has a valid header, with format 1 and header length 12, so Save can write
// it as a 12-byte block.
void TRegKSXConfig::Clear() {
    Header = {};
    Header[0] = 1;
    Header[1] = 12;
    Program.clear();
}

// Reads a 12-byte head and then the program. A first byte of 0 means no program and leaves the
// cleared state; any failure clears again before it is passed on, so a half-read program never
// stays behind.
void TRegKSXConfig::Load(std::uint32_t version, rtl::TStream& stream) {
    Clear();
    if (version < V2_1_70) return;
    if (version > MaxVersion2x) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    try {
        std::array<std::uint8_t, 12> head;
        stream.ReadBuffer(head.data(), 12);
        if (head[0] == 0) return;
        if (head[0] == 1 && head[1] != 12) throw EMervaneInvalid(BlockHeaderSize);
        if (head[0] > 1) throw EMervaneInvalid(BlockFormat);
        const std::uint32_t size = LoadU32(head.data() + 8);
        // The stream must hold just this block. The sum is made in 64 bits because a size of
        // 0xFFFFFFFF plus 12 would wrap to 11 in 32 bits.
        if (static_cast<std::uint64_t>(stream.Size()) != static_cast<std::uint64_t>(size) + 12)
            throw EMervaneInvalid(BlockProgramSize);
        Header = head;
        rtl::ReadBytesInto(stream, Program, size);
    } catch (...) {
        Clear();
        throw;
    }
}

void TRegKSXConfig::Save(std::uint32_t version, rtl::TStream& stream) const {
    if (version < V2_1_70) throw EMervaneUnsupportedOldVer(version);
    if (version > MaxVersion2x) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    // The size word is refreshed in a copy, so the stored bytes follow Program even if Header
    // holds an older size.
    std::array<std::uint8_t, 12> head = Header;
    StoreU32(head.data() + 8, static_cast<std::uint32_t>(Program.size()));
    stream.WriteBuffer(head.data(), 12);
    if (!Program.empty()) stream.WriteBuffer(Program.data(), static_cast<std::int64_t>(Program.size()));
}

// Takes a bare image, without the 12-byte block head, and builds the head itself. Clear comes
// first, so a refused file leaves no program rather than the previous one.
void TRegKSXConfig::LoadFromStream(std::uint32_t version, rtl::TStream& stream) {
    Clear();
    const std::int64_t size = stream.Size();
    // A file too short for its own header gets the format message rather
    // than a bare read error.
    if (size < static_cast<std::int64_t>(ImageHeaderSize)) throw rtl::Exception(BadFormat);
    std::uint8_t image[ImageHeaderSize];
    stream.SetPosition(0);
    stream.ReadBuffer(image, ImageHeaderSize);
    if ((image[4] | image[5] << 8) != ImageMagic) throw rtl::Exception(BadFormat);
    const int fileFormat = static_cast<std::int8_t>(image[6]);
    // Read as signed, so a byte of 0x80 or above turns negative and fails the lower bound.
    const int machine = static_cast<std::int8_t>(image[7]);
    if (fileFormat > OldestFileFormat || machine < OldestMachine) throw rtl::Exception(BadVersion);
    if (version < V2_1_70) throw rtl::Exception(BadVersion);
    const std::int64_t limit = ProgramSizeLimit(version);
    const std::int32_t stackTop = static_cast<std::int32_t>(LoadU32(image + 24));
    if (stackTop > limit) throw rtl::Exception(TooLarge);
    if (size > limit + 12) throw rtl::Exception(BadFormat);
    try {
        std::vector<std::uint8_t> program;
        // The header check has moved the position, and Program must hold the whole image, its
        // header included.
        stream.SetPosition(0);
        rtl::ReadBytesInto(stream, program, static_cast<std::size_t>(size));
        Program = std::move(program);
        Header = {};
        Header[0] = 1;
        Header[1] = 12;
        // Keeps Header equal to what Save writes, since GetChecksum runs over Header as well as
        // Program.
        StoreU32(Header.data() + 8, static_cast<std::uint32_t>(size));
    } catch (...) {
        Clear();
        throw;
    }
}

// The result over the header seeds the run over the program, so a change in either alters the
// checksum. No program gives 0.
std::uint32_t TRegKSXConfig::GetChecksum() const noexcept {
    if (Program.empty()) return 0;
    const std::uint32_t crc = crc32_update(0, Header.data(), Header.size());
    return crc32_update(crc, Program.data(), Program.size());
}

bool TRegKSXConfig::GetInfo(std::uint32_t& codeSize, std::uint32_t& memorySize,
                            std::uint32_t& checksum) const noexcept {
    if (Program.empty()) {
        codeSize = memorySize = checksum = 0;
        return false;
    }
    codeSize = ImageWord(Program, 0);
    // The word at 24 is the one LoadFromStream checks as the stack top. With 0x1400 there and
    // 0x400 at 20, the result is 0x1000.
    memorySize = ImageWord(Program, 24) - ImageWord(Program, 20);
    checksum = GetChecksum();
    return true;
}
