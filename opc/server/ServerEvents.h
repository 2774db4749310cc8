#pragma once
// What the user of a running server should know: events in the system
// journal under the service's name, information or error, each cut to 255
// characters. Tests watch them through a sink.

#include <functional>
#include <string>

namespace opcserver {

using EventSink = std::function<void(const std::string& text)>;

void ReportError(const std::string& text);
void LogEvent(const std::string& text);
void ReportWarning(const std::string& text);
// Replaces where the events go (an empty sink: the journal); gives the old one.
EventSink SetEventSink(EventSink sink);
// A server run by hand also shows its events on standard output.
void SetEventEcho(bool on);

} // namespace opcserver
