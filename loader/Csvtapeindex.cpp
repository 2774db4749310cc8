/*
 * Keeps a line-based text index and does the interval arithmetic on windows of sample time. Load
 * hands the file's bytes to Read, which takes them over only once the closing line is reached;
 * Save writes the same lines back through a temporary file. An append asks Missing for the gaps in
 * the wanted window, writes their rows, then calls Add and Save. Windows include both ends, so the
 * neighbour of a window starts at the next double, found with nextafter.
 */
#include "loader/Csvtapeindex.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "loader/Nativefolder.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace {

constexpr const char* Magic = "porlynet data.csv index 1";

// One line may not hold a line end; a backslash escapes it and itself.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each escape is consumed as a pair, so two backslashes and an n give a backslash and an
        // n, not a line end. A lone backslash at the very end has no partner and is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// Times are written in hexadecimal floating point, which reads back to the
// same double: a span ends exactly where its last row stands.
std::string TimeText(rtl::TDateTime t) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", t);
    return text;
}

}  // namespace

void (*CsvAppendStepHook)(int step) = nullptr;

bool TCsvTapeIndex::Load(const std::string& fileName) {
    int lookup = 0;
    rtl::NotAFileReason(fileName, &lookup);
    if (lookup == ENOENT) return false;
    // Anything else at the name is read, or refused, by the file stream.
    std::istringstream in(rtl::ReadFileBytes(fileName));
    Read(in, fileName);
    return true;
}

void TCsvTapeIndex::Read(std::istream& in, const std::string& fileName) {
    // Always throws, so nothing after a call to it runs.
    auto refuse = [&] { throw rtl::Exception("\"" + fileName + "\" is not an index of data.csv"); };
    std::string line;
    if (!std::getline(in, line) || line != Magic) refuse();
    // Filled apart from *this, so a text refused halfway leaves the object as it was.
    TCsvTapeIndex index;
    bool haveSize = false, haveSettings = false;
    while (std::getline(in, line)) {
        if (line.rfind("settings ", 0) == 0) {
            index.Settings = Unescaped(line.substr(9));
            haveSettings = true;
        } else if (line.rfind("size ", 0) == 0) {
            char* end = nullptr;
            index.Size = std::strtoll(line.c_str() + 5, &end, 10);
            if (*end || index.Size < 0) refuse();
            haveSize = true;
        } else if (line.rfind("tape ", 0) == 0) {
            TCsvTapeSpan s;
            char first[64], last[64];
            // Serial in decimal and tape in hexadecimal, as Save writes them; %63s leaves room for
            // the terminating zero.
            if (std::sscanf(line.c_str() + 5, "%u %x %63s %63s", &s.Serial, &s.Tape, first, last) != 4) refuse();
            char* e1 = nullptr;
            char* e2 = nullptr;
            s.Window.First = std::strtod(first, &e1);
            s.Window.Last = std::strtod(last, &e2);
            // Written as a negated comparison so that a NaN at either end is refused too.
            if (*e1 || *e2 || !(s.Window.First <= s.Window.Last)) refuse();
            index.Spans.push_back(s);
        } else if (line == "end") {
            // Settings and size are required, spans are not: a new data file gets its index before
            // it has any rows.
            if (!haveSize || !haveSettings) refuse();
            *this = std::move(index);
            return;
        } else {
            refuse();
        }
    }
    refuse();  // no closing line: not written whole
}

void TCsvTapeIndex::Save(const std::string& fileName) const {
    std::string text = std::string(Magic) + "\nsettings " + Escaped(Settings) + "\nsize " + std::to_string(Size) + "\n";
    for (const auto& s : Spans) {
        char head[48];
        // At most 25 characters: 5 for the word and its space, 10 for the serial, a space, 8 hex
        // digits and a space.
        std::snprintf(head, sizeof head, "tape %u %08X ", s.Serial, s.Tape);
        text += head + TimeText(s.Window.First) + " " + TimeText(s.Window.Last) + "\n";
    }
    text += "end\n";

    const std::string tempName = fileName + ".tmp";
    TTempFileGuard temp(tempName);  // gone after the rename, a failure or an interruption
    // The code comes in by value, before close or the building of the message can change errno.
    auto fail = [&](int code) {
        throw rtl::EWriteError("\"" + fileName + "\": " + rtl::SysErrorMessage(code));
    };
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(errno);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(code);
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the final name is not given to contents the disk has yet to
    // take.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        fail(code);
    }
    if (::close(fd) != 0) fail(errno);
    CsvAppendStep(2);
    if (std::rename(tempName.c_str(), fileName.c_str()) != 0) fail(errno);
}

std::vector<TCsvWindow> TCsvTapeIndex::Missing(std::uint32_t serial, std::uint32_t tape,
                                               const TCsvWindow& wanted) const {
    std::vector<TCsvWindow> covered;
    for (const auto& s : Spans)
        if (s.Serial == serial && s.Tape == tape) covered.push_back(s.Window);
    std::sort(covered.begin(), covered.end(), [](const auto& a, const auto& b) { return a.First < b.First; });
    std::vector<TCsvWindow> gaps;
    rtl::TDateTime from = wanted.First;
    for (const auto& c : covered) {
        // Without this a span lying inside an earlier, longer one would move `from` back and
        // report covered time as missing.
        if (c.Last < from) continue;
        if (c.First > wanted.Last) break;
        if (c.First > from) gaps.push_back({from, std::nextafter(c.First, -HUGE_VAL)});
        from = std::nextafter(c.Last, HUGE_VAL);
    }
    // A span reaching wanted.Last has already put `from` beyond it, and no last gap is added.
    if (from <= wanted.Last) gaps.push_back({from, wanted.Last});
    return gaps;
}

// One pass is enough while the tape's stored spans neither overlap nor touch, which is how Add
// leaves them: growing by one cannot reach another. Spans 1..3 and 5..7 with 2..6 added become
// 1..7.
void TCsvTapeIndex::Add(std::uint32_t serial, std::uint32_t tape, const TCsvWindow& window) {
    TCsvWindow merged = window;
    std::vector<TCsvTapeSpan> kept;
    for (const auto& s : Spans) {
        const bool same = s.Serial == serial && s.Tape == tape;
        // Spans that overlap or touch become one (touching: no double lies
        // between them).
        if (same && s.Window.First <= std::nextafter(merged.Last, HUGE_VAL) &&
            std::nextafter(merged.First, -HUGE_VAL) <= s.Window.Last) {
            merged.First = std::min(merged.First, s.Window.First);
            merged.Last = std::max(merged.Last, s.Window.Last);
        } else {
            kept.push_back(s);
        }
    }
    kept.push_back({serial, tape, merged});
    Spans = std::move(kept);
}
