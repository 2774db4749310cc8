#include "loader/Consoleoutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "platform/Sync.h"

namespace {

TConsoleTarget gOut{STDOUT_FILENO, false};
TConsoleTarget gErr{STDERR_FILENO, false};

// Short writes are resumed, so a long text reaches a pipe whole; a failed
// write loses the rest silently.
int WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int>(done);
}

const TConsoleTarget* TargetOf(std::FILE* stream) {
    if (stream == stdout) return &gOut;
    if (stream == stderr) return &gErr;
    return nullptr;
}

int FormatTo(const TConsoleTarget& target, const char* format, std::va_list args) {
    char buffer[1024];
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n >= 0) {
        if (static_cast<std::size_t>(n) < sizeof buffer) {
            WriteAll(target.Fd, buffer, static_cast<std::size_t>(n));
        } else {
            std::string text(static_cast<std::size_t>(n), '\0');
            std::vsnprintf(text.data(), text.size() + 1, format, again);
            WriteAll(target.Fd, text.data(), text.size());
        }
    }
    va_end(again);
    return n;
}

int FormatToStream(std::FILE* stream, const char* format, std::va_list args) {
    if (const TConsoleTarget* target = TargetOf(stream)) return FormatTo(*target, format, args);
    return std::vfprintf(stream, format, args);
}

int PutToStream(std::string_view text, std::FILE* stream) {
    if (const TConsoleTarget* target = TargetOf(stream))
        return WriteAll(target->Fd, text.data(), text.size());
    return static_cast<int>(std::fwrite(text.data(), 1, text.size(), stream));
}

}  // namespace

void ConsoleOutInit() {
    ConsoleOutInit({STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1},
                   {STDERR_FILENO, ::isatty(STDERR_FILENO) == 1});
}

void ConsoleOutInit(TConsoleTarget out, TConsoleTarget err) {
    gOut = out;
    gErr = err;
}

bool ConIsTerminal(std::FILE* stream) {
    if (const TConsoleTarget* target = TargetOf(stream)) return target->IsTerminal;
    return stream != nullptr && ::isatty(::fileno(stream)) == 1;
}

int ConWPrintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = FormatTo(gOut, format, args);
    va_end(args);
    return n;
}

int ConFWPrintf(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = FormatToStream(stream, format, args);
    va_end(args);
    return n;
}

int ConFPutWs(std::string_view text, std::FILE* stream) { return PutToStream(text, stream); }

int ConPutWs(std::string_view text) { return WriteAll(gOut.Fd, text.data(), text.size()); }

int ConPrintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = FormatTo(gOut, format, args);
    va_end(args);
    return n;
}

int ConFPrintf(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = FormatToStream(stream, format, args);
    va_end(args);
    return n;
}

int ConFPuts(std::string_view text, std::FILE* stream) { return PutToStream(text, stream); }

int ConPuts(std::string_view text) { return WriteAll(gOut.Fd, text.data(), text.size()); }

// ---- ConsoleProgress ----

ConsoleProgress::ConsoleProgress() : FTicks(&rtl::GetTickCount) {}

ConsoleProgress::ConsoleProgress(TTickSource ticks) : FTicks(std::move(ticks)) {}

int ConsoleProgress::Print(std::int32_t value) {
    // The five backspaces erase exactly the "%3d%% " field printed before.
    if (FPrinted > 0) return ConWPrintf("\b\b\b\b\b%3d%% ", static_cast<int>(value));
    return ConWPrintf("%3d%% ", static_cast<int>(value));
}

bool ConsoleProgress::Update(std::int32_t value) {
    if (!ConIsTerminal(stdout)) return false;
    if (value == FLastValue) return false;
    FLastValue = value;
    const std::uint32_t now = FTicks();
    // The first percentage is due at once, whatever the tick count reads.
    if (FPrinted > 0 && rtl::TicksBetween(FLastPrintTime, now) < 500) return false;
    FLastPrintTime = now;
    FPrinted = Print(value);
    return true;
}

void ConsoleProgress::Finish() {
    if (!ConIsTerminal(stdout)) return;
    FPrinted = Print(100);
}
