#pragma once
// Names that are no files, as a user may give one by mistake (a pipe, a
// folder, a device, a socket, a loop of links), and a watchdog that frees
// an opener blocked on a pipe, so that a test of it fails rather than hangs.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct TNonFile {
    const char* What;
    std::string Path;
    // What the refusal names it.
    const char* Reason;
};

inline void MakeFifo(const std::string& path) {
    std::filesystem::remove(path);
    ::mkfifo(path.c_str(), 0600);
}

// One of each kind in folder, each named after its kind + ext. The device
// is a link to /dev/zero, which reads without end; the socket's name stays
// after its descriptor is closed.
inline std::vector<TNonFile> MakeNonFiles(std::string folder, const std::string& ext) {
    namespace fs = std::filesystem;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<TNonFile> made;
    const std::string pipe = folder + "/pipe" + ext;
    MakeFifo(pipe);
    made.push_back({"pipe", pipe, "это канал (FIFO), а не файл"});
    const std::string dir = folder + "/folder" + ext;
    fs::create_directories(dir);
    made.push_back({"folder", dir, "это папка, а не файл"});
    const std::string device = folder + "/device" + ext;
    fs::remove(device);
    fs::create_symlink("/dev/zero", device);
    made.push_back({"device", device, "это устройство, а не файл"});
    const std::string socket = folder + "/socket" + ext;
    fs::remove(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            made.push_back({"socket", socket, "это сокет, а не файл"});
        if (fd >= 0) ::close(fd);
    }
    const std::string loop = folder + "/loop" + ext;
    fs::remove(loop);
    fs::remove(loop + ".back");
    fs::create_symlink(loop + ".back", loop);
    fs::create_symlink(loop, loop + ".back");
    made.push_back({"loop of links", loop, "символические ссылки образуют петлю"});
    return made;
}

// Watches a pipe while an opener runs on this thread: if it has not ended
// after the wait, a writer and a reader open the pipe and go, which ends a
// blocking open (a reader's then reads to the end at once). Fired() then
// tells that the opener blocked. A writer freed so meets a closed pipe:
// tests of writers ignore SIGPIPE.
class TFifoWatchdog {
public:
    explicit TFifoWatchdog(std::string fifo, std::chrono::milliseconds wait = std::chrono::seconds(5))
        : FFifo(std::move(fifo)), FThread([this, wait] { Watch(wait); }) {}
    TFifoWatchdog(const TFifoWatchdog&) = delete;
    TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;
    ~TFifoWatchdog() { Stop(); }

    // Ends the watch; true when the opener had to be freed.
    bool Stop() {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
        return FFired;
    }
    bool Fired() const { return FFired; }

private:
    void Watch(std::chrono::milliseconds wait) {
        std::unique_lock lock(FMutex);
        if (FWake.wait_for(lock, wait, [this] { return FDone; })) return;
        // Keep freeing until the opener ends: it may open again.
        while (!FDone) {
            // A writer opens only while a reader waits; a reader always.
            const int writer = ::open(FFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            const int reader = ::open(FFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            FFired = true;
            if (writer >= 0) ::close(writer);
            if (reader >= 0) ::close(reader);
            FWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return FDone; });
        }
    }

    std::string FFifo;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    std::atomic<bool> FFired{false};
    std::thread FThread;
};

}  // namespace testsupport
