#pragma once
// A folder seen read-only, as on read-only media: root passes every file
// mode check, so the refusal has to come from the file system itself. A
// child process takes a mount namespace of its own, binds the folder onto
// itself read-only there and runs the body; what the body returns (or the
// exception it raises) comes back as text. The mount goes with the child.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace testsupport {

struct TReadOnlyMountRun {
    bool Mounted = false;  // false: Result says why the mount could not be made
    std::string Result;
};

inline TReadOnlyMountRun RunInReadOnlyMount(const std::string& folder, const std::function<std::string()>& body) {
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
        if (::unshare(CLONE_NEWNS) != 0) send('!', std::string("unshare: ") + std::strerror(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            send('!', std::string("mount: ") + std::strerror(errno));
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
    if (all.empty()) return {true, "the child ended without a word, status " + std::to_string(status)};
    return {all[0] == '=', all.substr(1)};
}

}  // namespace testsupport
