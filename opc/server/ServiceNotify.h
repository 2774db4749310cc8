#pragma once
// Tells systemd how the service stands ("READY=1", "STOPPING=1") over the
// socket it names in $NOTIFY_SOCKET; a run by hand has none.

#include <string>

namespace opcserver {

bool UnderServiceManager();
// False when there is no manager to tell or the message did not go.
bool NotifyServiceManager(const std::string& state);

} // namespace opcserver
