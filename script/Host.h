#pragma once
// The compiler host interface: everything the script compiler reads, writes
// or shows goes through one KscHost, set for the length of one ksc_compile.
//
// A host decides where sources come from (disk or memory), where written
// files land and who sees the messages; the reading of lines, the saved
// positions, the assembler-text memory file, the image bytes and the
// splitting of messages into lines are the same for every host and live in
// this base class.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/FormatC.h"

namespace ksc {

// One line of the compiler's message list. Number: -1 a plain text line,
// 0 the final "Compilation aborted.", 1-97 errors, 100-112 fatal errors,
// 200-238 warnings. First line is -1 when the message concerns one line.
struct TCompilerMsg {
    int Number = -1;
    std::string FileName;
    int FirstLine = -1;
    int LastLine = 0;
    std::string Text;

    bool operator==(const TCompilerMsg&) const = default;
};

// "file(line) : kind nnn: " or "file(first -- last) : kind nnn: " before a
// message's text; empty for a plain line and the final text (number 0).
std::string CompilerMsgPrefix(int number, const std::string& file, int first, int last);
// The message as a line of a message list: its prefix and its text.
std::string CompilerMsgLine(const TCompilerMsg& message);

// A saved read position of a source (see ksc_srcgetpos).
struct SourcePos {
    std::size_t Offset = 0;
    bool AtEnd = false;
};

// An open source or text file. A file opened for reading holds its bytes
// and is read line by line; one created for writing collects what is
// written until the host closes it.
class SourceFile {
public:
    SourceFile(std::string name, std::string bytes, bool writing)
        : FName(std::move(name)), FBytes(std::move(bytes)), FWriting(writing) {}

    const std::string& Name() const noexcept { return FName; }
    const std::string& Bytes() const noexcept { return FBytes; }
    bool Writing() const noexcept { return FWriting; }

    // Reads at most size - 1 characters, stopping after a line end, and
    // terminates them. CR LF and a lone CR both end a line as "\n", so no
    // carriage return ever reaches the lexer. Null at the end of the file.
    char* ReadLine(char* buffer, int size);
    void Write(std::string_view text) { FBytes.append(text); }
    bool AtEnd() const noexcept { return FAtEnd; }
    SourcePos Tell() const noexcept { return {FPos, FAtEnd}; }
    void Seek(const SourcePos& pos) noexcept;

private:
    std::string FName;
    std::string FBytes;
    std::size_t FPos = 0;
    bool FAtEnd = false;
    bool FWriting = false;
};

// The in-memory assembler text: written once by the code generator, then
// read back line by line by the assembler.
class MemoryFile {
public:
    explicit MemoryFile(std::string name) : FName(std::move(name)) { FData.reserve(4096); }

    const std::string& Name() const noexcept { return FName; }
    const std::string& Content() const noexcept { return FData; }
    std::size_t Position() const noexcept { return FPos; }
    void SetPosition(std::size_t pos) noexcept { FPos = pos < FData.size() ? pos : FData.size(); }
    // Copies up to count bytes from the position; the count copied.
    std::size_t Read(char* buffer, std::size_t count);
    // Writes at the position, overwriting and extending as needed.
    void Write(std::string_view bytes);

private:
    std::string FName;
    std::string FData;
    std::size_t FPos = 0;
};

using SourceHandle = std::unique_ptr<SourceFile>;
using ListHandle = std::unique_ptr<MemoryFile>;

// The most characters a host message or print keeps, as its 1024-byte
// buffer allowed.
inline constexpr std::size_t HostTextLimit = 1023;

class KscHost {
public:
    KscHost() = default;
    KscHost(const KscHost&) = delete;
    KscHost& operator=(const KscHost&) = delete;
    virtual ~KscHost() = default;

    // ---- Source and text files ----
    // Opens a file for reading (as bytes); null when it cannot be read.
    virtual SourceHandle ksc_srcopen(const std::string& name) = 0;
    // Creates a file for writing; null when it cannot be created.
    virtual SourceHandle ksc_srccreate(const std::string& name) = 0;
    // Creates a fresh temporary file whose name begins with prefix; its
    // name is the handle's Name(). Null when none can be made.
    virtual SourceHandle ksc_srctemp(const std::string& prefix) = 0;
    // Closes a file; a written one is stored under its name. False when
    // storing failed.
    virtual bool ksc_srcclose(SourceHandle file) = 0;
    // Removes a file the host made (the temporary file).
    virtual void ksc_srcremove(const std::string& name) = 0;

    char* ksc_srcread(SourceFile& file, char* buffer, int size) { return file.ReadLine(buffer, size); }
    bool ksc_srcwrite(SourceFile& file, std::string_view text);
    bool ksc_srceof(const SourceFile& file) const { return file.AtEnd(); }
    // Marks all ten position slots free.
    void ksc_srcposreset() { FSlotUsed.fill(false); }
    // Stores the position in slot, or in the first free one of ten when
    // slot is null; the slot, or null when all ten are in use.
    SourcePos* ksc_srcgetpos(const SourceFile& file, SourcePos* slot);
    void ksc_srcsetpos(SourceFile& file, const SourcePos& slot) { file.Seek(slot); }

    // ---- Assembler text ----
    ListHandle ksc_listopen(const std::string& name);
    // Unless discard is set, first stores the whole text under its name.
    void ksc_listclose(ListHandle list, bool discard);
    void ksc_listrewind(MemoryFile& list) { list.SetPosition(0); }
    bool ksc_listwrite(MemoryFile& list, std::string_view text);
    // Reads one line (at most size - 1 bytes) from the position and leaves
    // the position after it; null when nothing is left.
    char* ksc_listread(MemoryFile& list, char* buffer, int size);

    // ---- The binary image ----
    // Empties the image; the handle is always 1.
    int ksc_imageopen(const std::string& name);
    // With failed set (the compilation had errors) the image is emptied.
    void ksc_imageclose(int handle, bool failed);
    void ksc_imageseek(int handle, std::size_t offset);
    // Writes at the position; the count written, 0 on failure.
    std::size_t ksc_imagewrite(int handle, const void* buffer, std::size_t count);
    const std::vector<std::uint8_t>& Image() const noexcept { return FImage; }

    // ---- Messages ----
    // Cuts text to HostTextLimit bytes and adds each line of it as a plain
    // line (number -1); returns the length of the text.
    int ksc_hostprint(std::string_view text);
    // The same for a FormatC text.
    template <class... A>
    int ksc_hostprintf(std::string_view format, const A&... args);
    // Adds each line of text as a message; non-zero asks the compiler to
    // stop the compilation.
    int ksc_hostmessage(int number, std::string_view text, const std::string& file, int first, int last);

    // The messages received, one per line.
    const std::vector<TCompilerMsg>& Messages() const noexcept { return FMessages; }
    void ClearMessages() { FMessages.clear(); }

protected:
    // Where a closed, written file or the kept assembler text goes; false
    // when it cannot be stored.
    virtual bool StoreFile(const std::string& name, std::string_view bytes) = 0;
    // Receives one message line; true asks the compiler to stop. The base
    // keeps the line in Messages().
    virtual bool AddMessage(const TCompilerMsg& message);

private:
    std::array<SourcePos, 10> FSlots{};
    std::array<bool, 10> FSlotUsed{};
    std::vector<std::uint8_t> FImage;
    std::size_t FImagePos = 0;
    std::vector<TCompilerMsg> FMessages;
};

template <class... A>
int KscHost::ksc_hostprintf(std::string_view format, const A&... args) {
    return ksc_hostprint(FormatCArgs(format, args...));
}

// Cuts text to at most limit bytes without splitting a UTF-8 character.
std::string_view CutText(std::string_view text, std::size_t limit);

// Decodes one UTF-8 character at text; -1 for an invalid sequence (a bad
// lead byte, a missing continuation, an overlong form, a surrogate, FFFE
// or FFFF). On success next points after the sequence.
long decode_utf8(const char* text, const char** next);

// Whether the whole file decodes as UTF-8. A file that starts with the
// byte-order mark has it skipped (the read position is left after it) and
// an invalid sequence in it is error 77; other files are not reported and
// the position is left where it was.
bool check_source_encoding(KscHost& host, SourceFile& file, const std::string& name);

}  // namespace ksc
