#pragma once
// Text encodings and the buffered text writer of the CSV and text exports.
// Rows arrive as UTF-8 and leave in the file's encoding; each line ends
// with CR LF whatever the encoding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rtl {
class TStream;
}

class TCsvEncoding {
public:
    virtual ~TCsvEncoding() = default;
    // The byte-order mark a new file starts with; empty when it has none.
    virtual std::string_view Preamble() const = 0;
    // Appends the bytes of UTF-8 text. Characters the encoding lacks become
    // '?', so a row never loses a separator or its length.
    virtual void Encode(std::string_view text, std::string& out) const = 0;
    virtual const char* Name() const = 0;

    // Shared instances, never freed by a caller.
    // The system's own text: UTF-8 without a byte-order mark.
    static const TCsvEncoding& Default();
    // Code page 1251, no mark.
    static const TCsvEncoding& ANSI();
    // 7-bit, no mark.
    static const TCsvEncoding& ASCII();
    // UTF-16 little-endian with FF FE.
    static const TCsvEncoding& Unicode();
    // UTF-8 with EF BB BF.
    static const TCsvEncoding& UTF8();
};

// Writes encoded lines through a buffer of its own into a stream it owns
// (or borrows). The buffer goes out when it is full, on Flush and on Close;
// the destructor writes out what is left, but can only swallow a failure
// then, so callers that must see write errors call Close.
class TCsvTextWriter {
public:
    inline static constexpr std::size_t DefaultBufferSize = 65536;

    // Opens the file for appending (created when missing) or, with
    // append false, creates it anew. The position is left at the end.
    // Opening failures raise rtl::EFOpenError / rtl::EFCreateError.
    TCsvTextWriter(const std::string& fileName, bool append, const TCsvEncoding& encoding,
                  std::size_t bufferSize = DefaultBufferSize);
    // Over a stream the caller keeps; writes go to its current position.
    TCsvTextWriter(rtl::TStream& stream, const TCsvEncoding& encoding, std::size_t bufferSize = DefaultBufferSize);
    ~TCsvTextWriter();
    TCsvTextWriter(const TCsvTextWriter&) = delete;
    TCsvTextWriter& operator=(const TCsvTextWriter&) = delete;

    const TCsvEncoding& Encoding() const noexcept { return *FEncoding; }
    // The stream's size when the writer was made, before any mark.
    std::int64_t InitialSize() const noexcept { return FInitialSize; }

    bool AutoFlush() const noexcept { return FAutoFlush; }
    void SetAutoFlush(bool on) noexcept { FAutoFlush = on; }

    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    void WriteLine() { WriteLine({}); }

    // Write errors raise rtl::EWriteError.
    void Flush();
    // Flushes and releases the stream; later writes raise rtl::EWriteError.
    void Close();

private:
    void WritePreambleIfEmpty();
    void Put(std::string_view bytes);

    std::unique_ptr<rtl::TStream> FOwned;
    rtl::TStream* FStream = nullptr;
    const TCsvEncoding* FEncoding;
    std::size_t FBufferSize;
    std::string FBuffer;
    std::int64_t FInitialSize = 0;
    bool FAutoFlush = false;
};
