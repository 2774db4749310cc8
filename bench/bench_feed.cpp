// Value updates through the item feed to a reading peer, beside a bare
// loop writing lines of the same size over a socket pair.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "opc/server/ItemFeed.h"

using namespace opcserver;

namespace {

// Counts the lines that arrive on fd until it closes.
class LineCounter {
public:
    explicit LineCounter(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~LineCounter()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::uint64_t Lines() const { return lines_.load(); }
    void WaitFor(std::uint64_t n) const
    {
        while (lines_.load() < n)
            std::this_thread::yield();
    }

private:
    void Run()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            std::uint64_t seen = 0;
            for (ssize_t i = 0; i < n; ++i)
                seen += chunk[i] == '\n';
            lines_ += seen;
        }
    }
    int fd_;
    std::atomic<std::uint64_t> lines_{0};
    std::thread thread_;
};

int ConnectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

const std::string SampleLine =
    R"({"onDemand":false,"update":[{"handle":17,"quality":192,"result":0,"stamp":"133801632000000000","value":21.5}]})"
    "\n";

void BM_FeedUpdates(benchmark::State& state)
{
    ItemSpace space;
    HistItemSpace hist;
    ItemHandle handle = 0;
    for (int i = 0; i < 32; ++i)
        space.CreateItem(handle, nullptr, {"net", "dev", "", "v" + std::to_string(i)}, AccessRights::Read,
                         Value::FromR4(0));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-feed-" + std::to_string(::getpid()) + ".sock")).string();
    ItemFeed feed(space, hist);
    if (feed.Start(path) != S_OK) {
        state.SkipWithError("no feed socket");
        return;
    }
    const int fd = ConnectTo(path);
    LineCounter counter(fd);
    counter.WaitFor(1); // the item list
    const std::string connect = "{\"op\":\"connect\"}\n";
    ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
    counter.WaitFor(2);
    std::uint64_t sent = 2;
    ItemUpdate u{handle, Value::FromR4(21.5f), QualityGood, 133801632000000000ull, S_OK};
    for (auto _ : state) {
        u.stamp++;
        space.UpdateItems(std::span(&u, 1), false);
        ++sent;
    }
    counter.WaitFor(sent);
    state.SetItemsProcessed(state.iterations());
    feed.Stop();
}
BENCHMARK(BM_FeedUpdates)->UseRealTime();

void BM_BareSocketLines(benchmark::State& state)
{
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    LineCounter counter(pair[1]);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        ::send(pair[0], SampleLine.data(), SampleLine.size(), MSG_NOSIGNAL);
        ++sent;
    }
    counter.WaitFor(sent);
    state.SetItemsProcessed(state.iterations());
    ::close(pair[0]);
}
BENCHMARK(BM_BareSocketLines)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
