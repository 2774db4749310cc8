#include "base/Registratorutils.h"

#include <cstring>

#include "base/Crc16.h"
#include "base/crc32.h"

namespace {

bool IsKnownNormal(std::uint8_t t) {
    return (t >= 1 && t <= 5) || (t >= 16 && t <= 22) || (t >= 32 && t <= 47) || (t >= 49 && t <= 51) || t == 64 ||
           t == 80 || t == 81 || t == 112;
}
bool IsKnownLarge(std::uint8_t t) { return t == 48 || t == 129 || t == 130; }

void PutLE(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetLE(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

[[noreturn]] void Fail() { throw EMervaneReadError(); }

// What a reader would refuse is refused here, rather than cut to fit.
std::size_t CheckedNormal(std::uint8_t type, std::size_t count, std::size_t itemSize) {
    if (count > 0xFF) throw EMervaneException("Record table %u: %u items do not fit a block", unsigned(type), count);
    if (itemSize > 0xFFFF)
        throw EMervaneException("Record table %u: items of %u bytes do not fit a block", unsigned(type), itemSize);
    const std::size_t n = count * itemSize;
    if (n > kMaxNormalBlockBytes)
        throw EMervaneException("Record table %u: %u bytes do not fit a block", unsigned(type), n);
    return n;
}

std::uint64_t CheckedLarge(std::uint8_t type, std::size_t count, std::uint64_t itemSize, const void* items) {
    if (count > 0xFF) throw EMervaneException("Record table %u: %u items do not fit a block", unsigned(type), count);
    if (itemSize > kMaxLargeBlockBytes)
        throw EMervaneException("Record table %u: items of %u bytes do not fit a block", unsigned(type), itemSize);
    const std::uint64_t n = std::uint64_t(count) * itemSize;
    if (n > kMaxLargeBlockBytes)
        throw EMervaneException("Record table %u: %u bytes do not fit a block", unsigned(type), n);
    if (n > 0 && !items) throw EMervaneException("Record table %u: no items given", unsigned(type));
    return n;
}

void AppendNormal(TByteVector& vector, std::uint8_t type, std::size_t count, const void* items,
                  std::size_t itemSize) {
    const std::size_t n = CheckedNormal(type, count, itemSize);
    if (n > 0 && !items) throw EMervaneException("Record table %u: no items given", unsigned(type));
    std::uint8_t head[4] = {type, static_cast<std::uint8_t>(count)};
    PutLE(head + 2, itemSize, 2);
    vector.reserve(vector.size() + 4 + n + (n ? 2 : 0));
    AppendBytes(vector, head, sizeof head);
    if (n == 0) return;
    AppendBytes(vector, items, n);
    std::uint8_t crc[2];
    PutLE(crc, ModbusMaster::CalcCRC16(items, n), 2);
    AppendBytes(vector, crc, sizeof crc);
}

void CheckPayload16(const std::uint8_t* items, std::size_t n, rtl::TStream& stream) {
    std::uint8_t crc[2];
    stream.ReadBuffer(crc, 2);
    if (ModbusMaster::CalcCRC16(items, n) != GetLE(crc, 2)) Fail();
}

// The n item bytes and their check word, checked; the stream stands after them.
void ReadCheckedPayload16(rtl::TStream& stream, std::uint8_t* into, std::size_t n) {
    stream.ReadBuffer(into, static_cast<std::int64_t>(n));
    CheckPayload16(into, n, stream);
}

// The items of a block whose head was read, into bytes (emptied first).
void ReadPayloadBytes(rtl::TStream& stream, std::size_t count, std::size_t itemSize, TByteVector& bytes) {
    bytes.clear();
    const std::size_t n = count * itemSize;
    if (n > kMaxNormalBlockBytes) Fail();
    if (n == 0) return;
    rtl::ReadBytesInto(stream, bytes, n);
    CheckPayload16(bytes.data(), n, stream);
}

void ReadHead4(rtl::TStream& stream, TRecordTableHead& head) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    head.Type = b[0];
    head.Count = b[1];
    head.ItemSize = static_cast<std::uint16_t>(GetLE(b + 2, 2));
}

// Copies n bytes into the destination at its position and returns where
// they begin in its memory.
std::int64_t CopyInto(rtl::TMemoryStream& destination, rtl::TStream& source, std::uint64_t n) {
    const std::int64_t at = destination.Position();
    destination.CopyFrom(source, static_cast<std::int64_t>(n));
    return at;
}

std::uint32_t CheckWordOf(const std::uint8_t* bytes, std::size_t n, int crcBytes) {
    return crcBytes == 2 ? std::uint32_t{ModbusMaster::CalcCRC16(bytes, n)} : crc32_of(bytes, n);
}

// The n item bytes appended to an empty destination, then their check
// word: CRC-16 in 2 bytes or CRC-32 in 4.
void CopyCheckedPayload(rtl::TStream& stream, rtl::TMemoryStream& destination, std::uint64_t n, int crcBytes) {
    if (destination.Size() != 0) Fail();
    if (n == 0) return;
    const std::int64_t at = CopyInto(destination, stream, n);
    std::uint8_t crc[4];
    stream.ReadBuffer(crc, crcBytes);
    const auto* bytes = static_cast<const std::uint8_t*>(destination.Memory()) + at;
    if (CheckWordOf(bytes, static_cast<std::size_t>(n), crcBytes) != GetLE(crc, crcBytes)) Fail();
}

// Where the n item bytes and their check word lie whole in the memory the
// stream reads, those bytes; otherwise none.
const std::uint8_t* PayloadInMemory(rtl::TStream& stream, std::uint64_t n, int crcBytes) {
    auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&stream);
    if (!memory) return nullptr;
    const std::int64_t at = memory->Position();
    const std::int64_t size = memory->Size();
    if (at < 0 || at > size || n + crcBytes > static_cast<std::uint64_t>(size - at)) return nullptr;
    return static_cast<const std::uint8_t*>(memory->Memory()) + at;
}

}  // namespace

bool IsKnownTableType(std::uint8_t type) { return IsKnownNormal(type) || IsKnownLarge(type); }

int TableCrcBits(std::uint8_t type) {
    if (IsKnownNormal(type)) return 16;
    if (IsKnownLarge(type)) return 32;
    return 0;
}

int TableHeadKind(std::uint8_t type) {
    if (type == 0) return 0;
    if (IsKnownLarge(type) || (type >= 128 && !IsKnownNormal(type))) return 2;
    return 1;
}

void AppendBytes(TByteVector& vector, const void* data, std::size_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    vector.insert(vector.end(), p, p + length);
}

void WriteBlock(TByteVector& vector, std::uint8_t type, std::size_t count, const void* items,
                std::size_t itemSize) {
    AppendNormal(vector, type, count, items, itemSize);
}

void WriteBytesBlock(TByteVector& vector, std::uint8_t type, const TByteVector& bytes) {
    WriteBlock(vector, type, 1, bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

void WriteStreamBlock(TByteVector& vector, std::uint8_t type, std::size_t count, rtl::TCustomMemoryStream& stream,
                      std::size_t itemSize) {
    const std::size_t n = CheckedNormal(type, count, itemSize);
    TByteVector items(n);
    if (n > 0) stream.ReadBuffer(items.data(), static_cast<std::int64_t>(n));
    AppendNormal(vector, type, count, items.data(), itemSize);
}

void WriteMemoryStreamBlock(TByteVector& vector, std::uint8_t type, rtl::TCustomMemoryStream& stream) {
    WriteBlock(vector, type, 1, stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

void WriteBlock32(TByteVector& vector, std::uint8_t type, std::size_t count, const void* items,
                  std::uint64_t itemSize) {
    const std::uint64_t n = CheckedLarge(type, count, itemSize, items);
    std::uint8_t head[6] = {type, static_cast<std::uint8_t>(count)};
    PutLE(head + 2, itemSize, 4);
    AppendBytes(vector, head, sizeof head);
    if (n == 0) return;
    AppendBytes(vector, items, static_cast<std::size_t>(n));
    std::uint8_t crc[4];
    PutLE(crc, crc32_of(items, static_cast<std::size_t>(n)), 4);
    AppendBytes(vector, crc, sizeof crc);
}

void WriteMemoryStreamBlock32(TByteVector& vector, std::uint8_t type, rtl::TCustomMemoryStream& stream) {
    const std::int64_t size = stream.Size();
    WriteBlock32(vector, type, 1, size > 0 ? stream.Memory() : nullptr, static_cast<std::uint64_t>(size));
}

std::size_t BeginItemBlock(TByteVector& vector, std::uint8_t type, bool large) {
    const std::size_t at = vector.size();
    vector.resize(at + (large ? 6 : 4));
    vector[at] = type;
    vector[at + 1] = 1;
    return at;
}

void EndItemBlock(TByteVector& vector, std::size_t head, bool large) {
    const std::uint8_t type = vector.at(head);
    const std::size_t from = head + (large ? 6 : 4);
    const std::size_t n = vector.size() - from;
    if (large)
        CheckedLarge(type, 1, n, vector.data());
    else
        CheckedNormal(type, 1, n);
    PutLE(vector.data() + head + 2, n, large ? 4 : 2);
    if (n == 0) return;
    std::uint8_t crc[4];
    const std::uint8_t* item = vector.data() + from;
    if (large)
        PutLE(crc, crc32_of(item, n), 4);
    else
        PutLE(crc, ModbusMaster::CalcCRC16(item, n), 2);
    AppendBytes(vector, crc, large ? 4 : 2);
}

void WriteBlockToStream(rtl::TStream& stream, std::uint8_t type, std::size_t count, const void* items,
                        std::size_t itemSize) {
    TByteVector block;
    AppendNormal(block, type, count, items, itemSize);
    stream.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
}

void ReadBlock(rtl::TStream& stream, std::uint8_t type, std::uint32_t count, std::uint32_t itemSize,
               void* destination) {
    TRecordTableHead head;
    ReadHead4(stream, head);
    if (head.Type != type) Fail();
    const std::size_t n = std::size_t(head.Count) * head.ItemSize;
    if (n > kMaxNormalBlockBytes) Fail();
    if (head.Count != count) Fail();
    if (head.ItemSize > itemSize) Fail();
    if (n == 0) return;

    TByteVector payload(n);
    ReadCheckedPayload16(stream, payload.data(), n);

    auto* dst = static_cast<std::uint8_t*>(destination);
    const std::uint8_t* src = payload.data();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(dst, src, head.ItemSize);
        std::memset(dst + head.ItemSize, 0, itemSize - head.ItemSize);
        dst += itemSize;
        src += head.ItemSize;
    }
}

std::uint8_t ReadBlockType(rtl::TStream& stream) {
    std::uint8_t type;
    stream.ReadBuffer(&type, 1);
    return type;
}

namespace {

void ReadBodyHead16(rtl::TStream& stream, TRecordTableBodyHead& head) {
    std::uint8_t b[3];
    stream.ReadBuffer(b, 3);
    head.Count = b[0];
    head.ItemSize = GetLE(b + 1, 2);
}

}  // namespace

void ReadBlockBodyBytes(rtl::TStream& stream, TRecordTableBodyHead& head, TByteVector& bytes) {
    ReadBodyHead16(stream, head);
    ReadPayloadBytes(stream, head.Count, head.ItemSize, bytes);
}

void ReadBlockBodyStream(rtl::TStream& stream, TRecordTableBodyHead& head, rtl::TMemoryStream& destination) {
    ReadBodyHead16(stream, head);
    const std::size_t n = std::size_t(head.Count) * head.ItemSize;
    if (n > kMaxNormalBlockBytes) Fail();
    CopyCheckedPayload(stream, destination, n, 2);
}

void ReadBlock32BodyStream(rtl::TStream& stream, TRecordTableBodyHead& head, rtl::TMemoryStream& destination) {
    std::uint8_t b[5];
    stream.ReadBuffer(b, 5);
    head.Count = b[0];
    head.ItemSize = GetLE(b + 1, 4);
    const std::uint64_t n = std::uint64_t(head.Count) * head.ItemSize;
    if (n > kMaxLargeBlockBytes) Fail();
    CopyCheckedPayload(stream, destination, n, 4);
}

std::int32_t TBlockBody::Write(const void*, std::int32_t) { throw rtl::EWriteError("Stream is read-only"); }

void ReadBlockBody(rtl::TStream& stream, TRecordTableBodyHead& head, bool large, TBlockBody& body) {
    body.SetPointer(nullptr, 0);
    body.SetKeeper(nullptr);
    body.FPosition = 0;
    body.FCopy.Clear();
    std::uint8_t b[5];
    stream.ReadBuffer(b, large ? 5 : 3);
    head.Count = b[0];
    head.ItemSize = GetLE(b + 1, large ? 4 : 2);
    const std::uint64_t n = std::uint64_t(head.Count) * head.ItemSize;
    if (n > (large ? kMaxLargeBlockBytes : kMaxNormalBlockBytes)) Fail();
    if (n == 0) return;
    const int crcBytes = large ? 4 : 2;
    if (const std::uint8_t* items = PayloadInMemory(stream, n, crcBytes)) {
        // Checked where they lie: a second pass over a copy would cost as
        // much as the check itself.
        if (CheckWordOf(items, static_cast<std::size_t>(n), crcBytes) != GetLE(items + n, crcBytes)) Fail();
        stream.Seek(static_cast<std::int64_t>(n) + crcBytes, rtl::soCurrent);
        body.SetPointer(const_cast<std::uint8_t*>(items), static_cast<std::int64_t>(n));
        // Memory the source shares stays shared through the body.
        body.SetKeeper(static_cast<rtl::TCustomMemoryStream&>(stream).Keeper());
        return;
    }
    CopyCheckedPayload(stream, body.FCopy, n, crcBytes);
    body.SetPointer(body.FCopy.Memory(), body.FCopy.Size());
}

void ReadAnyBlock(rtl::TStream& stream, TRecordTableHead& head, TByteVector& bytes) {
    ReadHead4(stream, head);
    ReadPayloadBytes(stream, head.Count, head.ItemSize, bytes);
}

void ReadBlockBytes(rtl::TStream& stream, std::uint8_t type, std::uint32_t count, TByteVector& bytes,
                    TRecordTableHead& head) {
    ReadHead4(stream, head);
    bytes.clear();  // a refused block leaves none behind
    if (head.Type != type) Fail();
    if (head.Count != count) Fail();
    ReadPayloadBytes(stream, head.Count, head.ItemSize, bytes);
}

std::span<const std::uint8_t> ReadBlockItems(rtl::TStream& stream, std::uint8_t type, std::uint32_t count,
                                             TByteVector& bytes, TRecordTableHead& head) {
    ReadHead4(stream, head);
    bytes.clear();
    if (head.Type != type) Fail();
    if (head.Count != count) Fail();
    const std::size_t n = std::size_t(head.Count) * head.ItemSize;
    if (n > kMaxNormalBlockBytes) Fail();
    if (const std::uint8_t* items = n == 0 ? nullptr : PayloadInMemory(stream, n, 2)) {
        if (CheckWordOf(items, n, 2) != GetLE(items + n, 2)) Fail();
        stream.Seek(static_cast<std::int64_t>(n) + 2, rtl::soCurrent);
        return {items, n};
    }
    ReadPayloadBytes(stream, head.Count, head.ItemSize, bytes);
    return bytes;
}
