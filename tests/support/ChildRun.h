#pragma once
// A body run in a child process, so that what it does to its process (a
// mount namespace of its own, a limit on its memory) goes with the child:
// first the setup, whose text, when not empty, says why it could not be
// made; then the body, whose text (or the exception it raises) comes back.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace testsupport {

struct TChildRun {
    bool Ran = false;  // false: Result says why the setup or the child failed
    std::string Result;
};

inline TChildRun RunInChild(const std::function<std::string()>& setup, const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) return {false, std::string("fork: ") + std::strerror(errno)};
    if (child == 0) {
        ::close(pipeEnds[0]);
        const auto send = [&](char kind, const std::string& text) {
            const std::string all = kind + text;
            for (std::size_t done = 0; done < all.size();) {
                const ssize_t n = ::write(pipeEnds[1], all.data() + done, all.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        };
        if (const std::string refused = setup(); !refused.empty()) send('!', refused);
        try {
            send('=', body());
        } catch (const std::exception& e) {
            send('=', std::string("exception: ") + e.what());
        }
    }
    ::close(pipeEnds[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (all.empty()) return {false, "the child ended without a word, status " + std::to_string(status)};
    return {all[0] == '=', all.substr(1)};
}

}  // namespace testsupport
