/*
 * Converts UTF-8 text to the bytes of a chosen encoding and collects them in a buffer ahead of a
 * stream. The encodings share one decoder, and whatever it or the target cannot represent comes
 * out as a question mark. Write and WriteLine encode a piece and pass it to Put, which flushes
 * once the buffer is full; with auto-flush on, each call flushes at once. Close flushes and lets
 * go of the stream, after which further output raises.
 */
#include "loader/Csvwriters_text.h"

#include "base/cp1251.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace {

// Above 0x10FFFF, so no decoded character can equal it.
constexpr char32_t Invalid = 0xFFFFFFFF;

// One code point from UTF-8; a malformed, overlong or surrogate sequence
// takes one byte and gives Invalid.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // Needs i below text.size(). Every path moves i forward, which is what ends the loop in
    // ForEachCodePoint.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        // A continuation byte, or 0xF8 and above, cannot begin a sequence.
        ++i;
        return Invalid;
    }
    // A sequence cut off by the end of the text: a final E2 82 gives Invalid twice, once for each
    // byte.
    if (i + length > text.size()) {
        ++i;
        return Invalid;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return Invalid;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs the length used as index; C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return Invalid;
    }
    i += length;
    return cp;
}

template <class F>
void ForEachCodePoint(std::string_view text, F&& f) {
    for (std::size_t i = 0; i < text.size();) f(NextCodePoint(text, i));
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class TUtf8Encoding final : public TCsvEncoding {
public:
    TUtf8Encoding(bool mark, const char* name) : FMark(mark), FName(name) {}
    std::string_view Preamble() const override {
        return FMark ? std::string_view("\xEF\xBB\xBF", 3) : std::string_view();
    }
    void Encode(std::string_view text, std::string& out) const override {
        ForEachCodePoint(text, [&](char32_t cp) { AppendUtf8(cp == Invalid ? U'?' : cp, out); });
    }
    const char* Name() const override { return FName; }

private:
    bool FMark;
    // Not owned; the instances below pass string literals.
    const char* FName;
};

class TAnsiEncoding final : public TCsvEncoding {
public:
    std::string_view Preamble() const override { return {}; }
    void Encode(std::string_view text, std::string& out) const override {
        ForEachCodePoint(text, [&](char32_t cp) {
            if (cp < 0x80) {
                out += static_cast<char>(cp);
                return;
            }
            // The range test comes before the cast, which would turn 0x10410 into 0x0410, a
            // different character. Invalid fails the test as well, and 0 stands for no
            // counterpart.
            const std::uint8_t b = cp < 0x10000 ? unicode_to_cp1251(static_cast<char16_t>(cp)) : 0;
            out += b ? static_cast<char>(b) : '?';
        });
    }
    const char* Name() const override { return "ANSI"; }
};

class TAsciiEncoding final : public TCsvEncoding {
public:
    std::string_view Preamble() const override { return {}; }
    void Encode(std::string_view text, std::string& out) const override {
        ForEachCodePoint(text, [&](char32_t cp) { out += cp < 0x80 ? static_cast<char>(cp) : '?'; });
    }
    const char* Name() const override { return "ASCII"; }
};

class TUtf16Encoding final : public TCsvEncoding {
public:
    std::string_view Preamble() const override { return std::string_view("\xFF\xFE", 2); }
    void Encode(std::string_view text, std::string& out) const override {
        // Low byte first, matching the order the FF FE mark announces.
        auto unit = [&out](char32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        };
        ForEachCodePoint(text, [&](char32_t cp) {
            if (cp == Invalid) {
                unit(U'?');
            } else if (cp < 0x10000) {
                unit(cp);
            } else {
                // Split into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
                // D83D and lower ten bits 0x200 give DE00.
                cp -= 0x10000;
                unit(0xD800 | (cp >> 10));
                unit(0xDC00 | (cp & 0x3FF));
            }
        });
    }
    const char* Name() const override { return "Unicode"; }
};

}  // namespace

// The instances live until the program ends, so a writer can keep just the address. Their names
// enter the settings stored in the index of data.csv: changing one makes the loader refuse files
// written under the old name.
const TCsvEncoding& TCsvEncoding::Default() {
    static const TUtf8Encoding e(false, "Default");
    return e;
}
const TCsvEncoding& TCsvEncoding::ANSI() {
    static const TAnsiEncoding e;
    return e;
}
const TCsvEncoding& TCsvEncoding::ASCII() {
    static const TAsciiEncoding e;
    return e;
}
const TCsvEncoding& TCsvEncoding::Unicode() {
    static const TUtf16Encoding e;
    return e;
}
const TCsvEncoding& TCsvEncoding::UTF8() {
    static const TUtf8Encoding e(true, "UTF8");
    return e;
}

// ---- TCsvTextWriter ----

TCsvTextWriter::TCsvTextWriter(const std::string& fileName, bool append, const TCsvEncoding& encoding,
                             std::size_t bufferSize)
    : FEncoding(&encoding), FBufferSize(bufferSize ? bufferSize : 1) {
    // Appending to a file that does not exist falls through to creating it.
    if (append && rtl::FileExists(fileName))
        FOwned = std::make_unique<rtl::TFileStream>(fileName, rtl::fmOpenReadWrite);
    else
        FOwned = std::make_unique<rtl::TFileStream>(fileName, rtl::fmCreate);
    FStream = FOwned.get();
    // Taken before the mark is queued, so it tells what the file held beforehand;
    // AppendTapeCsvRows decides from it whether header rows are due.
    FInitialSize = FStream->Size();
    FStream->Seek(0, rtl::soEnd);
    FBuffer.reserve(FBufferSize);
    WritePreambleIfEmpty();
}

// The stream stays the caller's and must outlive the writer or its Close, which may still write to
// it. There is no seek here: output starts at the current position, with a mark only if that is 0.
TCsvTextWriter::TCsvTextWriter(rtl::TStream& stream, const TCsvEncoding& encoding, std::size_t bufferSize)
    : FStream(&stream), FEncoding(&encoding), FBufferSize(bufferSize ? bufferSize : 1) {
    FInitialSize = FStream->Size();
    FBuffer.reserve(FBufferSize);
    WritePreambleIfEmpty();
}

TCsvTextWriter::~TCsvTextWriter() {
    try {
        Close();
    } catch (...) {
        // Nowhere to report it; callers that care closed the writer first.
    }
}

void TCsvTextWriter::WritePreambleIfEmpty() {
    if (FStream->Position() == 0) Put(FEncoding->Preamble());
}

void TCsvTextWriter::Put(std::string_view bytes) {
    if (!FStream) throw rtl::EWriteError("Stream write error: the writer is closed");
    FBuffer.append(bytes);
    // Tested after appending, so the buffer can outgrow FBufferSize by one piece, and a line is
    // never divided between two flushes.
    if (FBuffer.size() >= FBufferSize) Flush();
}

void TCsvTextWriter::Write(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    FEncoding->Encode(text, bytes);
    Put(bytes);
    if (FAutoFlush) Flush();
}

void TCsvTextWriter::WriteLine(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 4);
    FEncoding->Encode(text, bytes);
    // The line end is encoded too, since in UTF-16 it takes four bytes.
    FEncoding->Encode("\r\n", bytes);
    Put(bytes);
    if (FAutoFlush) Flush();
}

void TCsvTextWriter::Flush() {
    if (!FStream || FBuffer.empty()) return;
    // Whatever happens, the buffer is handed over once: a failing disk must
    // not make the destructor try the same bytes again.
    std::string pending;
    // The swap leaves FBuffer without its reserved room, hence the reserve that follows.
    pending.swap(FBuffer);
    FBuffer.reserve(FBufferSize);
    FStream->WriteBuffer(pending.data(), static_cast<std::int64_t>(pending.size()));
}

void TCsvTextWriter::Close() {
    if (!FStream) return;
    try {
        Flush();
    } catch (...) {
        // The stream is let go even when the flush fails, so a later Close, the destructor's
        // included, finds nothing to do.
        FOwned.reset();
        FStream = nullptr;
        throw;
    }
    FOwned.reset();
    FStream = nullptr;
}
