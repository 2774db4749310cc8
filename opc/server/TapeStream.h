#pragma once
// Tapes read from the recorder as random-access byte streams: fixed-size
// blocks fetched on demand through a block reader and kept for the
// stream's life, with the record-table blocks (type, count, size, data,
// check word) of which a tape header consists. These readers raise
// exceptions where the rest of the server returns result codes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "opc/server/Divisor.h"

namespace opcserver {

class CBaseModbus;

class EGenStreamReader : public std::exception {
public:
    // dataError false: the exchange with the device failed; true: the data
    // ended or is bad.
    explicit EGenStreamReader(bool dataError) noexcept : FDataError(dataError) {}
    bool DataError() const noexcept { return FDataError; }
    const char* what() const noexcept override;

private:
    bool FDataError;
};

class ETapeSectionStream : public EGenStreamReader {
public:
    explicit ETapeSectionStream(std::uint8_t sectionType) noexcept : EGenStreamReader(true), FType(sectionType) {}
    // The type of the block that was being read.
    std::uint8_t SectionType() const noexcept { return FType; }
    const char* what() const noexcept override;

private:
    std::uint8_t FType;
};

class TGenStreamReader {
public:
    virtual ~TGenStreamReader() = default;
    // Appends the block that starts at `offset` of the source and returns
    // the count of bytes appended; the source decides how many.
    virtual std::uint32_t ReadBlock(std::uint32_t offset, std::uint32_t length, std::string& bytes) = 0;
};

// What a tape reader needs of the recorder device: its network's transport
// (null without network or transport), reply time-out and retry count.
class ITapeDeviceLink {
public:
    virtual ~ITapeDeviceLink() = default;
    virtual CBaseModbus* Transport() = 0;
    virtual std::uint32_t ReplyTimeout() const = 0;
    virtual std::uint32_t RetryCount() const = 0;
};

// Sub-function of the tape data request for that firmware.
std::uint8_t TapeDataSubFunction(std::uint32_t firmware) noexcept;

class TTapeStreamReader : public TGenStreamReader {
public:
    // The device is not owned and must outlive the reader.
    TTapeStreamReader(std::uint8_t unit, std::uint32_t tape, std::uint8_t subFunction, ITapeDeviceLink& device);
    std::uint32_t ReadBlock(std::uint32_t offset, std::uint32_t length, std::string& bytes) override;

private:
    std::uint8_t FUnit;
    std::uint32_t FTape;
    std::uint8_t FSubFunction;
    ITapeDeviceLink* FDevice;
};

class TTapeStream {
public:
    TTapeStream(std::uint32_t totalSize, std::uint32_t blockSize, std::unique_ptr<TGenStreamReader> reader);
    TTapeStream(const TTapeStream&) = delete;
    TTapeStream& operator=(const TTapeStream&) = delete;
    virtual ~TTapeStream() = default;

    // A read may end at the very end of the stream; one that would go past
    // it raises and moves nothing. A sample read lies in one block fetched
    // before, and is done here without a call.
    void Read(void* buffer, std::uint32_t n) {
        if (const std::uint8_t* at = CachedBytes(n)) {
            std::memcpy(buffer, at, n);
            FPosition += n;
            return;
        }
        ReadFetching(buffer, n);
    }
    std::uint8_t ReadByte();
    // Origin 0 from the start, 1 from the position, 2 from the end; the new
    // position must lie inside the stream. Another origin changes nothing.
    void Seek(std::int64_t offset, int origin) {
        std::int64_t target;
        switch (origin) {
            case 0: target = offset; break;
            case 1: target = std::int64_t {FPosition} + offset; break;
            case 2: target = std::int64_t {FTotalSize} + offset; break;
            default: return;
        }
        if (target < 0 || target >= std::int64_t {FTotalSize}) throw EGenStreamReader(true);
        FPosition = static_cast<std::uint32_t>(target);
    }

    // The n bytes at `at` without moving the position: straight from the
    // cache when they lie in a page whose blocks all came whole, else read
    // into `scratch` (n bytes), fetching what is missing. Raises like Read.
    // The bytes stay valid for the stream's life.
    const std::uint8_t* BytesAt(std::uint64_t at, std::uint32_t n, std::uint8_t* scratch) {
        if (const std::uint8_t* p = FWhole.At(at, n)) return p;
        return ReadAt(at, n, scratch);
    }
    // The pages whose blocks all came whole: their bytes are the tape's
    // from the page's start on, and a read needs no check block by block.
    // A copy stays current as blocks come (the table never moves), so a
    // loop may keep one of its own.
    struct WholePages {
        const std::uint8_t* const* pages = nullptr;  // by page: its bytes once whole, else null
        std::uint64_t total = 0;
        std::uint64_t span = 0;  // bytes of a page
        // By the span. A span past 32 bits makes the tape one page, and the
        // division by 2^32 - 1 that stands for it gives 0 all the same.
        TDivisor32 divisor;

        const std::uint8_t* At(std::uint64_t at, std::uint32_t n) const noexcept {
            if (at + n > total) return nullptr;
            const std::uint32_t page = divisor.Quotient(static_cast<std::uint32_t>(at));
            const std::uint64_t within = at - page * span;
            if (within + n > span) return nullptr;
            const std::uint8_t* bytes = pages[page];
            return bytes ? bytes + within : nullptr;
        }
        // The bytes of the page holding `at` when it is whole, else null;
        // `start` and `length` get where in the tape they lie.
        const std::uint8_t* PageOf(std::uint64_t at, std::uint64_t& start, std::uint64_t& length) const noexcept {
            if (at >= total) return nullptr;
            start = divisor.Quotient(static_cast<std::uint32_t>(at)) * span;
            length = std::min(span, total - start);
            return pages[start / span];
        }
    };
    const WholePages& Whole() const noexcept { return FWhole; }
    // The tape's bytes, each page right after the one before, so that whole
    // pages next to each other read as one span.
    const std::uint8_t* Base() const noexcept { return FBytes.get(); }
    // The run of whole pages about `at`, where in the tape it starts and
    // its length (0 when the page of `at` is not whole). Runs only grow, so
    // a run once found stays whole; the last one found is kept.
    struct WholeRun {
        std::uint64_t start = 0, length = 0;
    };
    WholeRun RunAround(std::uint64_t at) noexcept;

    std::uint32_t Position() const noexcept { return FPosition; }
    std::uint32_t Size() const noexcept { return FTotalSize; }
    std::uint32_t BlockSize() const noexcept { return FBlockSize; }
    std::size_t CachedBlocks() const noexcept { return FCachedBlocks; }

protected:
    // Moves forward without fetching; the end of the stream is a valid stop.
    void Advance(std::uint64_t n);

private:
    // The bytes of a block, fetched on first use.
    std::span<const std::uint8_t> Block(std::uint32_t index);
    void ReadFetching(void* buffer, std::uint32_t n);
    // BytesAt when the bytes are not in a whole page.
    const std::uint8_t* ReadAt(std::uint64_t at, std::uint32_t n, std::uint8_t* scratch);

    // The cache by block index, in pages made as reads reach them: a
    // lookup costs two indexings whatever the tape's size, and a page's
    // blocks lie in one buffer, so a sample read touches little memory.
    static constexpr std::uint32_t PageBlocks = 256;
    struct Page {
        std::uint8_t* bytes = nullptr;  // PageBlocks blocks of the block size, in FBytes
        std::array<std::uint32_t, PageBlocks> lengths {};  // a block may come short; 0 until fetched
        std::array<bool, PageBlocks> fetched {};
        std::uint32_t whole = 0;  // blocks fetched at their full length
    };

    // The n bytes at the position when they lie in one block fetched
    // before, else null.
    const std::uint8_t* CachedBytes(std::uint32_t n) const noexcept {
        const std::uint32_t index = FBlockDivisor.Quotient(FPosition);
        const std::uint32_t offset = FPosition - index * FBlockSize;
        const std::uint32_t page = index / PageBlocks, slot = index % PageBlocks;
        if (page >= FCache.size() || !FCache[page]) return nullptr;
        const Page& p = *FCache[page];
        // A block not fetched has no length, and no block reaches past the end.
        if (std::uint64_t {offset} + n > p.lengths[slot]) return nullptr;
        return p.bytes + std::size_t {slot} * FBlockSize + offset;
    }

    std::uint32_t FBlockSize;
    TDivisor32 FBlockDivisor;
    std::uint32_t FTotalSize;
    // The tape's bytes, reserved whole at the start without memory behind
    // them: the system gives its pages memory only as blocks are written
    // into them, and a tape size read wrong costs no more than a right one.
    struct Unmap {
        std::size_t size;  // without an initialiser, which would keep the deleter from being made by default here
        void operator()(std::uint8_t* bytes) const noexcept;
    };
    std::unique_ptr<std::uint8_t, Unmap> FBytes;
    std::vector<std::unique_ptr<Page>> FCache;
    std::vector<const std::uint8_t*> FWholePages;  // sized once for every page of the tape
    WholePages FWhole;
    WholeRun FRun;
    std::size_t FCachedBlocks = 0;
    std::uint32_t FPosition = 0;
    std::unique_ptr<TGenStreamReader> FReader;
};

class TTapeSectionStream : public TTapeStream {
public:
    using TTapeStream::TTapeStream;

    // The forms of record-table blocks behind a type byte the caller read:
    // u8 count, u16 item size, data and CRC-16 (nothing after the head when
    // empty); or u8 count, u32 item size, data and an unchecked 32-bit word.
    void SkipBlock16(std::uint8_t type);
    void ReadBlock16(std::uint8_t type, std::uint8_t& count, std::uint16_t& itemSize, std::string& bytes);
    void SkipBlock32(std::uint8_t type);

};

}  // namespace opcserver
