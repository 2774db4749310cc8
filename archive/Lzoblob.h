#pragma once
// The archive's sample blob codec: a little-endian u32 header (0: the
// payload follows as stored; n > 0: an LZO1B stream follows that
// decompresses to exactly n bytes), then the bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RegSync {

// Work memory of the level-99 compressor: one dictionary pointer per entry,
// so its size follows the pointer width.
extern const std::size_t LzoWorkMemSize;

// Payloads up to this length are stored as they are, without a compression job.
inline constexpr std::size_t LzoStoredLimit = 64;

// Bytes of room the compressor may need beyond the 4-byte header.
constexpr std::size_t LzoStreamRoom(std::size_t Length) { return Length + Length / 16 + 67; }

// Initialises the library once per process; rtl::Exception when the
// installed library does not match its header.
void LzoStartup();

// Same signature as the library's compressors, so a test can stand in for one.
using TLzoCompressFunc = int (*)(const unsigned char* Src, std::size_t SrcLen, unsigned char* Dst,
                                 std::size_t* DstLen, void* WorkMem);

// Turns one payload into a blob in Packed: compressed when the stream comes
// out strictly shorter than the payload, stored (header 0) otherwise and
// when the compressor fails. Work is grown to LzoWorkMemSize when smaller.
void LzoPackBuffer(const void* Input, std::uint32_t Length, std::vector<std::uint8_t>& Packed,
                   std::vector<std::uint8_t>& Work);
void LzoPackBuffer(const void* Input, std::uint32_t Length, std::vector<std::uint8_t>& Packed,
                   std::vector<std::uint8_t>& Work, TLzoCompressFunc Compress);

// A blob of header 0 and the payload as it stands.
void LzoStoreBuffer(const void* Input, std::size_t Length, std::vector<std::uint8_t>& Packed);

// Reads a blob back into Payload. False (Payload empty) when it is
// unreadable: shorter than its header, a header larger than the stream
// could decompress to, or a stream that does not decompress to exactly the
// header's length.
bool LzoUnpackBuffer(const void* Blob, std::size_t Size, std::vector<std::uint8_t>& Payload);

// Whether a stream of StreamLen bytes can decompress to Length bytes: a
// header claiming more is no blob of ours and must not be allocated.
bool LzoLengthPlausible(std::size_t StreamLen, std::uint32_t Length);
// Decompresses one stream (the blob without its header) into exactly
// OutLen bytes at Out, as LZO1B or, failing that, as LZO1F; false when
// neither yields exactly that length.
bool LzoDecompressExact(const void* Stream, std::size_t StreamLen, void* Out, std::size_t OutLen);

}  // namespace RegSync
