#pragma once
// A peer of the server's item feed: connects to its socket, sends requests
// and gathers every line the server sends, parsed, for the test to wait on.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FeedPeer {
public:
    using json = nlohmann::json;

    FeedPeer() = default;
    FeedPeer(const FeedPeer&) = delete;
    FeedPeer& operator=(const FeedPeer&) = delete;
    ~FeedPeer() { Close(); }

    // Tries for up to limit while the server comes up.
    bool Connect(const std::string& path, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                reader_ = std::thread([this] { Read(); });
                return true;
            }
            ::close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // Sends one line as it stands (a newline is added).
    bool SendLine(const std::string& line)
    {
        const std::string text = line + "\n";
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    bool Send(const json& request) { return SendLine(request.dump()); }
    // The first line received (from the start) that pred accepts.
    std::optional<json> WaitFor(const std::function<bool(const json&)>& pred,
                                std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock hold(lock_);
        std::optional<json> found;
        arrived_.wait_for(hold, limit, [&] {
            for (const json& j : lines_)
                if (pred(j)) {
                    found = j;
                    return true;
                }
            return false;
        });
        return found;
    }
    // The reply to the request of this id.
    std::optional<json> Reply(int id, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        return WaitFor([id](const json& j) { return j.contains("id") && j["id"] == id; }, limit);
    }
    std::vector<json> Lines()
    {
        std::lock_guard hold(lock_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard hold(lock_);
        lines_.clear();
    }
    bool Closed()
    {
        std::lock_guard hold(lock_);
        return closed_;
    }
    void Close()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    void Read()
    {
        std::string buffer;
        char chunk[8192];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
                json j = json::parse(buffer.substr(start, end - start), nullptr, false);
                std::lock_guard hold(lock_);
                lines_.push_back(std::move(j));
            }
            buffer.erase(0, start);
            arrived_.notify_all();
        }
        std::lock_guard hold(lock_);
        closed_ = true;
        arrived_.notify_all();
    }

    int fd_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<json> lines_;
    bool closed_ = false;
};

} // namespace testsupport
