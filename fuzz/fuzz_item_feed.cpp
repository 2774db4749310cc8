// The item feed's request lines as a peer sends them over the server's
// socket: every non-empty line gets exactly one reply line, a JSON object
// that is either a reply or an error, and whatever a peer asked for
// (clients, active items) ends with its connection.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "opc/server/ItemFeed.h"

using namespace opcserver;
using fuzz::Require;
using json = nlohmann::json;

namespace {

struct CountingDA : DAHandlers {
    std::atomic<int> clients{0};
    std::atomic<int> active{0};
    static int Selected(std::span<ItemRef> items) {
        int n = 0;
        for (const ItemRef& r : items) n += r.selected ? 1 : 0;
        return n;
    }
    HRESULT OnClientConnect() override { ++clients; return S_OK; }
    HRESULT OnClientDisconnect() override { --clients; return S_OK; }
    HRESULT OnWriteItems(std::span<ItemRef> items, std::span<const Value> values, std::span<HRESULT> results, bool&,
                         std::uint32_t) override {
        for (std::size_t i = 0; i < items.size(); ++i) {
            fuzz::TouchValue(values[i].Type());
            results[i] = S_OK;
        }
        return S_OK;
    }
    HRESULT OnDeviceRead(std::span<ItemRef>) override { return S_OK; }
    HRESULT OnItemsActivated(std::span<ItemRef> items) override { active += Selected(items); return S_OK; }
    HRESULT OnItemsDeactivated(std::span<ItemRef> items) override { active -= Selected(items); return S_OK; }
    HRESULT ErrorStringId(HRESULT, std::uint32_t&) override { return E_FAIL; }
    std::span<const std::uint32_t> AvailableLocales() override { return {}; }
};

struct CountingHDA : HDAHandlers {
    std::atomic<int> clients{0};
    HRESULT OnClientConnect() override { ++clients; return S_OK; }
    HRESULT OnClientDisconnect() override { --clients; return S_OK; }
    // A few values whatever the span asked, so that a reply stays small.
    HRESULT OnReadRaw(std::uint32_t, FileTime start, FileTime, bool, std::uint32_t max, HistItemValues& values) override {
        const std::size_t n = max == 0 || max > 3 ? 3 : max;
        values.SetSize(n);
        for (std::size_t i = 0; i < n; ++i) values.SetValue(i, Value::FromR4(float(i)), 0xC0, start + i);
        return S_OK;
    }
    HRESULT OnReadAtTime(std::uint32_t, std::span<const FileTime> times, HistItemValues& values) override {
        values.SetSize(times.size());
        for (std::size_t i = 0; i < times.size(); ++i) values.SetValue(i, Value::FromR4(2.5f), 0xC0, times[i]);
        return S_OK;
    }
    std::span<const HistAttribute> ItemAttributes() override { return {}; }
    HRESULT ReadAttribute(std::uint32_t, std::uint32_t, Value&) override { return E_FAIL; }
};

// The feed with its items, and one thread that serves each input's peer
// as an accepted peer is served: no socket to connect to, no thread made
// per input, and the peer's end settled once its service returns.
struct Plant {
    CountingDA da;
    CountingHDA hda;
    ItemSpace space{&da};
    HistItemSpace hist{&hda};
    ItemFeed feed{space, hist};
    std::mutex lock;
    std::condition_variable changed;
    int pending = -1;  // the server's end of the next peer
    bool served = false;
    std::thread server;

    Plant() {
        ItemHandle h = 0;
        space.CreateItemAnalog(h, reinterpret_cast<void*>(1), {"line", "io1", "CH01", "level"}, AccessRights::Read,
                               Value::FromR4(0), -5, 95);
        space.CreateItem(h, reinterpret_cast<void*>(2), {"line", "io1", "", "mode"}, AccessRights::ReadWrite,
                         Value::FromUI2(0));
        space.CreateItem(h, reinterpret_cast<void*>(3), {"line", "io1", "", "name"}, AccessRights::ReadWrite,
                         Value::FromString(""));
        hist.AddItem({"line", "io1", "CH01", "level"}, 0, h);
        hist.AddItem({"line", "io1", "", "SM01_Hourly_Value"}, 1, h);
        server = std::thread([this] {
            for (;;) {
                std::unique_lock hold(lock);
                changed.wait(hold, [this] { return pending >= 0; });
                const int fd = std::exchange(pending, -1);
                hold.unlock();
                feed.ServePeer(fd);
                hold.lock();
                served = true;
                changed.notify_all();
            }
        });
    }

    // The peer's end of a new connection, served until it hangs up.
    int Connect() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fuzz::Fail("no socket pair");
        std::lock_guard hold(lock);
        served = false;
        pending = ends[1];
        changed.notify_all();
        return ends[0];
    }
    void WaitServed() {
        std::unique_lock hold(lock);
        changed.wait(hold, [this] { return served; });
    }
};

Plant& ThePlant() {
    static Plant* plant = new Plant;
    return *plant;
}

// Every line the feed sent until it closed the connection.
std::vector<std::string> ReadLines(int fd) {
    std::vector<std::string> lines;
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // The fuzzer's own timer interrupts a wait now and then.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fuzz::Fail("the feed's connection failed");
        if (got == 0) break;
        buffer.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            lines.push_back(buffer.substr(0, end));
            buffer.erase(0, end + 1);
        }
    }
    Require(buffer.empty(), "the feed's last line has no end");
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Plant& plant = ThePlant();
    std::string text(reinterpret_cast<const char*>(data), size);
    text += '\n';
    std::size_t requests = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        requests += end > start ? 1 : 0;

    const int fd = plant.Connect();
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fuzz::Fail("the feed did not take the lines");
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    const auto lines = ReadLines(fd);
    ::close(fd);
    plant.WaitServed();
    Require(lines.size() == requests + 1, "the feed did not answer every line once");
    // The item list is read again only when it changed: most inputs leave it.
    static std::string lastList;
    for (std::size_t i = lines[0] == lastList ? 1 : 0; i < lines.size(); ++i) {
        const json j = json::parse(lines[i], nullptr, false);
        Require(j.is_object(), "a line of the feed is no JSON object");
        if (i == 0) Require(j.contains("items"), "the item list did not come first");
        else Require(j.contains("reply") != j.contains("error"), "a reply line is neither a reply nor an error");
    }
    lastList = lines[0];
    // The connection's end took back its clients and activations.
    Require(plant.da.clients == 0 && plant.hda.clients == 0 && plant.da.active == 0,
            "a closed connection left clients or active items");
    return 0;
}
