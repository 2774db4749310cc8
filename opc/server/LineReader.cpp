#include "opc/server/LineReader.h"

#include <unistd.h>

#include <cerrno>

namespace opcserver {

bool ReadLines(int fd, const std::function<void(const std::string&)>& onLine, std::size_t maxLine,
               std::string& rest)
{
    rest.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        rest.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1)
            onLine(rest.substr(start, end - start));
        rest.erase(0, start);
        if (rest.size() > maxLine)
            return false;
    }
}

} // namespace opcserver
