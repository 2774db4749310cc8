#include "base/cp1251.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/Text.h"

namespace {

// The upper half, 0x80-0xFF, as published; 0x98 is undefined there.
constexpr std::array<char16_t, 128> kUpper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

struct Pair {
    char16_t Ch;
    std::uint8_t Byte;
};

constexpr bool InCyrillicBlock(char16_t ch) { return ch >= 0x0410 && ch <= 0x044F; }

template <std::size_t N>
constexpr std::array<Pair, N> SortedPairs(bool skipCyrillicBlock) {
    std::array<Pair, N> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kUpper.size(); ++i) {
        if (skipCyrillicBlock && InCyrillicBlock(kUpper[i])) continue;
        out[n++] = Pair{kUpper[i], static_cast<std::uint8_t>(0x80 + i)};
    }
    std::sort(out.begin(), out.end(), [](const Pair& a, const Pair& b) { return a.Ch < b.Ch; });
    return out;
}

constexpr auto kByCode = SortedPairs<128>(false);
constexpr auto kOutsideBlock = SortedPairs<64>(true);

template <std::size_t N>
std::uint8_t Search(const std::array<Pair, N>& table, char16_t ch) {
    int low = 0;
    int high = static_cast<int>(N) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (table[mid].Ch == ch) return table[mid].Byte;
        if (table[mid].Ch < ch)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

// The signs and letters besides А-я that the recorder's display shows.
constexpr bool InRecorderSet(std::uint8_t b) {
    if (b >= 0x20 && b <= 0x7E) return true;
    if (b >= 0xC0) return true;
    switch (b) {
        case 0xA8:
        case 0xB0:
        case 0xB1:
        case 0xB2:
        case 0xB3:
        case 0xB8:
        case 0xB9:
            return true;
        default:
            return false;
    }
}

// A byte of a recorder text as the recorder shows it.
constexpr char16_t RecorderChar(std::uint8_t byte) {
    if (!InRecorderSet(byte)) return u'?';
    return byte < 0x80 ? char16_t(byte) : kUpper[byte - 0x80];
}

}  // namespace

char16_t cp1251_to_unicode(std::uint8_t byte) { return RecorderChar(byte); }

char16_t cp1251_byte_to_unicode(std::uint8_t byte) {
    if (byte < 0x20) return u'?';
    return byte < 0x80 ? char16_t(byte) : kUpper[byte - 0x80];
}

std::uint8_t cp1251_filter(std::uint8_t byte) { return InRecorderSet(byte) ? byte : '?'; }

std::uint8_t unicode_to_cp1251(char16_t ch) {
    if (ch < 0x20) return 0;
    if (ch < 0x80) return static_cast<std::uint8_t>(ch);
    return Search(kByCode, ch);
}

std::uint8_t unicode_to_cp1251_fast(char16_t ch) {
    if (ch < 0x20) return 0;
    if (ch < 0x80) return static_cast<std::uint8_t>(ch);
    if (InCyrillicBlock(ch)) return static_cast<std::uint8_t>(ch - 0x350);
    return Search(kOutsideBlock, ch);
}

int cp1251_selftest() {
    for (std::size_t i = 0; i < kUpper.size(); ++i) {
        const char16_t ch = kUpper[i];
        const std::uint8_t slow = unicode_to_cp1251(ch);
        if (ch != 0 && slow != 0x80 + i) return 1;
        if (slow != unicode_to_cp1251_fast(ch)) return 1;
    }
    return 0;
}

namespace {

// The UTF-8 form of every byte as cp1251_to_unicode reads it, worked out
// once: a recorder text is decoded byte by byte with no branch on its
// characters. Every character is in the BMP, so three bytes at most.
struct Utf8OfByte {
    std::uint8_t Length;
    char Bytes[4];  // the last never used
};

constexpr std::array<Utf8OfByte, 256> MakeUtf8OfBytes() {
    std::array<Utf8OfByte, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        Utf8OfByte& u = t[b];
        u.Length = static_cast<std::uint8_t>(rtl::EncodeUtf8(RecorderChar(static_cast<std::uint8_t>(b)), u.Bytes));
    }
    return t;
}

constexpr auto kUtf8OfByte = MakeUtf8OfBytes();

}  // namespace

namespace {

// Three bytes a character whatever its length, the pointer moved by its
// length: no branch on the text. Room for three a byte is the caller's.
char* DecodeRecorderText(std::string_view bytes, char* w) {
    for (char c : bytes) {
        const Utf8OfByte& u = kUtf8OfByte[static_cast<std::uint8_t>(c)];
        w[0] = u.Bytes[0];
        w[1] = u.Bytes[1];
        w[2] = u.Bytes[2];
        w += u.Length;
    }
    return w;
}

}  // namespace

std::string cp1251_to_utf8(std::string_view bytes) {
    // Most recorder texts are short names: decoded on the stack, they then
    // fit the string itself, with no block of their own.
    char room[64 * 3];
    if (bytes.size() <= 64) return std::string(room, DecodeRecorderText(bytes, room));
    std::string out(bytes.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(DecodeRecorderText(bytes, out.data()) - out.data()));
    return out;
}

std::string cp1251_full_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const char16_t ch = cp1251_byte_to_unicode(static_cast<std::uint8_t>(c));
        rtl::AppendUtf8(out, ch == 0 ? u'?' : ch);
    }
    return out;
}

std::string utf8_to_cp1251(std::string_view text) {
    const std::u16string units = rtl::Utf8ToUtf16(text);
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t ch = units[i];
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            ++i;  // one character beyond the BMP: one replacement
        const std::uint8_t b = unicode_to_cp1251(ch);
        out += static_cast<char>(b == 0 ? '?' : b);
    }
    return out;
}

bool utf8_to_cp1251_exact(std::string_view text, std::string& out) {
    const std::u16string units = rtl::Utf8ToUtf16(text);
    out.clear();
    out.reserve(units.size());
    for (const char16_t ch : units) {
        // A surrogate half has no byte either, so a character beyond the
        // BMP fails here.
        const std::uint8_t b = unicode_to_cp1251(ch);
        if (b == 0) return false;
        out += static_cast<char>(b);
    }
    return true;
}

bool utf8_fits_cp1251(std::string_view text) {
    std::string bytes;
    return utf8_to_cp1251_exact(text, bytes);
}
