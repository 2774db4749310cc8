#pragma once
// Lines from a stream descriptor, as the item feed and the gateway's error
// output deliver them.

#include <cstddef>
#include <functional>
#include <string>

namespace opcserver {

// Reads fd until it ends or fails, handing each complete line (without its
// '\n') to onLine. False when a line grew past maxLine: the reading stops
// there. rest is what came after the last '\n'.
bool ReadLines(int fd, const std::function<void(const std::string&)>& onLine, std::size_t maxLine,
               std::string& rest);

} // namespace opcserver
