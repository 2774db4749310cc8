#include "opc/server/ServerEvents.h"

#include <syslog.h>

#include <mutex>

namespace opcserver {

namespace {

std::mutex sinkLock;
EventSink sink;

} // namespace

void ReportError(const std::string& text)
{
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
    ::syslog(LOG_ERR, "%s", text.c_str());
}

EventSink SetEventSink(EventSink next)
{
    std::lock_guard hold(sinkLock);
    std::swap(sink, next);
    return next;
}

} // namespace opcserver
