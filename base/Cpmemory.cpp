#include "base/Cpmemory.h"

#include <string.h>  // explicit_bzero
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <new>

#include "platform/Exception.h"
#include "platform/Sync.h"

// --- TLockedMemory -------------------------------------------------------------

TLockedMemory::TLockedMemory(std::size_t Size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    FSize = (Size + 15) / 16 * 16;
    if (FSize == 0) FSize = 16;
    FMapped = (FSize + page - 1) / page * page;
    void* p = ::mmap(nullptr, FMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) rtl::RaiseLastOSError(errno);
    FData = static_cast<std::uint8_t*>(p);
    ::madvise(p, FMapped, MADV_DONTDUMP);
    // Straight to the kernel: sanitizer run-times turn the library call
    // into a no-op that still reports success.
    FLocked = ::syscall(SYS_mlock, p, FMapped) == 0;
}

TLockedMemory::TLockedMemory(TLockedMemory&& Other) noexcept
    : FData(Other.FData), FSize(Other.FSize), FMapped(Other.FMapped), FLocked(Other.FLocked) {
    Other.FData = nullptr;
    Other.FSize = Other.FMapped = 0;
    Other.FLocked = false;
}

TLockedMemory& TLockedMemory::operator=(TLockedMemory&& Other) noexcept {
    if (this != &Other) {
        Release();
        FData = Other.FData;
        FSize = Other.FSize;
        FMapped = Other.FMapped;
        FLocked = Other.FLocked;
        Other.FData = nullptr;
        Other.FSize = Other.FMapped = 0;
        Other.FLocked = false;
    }
    return *this;
}

TLockedMemory::~TLockedMemory() { Release(); }

void TLockedMemory::Release() noexcept {
    if (!FData) return;
    explicit_bzero(FData, FMapped);
    if (FLocked) ::syscall(SYS_munlock, FData, FMapped);
    ::munmap(FData, FMapped);
    FData = nullptr;
}

// --- TAes128 -------------------------------------------------------------------

namespace {

constexpr std::uint8_t xtime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x >> 7) * 0x1B));
}

constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

struct SBoxes {
    std::uint8_t fwd[256];
    std::uint8_t inv[256];
};

// Derived from the field arithmetic rather than typed in: the inverse in
// GF(2^8) followed by the affine map.
constexpr SBoxes MakeSBoxes() {
    SBoxes t{};
    // Inverses by walking the powers of the generator 3.
    std::uint8_t log[256] = {};
    std::uint8_t exp[256] = {};
    std::uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        exp[i] = x;
        log[x] = static_cast<std::uint8_t>(i);
        x = gmul(x, 3);
    }
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t inv = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        const std::uint8_t s =
            static_cast<std::uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
        t.fwd[i] = s;
        t.inv[s] = static_cast<std::uint8_t>(i);
    }
    return t;
}

constexpr SBoxes kBox = MakeSBoxes();
static_assert(kBox.fwd[0x00] == 0x63 && kBox.fwd[0x53] == 0xED && kBox.inv[0x63] == 0x00);

void AddRoundKey(std::uint8_t* s, const std::uint8_t* k) {
    for (int i = 0; i < 16; ++i) s[i] ^= k[i];
}

void SubShift(std::uint8_t* s) {
    std::uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[r + 4 * c] = kBox.fwd[s[r + 4 * ((c + r) % 4)]];
    for (int i = 0; i < 16; ++i) s[i] = t[i];
    explicit_bzero(t, sizeof t);
}

void InvShiftSub(std::uint8_t* s) {
    std::uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[r + 4 * ((c + r) % 4)] = kBox.inv[s[r + 4 * c]];
    for (int i = 0; i < 16; ++i) s[i] = t[i];
    explicit_bzero(t, sizeof t);
}

void MixColumns(std::uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        std::uint8_t* a = s + 4 * c;
        const std::uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<std::uint8_t>(gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3);
        a[1] = static_cast<std::uint8_t>(a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3);
        a[2] = static_cast<std::uint8_t>(a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3));
        a[3] = static_cast<std::uint8_t>(gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2));
    }
}

void InvMixColumns(std::uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        std::uint8_t* a = s + 4 * c;
        const std::uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<std::uint8_t>(gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9));
        a[1] = static_cast<std::uint8_t>(gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13));
        a[2] = static_cast<std::uint8_t>(gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11));
        a[3] = static_cast<std::uint8_t>(gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14));
    }
}

}  // namespace

TAes128::TAes128(const std::uint8_t Key[16]) noexcept {
    static constexpr std::uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    for (int i = 0; i < 16; ++i) FRoundKeys[i] = Key[i];
    for (int i = 4; i < 44; ++i) {
        std::uint8_t t[4] = {FRoundKeys[4 * (i - 1)], FRoundKeys[4 * (i - 1) + 1], FRoundKeys[4 * (i - 1) + 2],
                             FRoundKeys[4 * (i - 1) + 3]};
        if (i % 4 == 0) {
            const std::uint8_t first = t[0];
            t[0] = static_cast<std::uint8_t>(kBox.fwd[t[1]] ^ rcon[i / 4 - 1]);
            t[1] = kBox.fwd[t[2]];
            t[2] = kBox.fwd[t[3]];
            t[3] = kBox.fwd[first];
        }
        for (int k = 0; k < 4; ++k) FRoundKeys[4 * i + k] = FRoundKeys[4 * (i - 4) + k] ^ t[k];
        explicit_bzero(t, sizeof t);
    }
}

TAes128::~TAes128() { explicit_bzero(FRoundKeys, sizeof FRoundKeys); }

void TAes128::EncryptBlock(std::uint8_t Block[16]) const noexcept {
    AddRoundKey(Block, FRoundKeys);
    for (int round = 1; round < 10; ++round) {
        SubShift(Block);
        MixColumns(Block);
        AddRoundKey(Block, FRoundKeys + 16 * round);
    }
    SubShift(Block);
    AddRoundKey(Block, FRoundKeys + 160);
}

void TAes128::DecryptBlock(std::uint8_t Block[16]) const noexcept {
    AddRoundKey(Block, FRoundKeys + 160);
    for (int round = 9; round >= 1; --round) {
        InvShiftSub(Block);
        AddRoundKey(Block, FRoundKeys + 16 * round);
        InvMixColumns(Block);
    }
    InvShiftSub(Block);
    AddRoundKey(Block, FRoundKeys);
}

// --- TCryptProtectMemory ------------------------------------------------------

namespace {

// The process's key schedule and chaining start, in locked memory.
struct ProcessKey {
    TAes128 Cipher;
    std::uint8_t Iv[16];
    explicit ProcessKey(const std::uint8_t* key) : Cipher(key) {}
};

class KeyHolder {
public:
    KeyHolder() {
        try {
            FMemory = new TLockedMemory(sizeof(ProcessKey) + 32);
            std::uint8_t* scratch = FMemory->Data() + sizeof(ProcessKey);  // key material, wiped below
            rtl::RandomBytes(scratch, 32);
            FKey = new (FMemory->Data()) ProcessKey(scratch);
            for (int i = 0; i < 16; ++i) FKey->Iv[i] = scratch[16 + i];
            explicit_bzero(scratch, 32);
        } catch (const std::exception&) {
            FKey = nullptr;
        }
    }
    // Lives to the end of the process: protected blocks may be turned back
    // by static destructors of their owners.
    const ProcessKey* Key() const noexcept { return FKey; }

private:
    TLockedMemory* FMemory = nullptr;
    ProcessKey* FKey = nullptr;
};

const ProcessKey* TheKey() {
    static KeyHolder* holder = new KeyHolder();
    return holder->Key();
}

bool Usable(void* buffer, std::uint32_t size, std::uint32_t flags) {
    return buffer && size % TCryptProtectMemory::BlockSize == 0 && flags == TCryptProtectMemory::SameProcess;
}

}  // namespace

// Cipher-block chaining: equal blocks of one secret encipher differently.
bool TCryptProtectMemory::Protect(void* Buffer, std::uint32_t Size, std::uint32_t Flags) {
    if (!Usable(Buffer, Size, Flags)) return false;
    const ProcessKey* key = TheKey();
    if (!key) return false;
    auto* p = static_cast<std::uint8_t*>(Buffer);
    const std::uint8_t* prev = key->Iv;
    for (std::uint32_t off = 0; off < Size; off += BlockSize) {
        std::uint8_t* block = p + off;
        for (int i = 0; i < 16; ++i) block[i] ^= prev[i];
        key->Cipher.EncryptBlock(block);
        prev = block;
    }
    return true;
}

bool TCryptProtectMemory::Unprotect(void* Buffer, std::uint32_t Size, std::uint32_t Flags) {
    if (!Usable(Buffer, Size, Flags)) return false;
    const ProcessKey* key = TheKey();
    if (!key) return false;
    auto* p = static_cast<std::uint8_t*>(Buffer);
    // Back to front, so that each block's predecessor is still enciphered.
    for (std::uint32_t off = Size; off > 0; off -= BlockSize) {
        std::uint8_t* block = p + off - BlockSize;
        key->Cipher.DecryptBlock(block);
        const std::uint8_t* prev = off == BlockSize ? key->Iv : block - BlockSize;
        for (int i = 0; i < 16; ++i) block[i] ^= prev[i];
    }
    return true;
}
