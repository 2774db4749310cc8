#pragma once
// What the user of a running server should know: error events in the
// system journal under the service's name. Tests watch them through a sink.

#include <functional>
#include <string>

namespace opcserver {

using EventSink = std::function<void(const std::string& text)>;

void ReportError(const std::string& text);
// Replaces where the events go (an empty sink: the journal); gives the old one.
EventSink SetEventSink(EventSink sink);

} // namespace opcserver
