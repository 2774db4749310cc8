#include "model/Infoblockcache.h"

#include <algorithm>
#include <cstring>

#include "model/Regconfig.h"
#include "platform/Stream.h"

namespace {

// Enough for the recorders that share one archive writer in a run.
constexpr std::size_t MaxEntries = 8;

}  // namespace

struct TInfoBlockCache::TEntry {
    std::uint32_t Version = 0;
    std::vector<std::uint8_t> Bytes;
    TRegInfo Info;
};

TInfoBlockCache::TInfoBlockCache() = default;
TInfoBlockCache::~TInfoBlockCache() = default;

std::size_t TInfoBlockCache::Decoded() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FDecoded;
}

TInfoBlockCache::TEntry* TInfoBlockCache::Find(rtl::TStream& Stream, std::uint32_t Version) {
    std::size_t longest = 0;
    for (const auto& e : FEntries) longest = std::max(longest, e->Bytes.size());
    if (longest == 0) return nullptr;
    const std::int64_t at = Stream.Position();
    FAhead.resize(longest);
    std::size_t got = 0;
    while (got < longest) {
        const auto n = Stream.Read(FAhead.data() + got, static_cast<std::int32_t>(longest - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    Stream.SetPosition(at);
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        const TEntry& e = **it;
        if (e.Version != Version || e.Bytes.size() > got ||
            std::memcmp(e.Bytes.data(), FAhead.data(), e.Bytes.size()) != 0)
            continue;
        std::rotate(FEntries.begin(), it, it + 1);
        return FEntries.front().get();
    }
    return nullptr;
}

void TInfoBlockCache::LoadInfoBlock(TRegConfig& Config, rtl::TStream& Stream, std::uint32_t Version) {
    {
        std::lock_guard<std::mutex> hold(FLock);
        // The decoder reads exactly the block and depends on nothing else,
        // so the same leading bytes decode to the same information.
        if (const TEntry* e = Find(Stream, Version)) {
            Config.Info.Assign(e->Info);
            Config.ResizeToDeviceInfo();
            Stream.Seek(static_cast<std::int64_t>(e->Bytes.size()), rtl::soCurrent);
            return;
        }
    }
    const std::int64_t from = Stream.Position();
    Config.LoadInfoBlock(Stream, Version);
    const std::int64_t to = Stream.Position();

    auto entry = std::make_unique<TEntry>();
    entry->Version = Version;
    entry->Bytes.resize(static_cast<std::size_t>(to - from));
    Stream.SetPosition(from);
    if (!entry->Bytes.empty()) Stream.ReadBuffer(entry->Bytes.data(), to - from);
    entry->Info.Assign(Config.Info);

    std::lock_guard<std::mutex> hold(FLock);
    ++FDecoded;
    if (FEntries.size() >= MaxEntries) FEntries.pop_back();
    FEntries.insert(FEntries.begin(), std::move(entry));
}
