#include "script/Host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

char* SourceFile::ReadLine(char* buffer, int size) {
    if (size <= 0 || FWriting) return nullptr;
    if (FPos >= FBytes.size()) {
        FAtEnd = true;
        return nullptr;
    }
    int n = 0;
    while (n < size - 1) {
        if (FPos >= FBytes.size()) {
            FAtEnd = true;
            break;
        }
        char c = FBytes[FPos++];
        if (c == '\r') {
            if (FPos < FBytes.size() && FBytes[FPos] == '\n') ++FPos;
            c = '\n';
        }
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return buffer;
}

void SourceFile::Seek(const SourcePos& pos) noexcept {
    FPos = std::min(pos.Offset, FBytes.size());
    // Like fsetpos, returning to a place clears the end-of-file flag.
    FAtEnd = false;
}

std::size_t MemoryFile::Read(char* buffer, std::size_t count) {
    const std::size_t n = std::min(count, FData.size() - FPos);
    std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
}

void MemoryFile::Write(std::string_view bytes) {
    if (FPos + bytes.size() > FData.size()) FData.resize(FPos + bytes.size());
    std::memcpy(FData.data() + FPos, bytes.data(), bytes.size());
    FPos += bytes.size();
}

bool KscHost::ksc_srcwrite(SourceFile& file, std::string_view text) {
    if (!file.Writing()) return false;
    file.Write(text);
    return true;
}

SourcePos* KscHost::ksc_srcgetpos(const SourceFile& file, SourcePos* slot) {
    if (slot == nullptr) {
        for (std::size_t i = 0; i < FSlots.size(); ++i) {
            if (!FSlotUsed[i]) {
                FSlotUsed[i] = true;
                slot = &FSlots[i];
                break;
            }
        }
        if (slot == nullptr) return nullptr;
    }
    *slot = file.Tell();
    return slot;
}

ListHandle KscHost::ksc_listopen(const std::string& name) { return std::make_unique<MemoryFile>(name); }

void KscHost::ksc_listclose(ListHandle list, bool discard) {
    if (!list) return;
    if (!discard) StoreFile(list->Name(), list->Content());
}

bool KscHost::ksc_listwrite(MemoryFile& list, std::string_view text) {
    list.Write(text);
    return true;
}

char* KscHost::ksc_listread(MemoryFile& list, char* buffer, int size) {
    if (size <= 0) return nullptr;
    const std::size_t start = list.Position();
    const std::size_t got = list.Read(buffer, static_cast<std::size_t>(size));
    if (got == 0) return nullptr;
    std::size_t end = got;
    if (const void* eol = std::memchr(buffer, '\n', got)) {
        end = static_cast<const char*>(eol) - buffer + 1;
    }
    if (end >= static_cast<std::size_t>(size)) end = static_cast<std::size_t>(size) - 1;
    buffer[end] = '\0';
    list.SetPosition(start + end);
    return buffer;
}

int KscHost::ksc_imageopen(const std::string&) {
    FImage.clear();
    FImagePos = 0;
    return 1;
}

void KscHost::ksc_imageclose(int, bool failed) {
    if (failed) {
        FImage.clear();
        FImagePos = 0;
    }
}

void KscHost::ksc_imageseek(int, std::size_t offset) { FImagePos = offset; }

std::size_t KscHost::ksc_imagewrite(int, const void* buffer, std::size_t count) {
    if (FImagePos + count > FImage.size()) FImage.resize(FImagePos + count);
    std::memcpy(FImage.data() + FImagePos, buffer, count);
    FImagePos += count;
    return count;
}

std::string_view CutText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t n = limit;
    // Back off continuation bytes so the cut falls between characters.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

namespace {

// Each piece ending in "\n" is one line (an empty one too); what follows the
// last "\n" is a line only when it is not empty.
template <class Add>
bool ForEachLine(std::string_view text, Add add) {
    bool stop = false;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        if (eol == std::string_view::npos) {
            stop = add(text) || stop;
            break;
        }
        stop = add(text.substr(0, eol)) || stop;
        text.remove_prefix(eol + 1);
    }
    return stop;
}

}  // namespace

int KscHost::ksc_hostprint(std::string_view text) {
    text = CutText(text, HostTextLimit);
    ForEachLine(text, [this](std::string_view line) {
        return AddMessage({-1, std::string(), -1, 0, std::string(line)});
    });
    return static_cast<int>(text.size());
}

int KscHost::ksc_hostmessage(int number, std::string_view text, const std::string& file, int first, int last) {
    text = CutText(text, HostTextLimit);
    const bool stop = ForEachLine(text, [&](std::string_view line) {
        return AddMessage({number, file, first, last, std::string(line)});
    });
    return stop ? 1 : 0;
}

bool KscHost::AddMessage(const TCompilerMsg& message) {
    FMessages.push_back(message);
    return false;
}

long decode_utf8(const char* text, const char** next) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned lead = *p++;
    if (lead < 0x80) {
        if (next) *next = reinterpret_cast<const char*>(p);
        return static_cast<long>(lead);
    }
    int follow;
    unsigned long value;
    unsigned long smallest;
    if (lead >= 0xC0 && lead <= 0xDF) {
        follow = 1, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        follow = 3, value = lead & 0x07, smallest = 0x10000;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        follow = 4, value = lead & 0x03, smallest = 0x200000;
    } else if (lead >= 0xFC && lead <= 0xFD) {
        follow = 5, value = lead & 0x01, smallest = 0x4000000;
    } else {
        return -1;
    }
    for (int i = 0; i < follow; ++i, ++p) {
        if ((*p & 0xC0) != 0x80) return -1;  // the terminator ends a short sequence too
        value = (value << 6) | (*p & 0x3F);
    }
    if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) {
        return -1;
    }
    if (next) *next = reinterpret_cast<const char*>(p);
    return static_cast<long>(value);
}

bool check_source_encoding(KscHost& host, SourceFile& file, const std::string& name) {
    CompilerState& cs = state();
    SourcePos* slot = host.ksc_srcgetpos(file, cs.EncodingSlot);
    if (slot == nullptr) fatal_no_position();
    cs.EncodingSlot = slot;
    const SourcePos start = *slot;

    bool valid = true;
    bool first = true;
    bool marked = false;
    char line[1024];
    while (valid && host.ksc_srcread(file, line, sizeof line) != nullptr) {
        const char* p = line;
        while (*p != '\0') {
            const long c = decode_utf8(p, &p);
            if (c < 0) {
                valid = false;
                break;
            }
            if (first) marked = c == 0xFEFF;
            first = false;
        }
    }
    host.ksc_srcsetpos(file, start);
    if (marked) {
        char bom[4];
        host.ksc_srcread(file, bom, 4);  // the three bytes of the mark; no line end can be among them
        if (!valid) report_message(77, name);
    }
    return valid;
}

}  // namespace ksc
