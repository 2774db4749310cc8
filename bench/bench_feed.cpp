// Value updates through the item feed to a reading peer, beside a bare
// loop that writes each update's line itself (its numbers by
// std::to_chars) over a socket pair to a peer reading the same way, in
// alternating rounds of a thousand updates each (Sides.h); a round ends
// when its peer has read every line. Both peers count the bytes too, and
// the lines must be as long on both sides.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Sides.h"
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
    std::uint64_t Bytes() const { return bytes_.load(); }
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
            bytes_ += static_cast<std::uint64_t>(n);
            lines_ += seen;
        }
    }
    int fd_;
    std::atomic<std::uint64_t> lines_{0}, bytes_{0};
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

constexpr int UpdatesPerRound = 1000;

// The feed's update line of one item, as a program of its own writes it.
void BareUpdateLine(std::string& line, std::uint32_t handle, double value, std::uint32_t quality, std::uint64_t stamp)
{
    char number[32];
    const auto put = [&](auto n) { line.append(number, std::to_chars(number, number + sizeof number, n).ptr); };
    line.assign(R"({"update":[{"handle":)");
    put(handle);
    line += R"(,"value":)";
    put(value);
    line += R"(,"quality":)";
    put(quality);
    line += R"(,"stamp":")";
    put(stamp);
    line += "\",\"result\":0}],\"onDemand\":false}\n";
}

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

    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    LineCounter bareCounter(pair[1]);
    std::uint64_t bareSent = 0, bareStamp = u.stamp;
    std::string line;

    const auto ours = [&] {
        for (int k = 0; k < UpdatesPerRound; ++k) {
            u.stamp++;
            space.UpdateItems(std::span(&u, 1), false);
        }
        sent += UpdatesPerRound;
        counter.WaitFor(sent);
    };
    const auto bare = [&] {
        for (int k = 0; k < UpdatesPerRound; ++k) {
            BareUpdateLine(line, handle, 21.5, QualityGood, ++bareStamp);
            ::send(pair[0], line.data(), line.size(), MSG_NOSIGNAL);
        }
        bareSent += UpdatesPerRound;
        bareCounter.WaitFor(bareSent);
    };
    // One round each, to compare what the peers read.
    const std::uint64_t before = counter.Bytes();
    ours();
    bare();
    if (counter.Bytes() - before != bareCounter.Bytes()) {
        std::fprintf(stderr, "the feed wrote %llu bytes, the bare loop %llu\n",
                     static_cast<unsigned long long>(counter.Bytes() - before),
                     static_cast<unsigned long long>(bareCounter.Bytes()));
        state.SkipWithError("the feed and the bare loop wrote lines of different lengths");
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round(ours, bare));
    state.SetItemsProcessed(state.iterations() * UpdatesPerRound);
    benchsides::Report(state, "BM_FeedUpdates", "feed / bare socket lines", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare us/update"] = benchsides::MedianOf(sides.B()) * 1e6 / UpdatesPerRound;
    ::close(pair[0]);
    feed.Stop();
}
BENCHMARK(BM_FeedUpdates)->Iterations(400)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

RS_BENCH_MAIN()
