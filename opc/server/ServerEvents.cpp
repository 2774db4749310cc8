#include "opc/server/ServerEvents.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace opcserver {

namespace {

constexpr std::size_t MaxEventText = 255;

std::mutex sinkLock;
EventSink sink;
std::atomic<bool> echo{false};

// Cut on a whole UTF-8 character, so the journal gets valid text.
std::string Cut(const std::string& text)
{
    if (text.size() <= MaxEventText)
        return text;
    std::size_t n = MaxEventText;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

void Write(int priority, const std::string& full)
{
    const std::string text = Cut(full);
    if (echo.load()) {
        std::fprintf(stdout, "%s\n", text.c_str());
        std::fflush(stdout);
    }
    EventSink target;
    {
        std::lock_guard hold(sinkLock);
        target = sink;
    }
    if (target) {
        target(text);
        return;
    }
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("Delvorin", LOG_PID, LOG_DAEMON); });
    ::syslog(priority, "%s", text.c_str());
}

} // namespace

void ReportError(const std::string& text)
{
    Write(LOG_ERR, text);
}

void LogEvent(const std::string& text)
{
    Write(LOG_INFO, text);
}

void ReportWarning(const std::string& text)
{
    Write(LOG_WARNING, text);
}

EventSink SetEventSink(EventSink next)
{
    std::lock_guard hold(sinkLock);
    std::swap(sink, next);
    return next;
}

void SetEventEcho(bool on)
{
    echo = on;
}

} // namespace opcserver
