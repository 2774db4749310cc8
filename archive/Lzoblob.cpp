#include "archive/Lzoblob.h"

#include <lzo/lzo1b.h>
#include <lzo/lzo1f.h>
#include <lzo/lzoconf.h>

#include <bit>
#include <mutex>

#include "platform/Exception.h"

namespace RegSync {

static_assert(std::endian::native == std::endian::little,
              "sample payloads are the in-memory words of a little-endian host");
static_assert(sizeof(lzo_uint) == sizeof(std::size_t));

const std::size_t LzoWorkMemSize = LZO1B_99_MEM_COMPRESS;

namespace {

constexpr std::size_t HeaderSize = 4;

// A length run of an LZO1B or LZO1F stream adds at most 255 bytes of output
// per input byte; anything claiming more cannot be a stream of ours and
// must not make us allocate its header's length.
constexpr std::uint64_t MaxExpansion = 256;
constexpr std::uint64_t ExpansionSlack = 256;

void PutHeader(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

int Lzo1b99(const unsigned char* Src, std::size_t SrcLen, unsigned char* Dst, std::size_t* DstLen,
            void* WorkMem) {
    lzo_uint out = 0;
    const int r = lzo1b_99_compress(Src, SrcLen, Dst, &out, WorkMem);
    *DstLen = out;
    return r;
}

using TDecompress = int (*)(const lzo_bytep, lzo_uint, lzo_bytep, lzo_uintp, lzo_voidp);

bool DecompressExact(TDecompress Decompress, const void* Src, std::size_t SrcLen, void* Out, std::size_t OutLen) {
    lzo_uint produced = OutLen;
    const int r = Decompress(static_cast<const lzo_bytep>(Src), SrcLen, static_cast<lzo_bytep>(Out), &produced,
                             nullptr);
    return r == LZO_E_OK && produced == OutLen;
}

}  // namespace

void LzoStartup() {
    static std::once_flag once;
    static int result = LZO_E_OK;
    std::call_once(once, [] { result = lzo_init(); });
    if (result != LZO_E_OK) throw rtl::Exception("LZO library initialisation failed (%d)", result);
}

void LzoStoreBuffer(const void* Input, std::size_t Length, std::vector<std::uint8_t>& Packed) {
    const auto* p = static_cast<const std::uint8_t*>(Input);
    const std::uint8_t header[HeaderSize] = {};
    // Assigned and appended, not resized and copied over: the buffer is not
    // zero-filled first.
    Packed.assign(header, header + HeaderSize);
    if (Length > 0) Packed.insert(Packed.end(), p, p + Length);
}

void LzoPackBuffer(const void* Input, std::uint32_t Length, std::vector<std::uint8_t>& Packed,
                   std::vector<std::uint8_t>& Work) {
    LzoPackBuffer(Input, Length, Packed, Work, &Lzo1b99);
}

void LzoPackBuffer(const void* Input, std::uint32_t Length, std::vector<std::uint8_t>& Packed,
                   std::vector<std::uint8_t>& Work, TLzoCompressFunc Compress) {
    LzoStartup();
    if (Work.size() < LzoWorkMemSize) Work.resize(LzoWorkMemSize);
    // The stream goes to this thread's room, which only ever grows, and from
    // there to the blob: growing the blob to the worst case would zero-fill
    // it for every channel.
    thread_local std::vector<std::uint8_t> room;
    if (room.size() < HeaderSize + LzoStreamRoom(Length)) room.resize(HeaderSize + LzoStreamRoom(Length));
    std::size_t c = 0;
    const int r = Compress(static_cast<const unsigned char*>(Input), Length, room.data() + HeaderSize, &c,
                           Work.data());
    // A failed job keeps its samples as stored rather than losing the channel.
    if (r == LZO_E_OK && c < Length) {
        PutHeader(room.data(), Length);
        Packed.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(HeaderSize + c));
    } else {
        LzoStoreBuffer(Input, Length, Packed);
    }
}

bool LzoUnpackBuffer(const void* Blob, std::size_t Size, std::vector<std::uint8_t>& Payload) {
    Payload.clear();
    if (Size < HeaderSize) return false;
    const auto* p = static_cast<const std::uint8_t*>(Blob);
    const std::uint32_t h = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    const std::uint8_t* stream = p + HeaderSize;
    const std::size_t streamLen = Size - HeaderSize;
    if (h == 0) {
        Payload.assign(stream, stream + streamLen);
        return true;
    }
    if (!LzoLengthPlausible(streamLen, h)) return false;
    Payload.resize(h);
    if (LzoDecompressExact(stream, streamLen, Payload.data(), Payload.size())) return true;
    Payload.clear();
    return false;
}

bool LzoLengthPlausible(std::size_t StreamLen, std::uint32_t Length) {
    return Length <= MaxExpansion * StreamLen + ExpansionSlack;
}

bool LzoDecompressExact(const void* Stream, std::size_t StreamLen, void* Out, std::size_t OutLen) {
    LzoStartup();
    // The same blob may carry an LZO1F stream; it is tried only when the
    // stream is not a good LZO1B one.
    return DecompressExact(&lzo1b_decompress_safe, Stream, StreamLen, Out, OutLen) ||
           DecompressExact(&lzo1f_decompress_safe, Stream, StreamLen, Out, OutLen);
}

}  // namespace RegSync
