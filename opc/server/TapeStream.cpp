#include "opc/server/TapeStream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Crc16.h"
#include "opc/server/ModbusTransport.h"
#include "opc/server/RecorderCommands.h"
#include "opc/server/RecorderTime.h"

namespace opcserver {

namespace {

// Tape data status: the offset lies at or past the end of the tape.
constexpr std::uint8_t TapeEndStatus = 8;

}  // namespace

const char* EGenStreamReader::what() const noexcept {
    return DataError() ? "tape data ended or is bad" : "tape exchange with the device failed";
}

const char* ETapeSectionStream::what() const noexcept { return "malformed tape block"; }

std::uint8_t TapeDataSubFunction(std::uint32_t firmware) noexcept {
    return firmware < RecorderVersion(1, 9, 0) ? 3 : 7;
}

TTapeStreamReader::TTapeStreamReader(std::uint8_t unit, std::uint32_t tape, std::uint8_t subFunction,
                                     ITapeDeviceLink& device)
    : FUnit(unit), FTape(tape), FSubFunction(subFunction), FDevice(&device) {}

std::uint32_t TTapeStreamReader::ReadBlock(std::uint32_t offset, std::uint32_t, std::string& bytes) {
    CBaseModbus* transport = FDevice->Transport();
    if (!transport) throw EGenStreamReader(false);
    TModbusReadTapeDataCommand2 command(FSubFunction, FTape, offset);
    if (transport->Transact(FUnit, command, FDevice->ReplyTimeout(), FDevice->RetryCount()) != S_OK)
        throw EGenStreamReader(false);
    if (command.Status() == TapeEndStatus) throw EGenStreamReader(true);
    if (command.Status() != 0) throw EGenStreamReader(false);
    bytes.append(reinterpret_cast<const char*>(command.TapeData()), command.DataCount());
    return command.DataCount();
}

TTapeStream::TTapeStream(std::uint32_t totalSize, std::uint32_t blockSize, std::unique_ptr<TGenStreamReader> reader)
    : FBlockSize(blockSize), FTotalSize(totalSize), FReader(std::move(reader)) {
    if (FBlockSize == 0 || !FReader) throw EGenStreamReader(true);
    FBlockDivisor = TDivisor32(FBlockSize);
    FWhole.total = FTotalSize;
    FWhole.span = std::uint64_t {PageBlocks} * FBlockSize;
    FWhole.divisor = TDivisor32(static_cast<std::uint32_t>(std::min<std::uint64_t>(FWhole.span, UINT32_MAX)));
    FWholePages.assign(FTotalSize / FWhole.span + 1, nullptr);
    FWhole.pages = FWholePages.data();
    // A page at least, so that the bytes have an address for an empty tape too.
    const std::size_t reserved = std::max<std::size_t>(FTotalSize, 1);
    // Without access until a page is fetched: a system that counts every
    // writable byte against its memory counts only the pages in use.
    void* bytes = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (bytes == MAP_FAILED) throw std::bad_alloc();
    FBytes = std::unique_ptr<std::uint8_t, Unmap>(static_cast<std::uint8_t*>(bytes), Unmap {reserved});
}

namespace {

std::size_t SystemPageSize() noexcept {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

void TTapeStream::Unmap::operator()(std::uint8_t* bytes) const noexcept { ::munmap(bytes, size); }

std::span<const std::uint8_t> TTapeStream::Block(std::uint32_t index) {
    const std::uint32_t page = index / PageBlocks;
    const std::uint32_t slot = index % PageBlocks;
    if (page < FCache.size() && FCache[page] && FCache[page]->fetched[slot])
        return {FCache[page]->bytes + std::size_t {slot} * FBlockSize, FCache[page]->lengths[slot]};
    if (page >= FCache.size()) FCache.resize(page + 1);
    if (!FCache[page]) {
        std::uint8_t* first = FBytes.get() + std::size_t {page} * FWhole.span;
        // The page's bytes made writable, from the system page it starts in
        // to the end of the one it ends in (the mapping's last system page
        // is whole, so this stays inside it).
        const std::size_t length = std::min<std::uint64_t>(FWhole.span, FTotalSize - std::uint64_t {page} * FWhole.span);
        const std::size_t pageSize = SystemPageSize();
        const std::size_t from = std::size_t {page} * FWhole.span / pageSize * pageSize;
        const std::size_t to = (std::size_t {page} * FWhole.span + length + pageSize - 1) / pageSize * pageSize;
        if (::mprotect(FBytes.get() + from, to - from, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
        FCache[page] = std::make_unique<Page>();
        FCache[page]->bytes = first;
    }
    Page& p = *FCache[page];
    std::string bytes;
    const std::uint32_t start = index * FBlockSize;
    FReader->ReadBlock(start, std::min(FBlockSize, FTotalSize - start), bytes);
    // More than was asked for is not the block's, nor what lies past the end.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), std::min(FBlockSize, FTotalSize - start)));
    std::memcpy(p.bytes + std::size_t {slot} * FBlockSize, bytes.data(), n);
    p.lengths[slot] = n;
    p.fetched[slot] = true;
    ++FCachedBlocks;
    if (n == std::min(FBlockSize, FTotalSize - start)) {
        // The page's blocks that lie in the tape; the last page has fewer.
        const std::uint64_t pageStart = page * FWhole.span;
        const auto blocks = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(PageBlocks, (FTotalSize - pageStart + FBlockSize - 1) / FBlockSize));
        if (++p.whole == blocks) FWholePages[page] = p.bytes;
    }
    return {p.bytes + std::size_t {slot} * FBlockSize, n};
}

TTapeStream::WholeRun TTapeStream::RunAround(std::uint64_t at) noexcept {
    if (at - FRun.start < FRun.length) return FRun;
    if (at >= FTotalSize) return {};
    std::size_t first = at / FWhole.span, end = first;
    if (!FWholePages[first]) return {};
    while (first > 0 && FWholePages[first - 1]) --first;
    while (end < FWholePages.size() && FWholePages[end]) ++end;
    FRun.start = first * FWhole.span;
    FRun.length = std::min<std::uint64_t>(end * FWhole.span, FTotalSize) - FRun.start;
    return FRun;
}

void TTapeStream::ReadFetching(void* buffer, std::uint32_t n) {
    if (std::uint64_t {FPosition} + n > FTotalSize) throw EGenStreamReader(true);
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        const std::uint32_t index = FPosition / FBlockSize;
        const std::uint32_t offset = FPosition % FBlockSize;
        const std::span<const std::uint8_t> block = Block(index);
        // A block the device cut short ends the data here.
        if (offset >= block.size()) throw EGenStreamReader(true);
        const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(n, block.size() - offset));
        std::memcpy(out, block.data() + offset, take);
        out += take;
        n -= take;
        FPosition += take;
    }
}

const std::uint8_t* TTapeStream::ReadAt(std::uint64_t at, std::uint32_t n, std::uint8_t* scratch) {
    if (at + n > FTotalSize) throw EGenStreamReader(true);
    const std::uint32_t kept = FPosition;
    FPosition = static_cast<std::uint32_t>(at);
    try {
        ReadFetching(scratch, n);
    } catch (...) {
        FPosition = kept;
        throw;
    }
    FPosition = kept;
    return scratch;
}

std::uint8_t TTapeStream::ReadByte() {
    std::uint8_t b = 0;
    Read(&b, 1);
    return b;
}

void TTapeStream::Advance(std::uint64_t n) {
    // A skip may land on the end of the stream, like a read.
    if (FPosition + n > FTotalSize) throw EGenStreamReader(true);
    FPosition += static_cast<std::uint32_t>(n);
}

void TTapeSectionStream::SkipBlock16(std::uint8_t type) {
    std::uint8_t head[3];
    Read(head, 3);
    const std::uint32_t n = std::uint32_t {head[0]} * GetWordLE(head + 1);
    if (n > 0xFFFF) throw ETapeSectionStream(type);
    if (n > 0) Advance(std::uint64_t {n} + 2);
}

void TTapeSectionStream::ReadBlock16(std::uint8_t type, std::uint8_t& count, std::uint16_t& itemSize,
                                     std::string& bytes) {
    std::uint8_t head[3];
    Read(head, 3);
    count = head[0];
    itemSize = GetWordLE(head + 1);
    const std::uint32_t n = std::uint32_t {count} * itemSize;
    if (n > 0xFFFF) throw ETapeSectionStream(type);
    bytes.clear();
    if (n == 0) return;
    bytes.resize(n);
    Read(bytes.data(), n);
    std::uint8_t crc[2];
    Read(crc, 2);
    if (GetWordLE(crc) != ModbusMaster::CalcCRC16(bytes.data(), n)) throw ETapeSectionStream(type);
}

void TTapeSectionStream::SkipBlock32(std::uint8_t type) {
    std::uint8_t head[5];
    Read(head, 5);
    const std::uint64_t n = std::uint64_t {head[0]} * GetDWordLE(head + 1);
    if (n > 0x400000) throw ETapeSectionStream(type);
    if (n > 0) Advance(n + 4);
}

}  // namespace opcserver
