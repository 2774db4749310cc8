#pragma once
// Information blocks already decoded, keyed by their bytes and the firmware
// version they were read for. The tapes of one recorder carry the same
// block, and comparing its bytes costs far less than decoding it again with
// its derived tables. Safe to share between threads; decoding itself runs
// outside the cache's lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TRegConfig;
class TRegInfo;

namespace rtl {
class TStream;
}

class TInfoBlockCache {
public:
    TInfoBlockCache();
    ~TInfoBlockCache();
    TInfoBlockCache(const TInfoBlockCache&) = delete;
    TInfoBlockCache& operator=(const TInfoBlockCache&) = delete;

    // What Config.LoadInfoBlock(Stream, Version) does, with the stream left
    // after the block: a block whose bytes were decoded before for the same
    // version is copied from then, any other is decoded and kept. A block
    // that fails to decode raises as LoadInfoBlock does and is not kept.
    void LoadInfoBlock(TRegConfig& Config, rtl::TStream& Stream, std::uint32_t Version);

    // How many blocks were decoded rather than copied.
    std::size_t Decoded() const;

private:
    struct TEntry;
    // The entry whose bytes start at the stream's position, moved to the
    // front; null when none does.
    TEntry* Find(rtl::TStream& Stream, std::uint32_t Version);

    mutable std::mutex FLock;
    // The most recently used first; a few devices at a time share a writer.
    std::vector<std::unique_ptr<TEntry>> FEntries;
    std::vector<std::uint8_t> FAhead;
    std::size_t FDecoded = 0;
};
