/*
 * Carries out the client side of an SRP login on its own SHA-256 and 1024-bit modular arithmetic.
 * Byte images are unpacked into word arrays, calculated with, and packed again before they are
 * stored, sent or hashed. srp_client_start has to run first, because it leaves the secret and the
 * public value in the caller's context. srp_client_proof derives the shared secret and the client
 * proof from them, and srp_client_verify_server hashes those results to check the answer. One
 * login must keep the same context throughout, and a 0 from one of these calls ends it.
 */
#include "base/srp.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

// ---- SHA-256 ---------------------------------------------------------------

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie in 1-31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
// Compress uses 2 to 25.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Compress(std::uint32_t h[8], const std::uint8_t block[64]) {
    std::uint32_t w[64];
    // SHA-256 reads the block big-endian: the bytes 61 62 63 80 become the word 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
    // A new word needs those 2, 7, 15 and 16 places back, so the loop must run upward.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 =
            k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 =
            (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Shifting from k down to a reads each variable before it is overwritten; e takes the old
        // d, and a comes last, once b has its old value.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

}  // namespace

// Also needed before a context is reused after sha256_final, which leaves the padding counted in
// length and the state changed.
void sha256_init(sha256_ctx& ctx) {
    static constexpr std::uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(ctx.h, kInit, sizeof kInit);
    std::memset(ctx.block, 0, sizeof ctx.block);
    ctx.length = 0;
}

// length % 64 is the fill position in the block, so no separate index is kept. With 60 bytes
// already fed, 10 more complete the block at the fourth and leave 6 in the next.
void sha256_update(sha256_ctx& ctx, const void* data, std::size_t length) {
    auto p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        ctx.block[ctx.length % 64] = p[i];
        ++ctx.length;
        if (ctx.length % 64 == 0) Compress(ctx.h, ctx.block);
    }
}

void sha256_final(sha256_ctx& ctx, std::uint8_t digest[32]) {
    // Taken before the padding goes through sha256_update, which counts those bytes into length as
    // well.
    const std::uint64_t bits = ctx.length * 8;
    const std::uint8_t pad = 0x80;
    sha256_update(ctx, &pad, 1);
    // Zeros up to position 56 leave 8 bytes for the length. A 3-byte message gets 0x80 and 52
    // zeros; one of 60 bytes runs on into a second block.
    const std::uint8_t zero = 0;
    while (ctx.length % 64 != 56) sha256_update(ctx, &zero, 1);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // These 8 bytes complete the block, so the last Compress runs inside this call and h is ready
    // to be read out.
    sha256_update(ctx, len, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(ctx.h[i] >> (24 - 8 * j));
}

// ---- 1024-bit arithmetic -----------------------------------------------------

namespace {

constexpr int kWords = 32;
// Least significant word first inside this file; images are converted at
// the edges.
using Num = std::array<std::uint32_t, kWords>;
using Wide = std::array<std::uint32_t, 2 * kWords>;

// The prime of the 1024-bit group, most significant word first.
constexpr std::uint32_t kPrimeWords[kWords] = {
    0xEEAF0AB9, 0xADB38DD6, 0x9C33F80A, 0xFA8FC5E8, 0x60726187, 0x75FF3C0B, 0x9EA2314C, 0x9C256576,
    0xD674DF74, 0x96EA81D3, 0x383B4813, 0xD692C6E0, 0xE0D5D8E2, 0x50B98BE4, 0x8E495C1D, 0x6089DAD1,
    0x5DC7D7B4, 0x6154D6B6, 0xCE8EF4AD, 0x69B15D49, 0x82559B29, 0x7BCF1885, 0xC529F566, 0x660E57EC,
    0x68EDBC3C, 0x05726CC0, 0x2FD4CBF4, 0x976EAA9A, 0xFD5138FE, 0x8376435B, 0x9FC61D2F, 0xC0EB06E3,
};

constexpr Num MakePrime() {
    Num n{};
    for (int i = 0; i < kWords; ++i) n[kWords - 1 - i] = kPrimeWords[i];
    return n;
}
constexpr Num kN = MakePrime();
static_assert(kN[kWords - 1] & 0x80000000u, "the reduction needs the top bit of N set");

// Image word 0 is the most significant, so it lands in n[31]. The value may be N or more; nothing
// is reduced here.
Num FromImage(const std::uint8_t img[128]) {
    Num n;
    for (int i = 0; i < kWords; ++i) {
        const std::uint8_t* p = img + 4 * i;
        n[kWords - 1 - i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    return n;
}

void ToImage(const Num& n, std::uint8_t img[128]) {
    for (int i = 0; i < kWords; ++i) {
        const std::uint32_t w = n[kWords - 1 - i];
        for (int j = 0; j < 4; ++j) img[4 * i + j] = static_cast<std::uint8_t>(w >> (8 * j));
    }
}

// Tests for plain 0, so a multiple of N must be reduced first to be seen as zero.
bool IsZero(const Num& n) {
    std::uint32_t acc = 0;
    for (std::uint32_t w : n) acc |= w;
    return acc == 0;
}

Wide Multiply(const Num& a, const Num& b) {
    Wide r{};
    for (int i = 0; i < kWords; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < kWords; ++j) {
            // Cannot overflow: (2^32-1)^2 plus two more values of up to 2^32-1 is at most 2^64-1.
            const std::uint64_t t = std::uint64_t{a[i]} * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        // No earlier row has reached this word, so the carry is stored rather than added.
        r[i + kWords] = static_cast<std::uint32_t>(carry);
    }
    return r;
}

// Long division by N (its top bit is set, so no normalising shift): a
// trial quotient word from the leading words, corrected against the next
// word of N, and N added back when it still overshoots.
Num Reduce(const Wide& x) {
    // One word more than the product, since the first step, j = 32, reads u[64] as its leading
    // word.
    std::uint32_t u[2 * kWords + 1];
    std::memcpy(u, x.data(), sizeof(std::uint32_t) * 2 * kWords);
    u[2 * kWords] = 0;
    constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
    const std::uint64_t top = kN[kWords - 1];
    const std::uint64_t next = kN[kWords - 2];
    for (int j = kWords; j >= 0; --j) {
        const std::uint64_t num = (std::uint64_t{u[j + kWords]} << 32) | u[j + kWords - 1];
        std::uint64_t qhat = num / top;
        std::uint64_t rhat = num % top;
        // Lowers the trial quotient while it is too big for the next word. Once rhat reaches 2^32
        // the test cannot lower it further and rhat << 32 would lose bits, hence the break.
        while (qhat >= kBase || qhat * next > ((rhat << 32) | u[j + kWords - 2])) {
            --qhat;
            rhat += top;
            if (rhat >= kBase) break;
        }
        // u[j .. j+n] -= qhat * N
        std::int64_t borrow = 0;
        std::uint64_t carry = 0;
        for (int i = 0; i < kWords; ++i) {
            const std::uint64_t p = qhat * kN[i] + carry;
            carry = p >> 32;
            const std::int64_t t = std::int64_t{u[i + j]} - static_cast<std::uint32_t>(p) + borrow;
            u[i + j] = static_cast<std::uint32_t>(t);
            // borrow is 0 or -1: the shift of a negative t carries -1 into the next word.
            borrow = t >> 32;
        }
        const std::int64_t t =
            std::int64_t{u[j + kWords]} - static_cast<std::int64_t>(carry) + borrow;
        u[j + kWords] = static_cast<std::uint32_t>(t);
        // A negative top word means qhat was one too high; adding N once puts it right, and the
        // carry out cancels the borrow.
        if (t < 0) {
            std::uint64_t c = 0;
            for (int i = 0; i < kWords; ++i) {
                const std::uint64_t s = std::uint64_t{u[i + j]} + kN[i] + c;
                u[i + j] = static_cast<std::uint32_t>(s);
                c = s >> 32;
            }
            u[j + kWords] += static_cast<std::uint32_t>(c);
        }
    }
    Num r;
    std::memcpy(r.data(), u, sizeof(std::uint32_t) * kWords);
    return r;
}

Num ModMul(const Num& a, const Num& b) { return Reduce(Multiply(a, b)); }

// Multiplying by 1 serves to reduce modulo N: N itself becomes 0 and N + 5 becomes 5.
Num Widen(const Num& a) {
    Num one{};
    one[0] = 1;
    return ModMul(a, one);
}

// Square and multiply from the least significant bit up, after skipping
// the exponent's leading zero words.
Num ModExp(const Num& base, const Num& exp) {
    // 1 is also the answer for an exponent of 0, where top ends at -1 and the loop is skipped. For
    // exponent 5, binary 101, the factors taken in are base^1 and base^4.
    Num result{};
    result[0] = 1;
    Num b = Widen(base);
    int top = kWords - 1;
    while (top >= 0 && exp[top] == 0) --top;
    for (int i = 0; i <= top; ++i) {
        for (int bit = 0; bit < 32; ++bit) {
            if ((exp[i] >> bit) & 1) result = ModMul(result, b);
            b = ModMul(b, b);
        }
    }
    return result;
}

// The digest fills the last 32 bytes of a zero image, so it occupies words 0-7 and ModExp skips
// the rest; digest[0] to digest[3] form word 7.
Num FromDigest(const std::uint8_t digest[32]) {
    std::uint8_t img[128] = {};
    std::memcpy(img + 96, digest, 32);
    return FromImage(img);
}

// a - b, returning the borrow.
std::uint32_t Subtract(Num& a, const Num& b) {
    // Works in place; when the result would be negative, a is left holding the difference plus
    // 2^1024.
    std::int64_t borrow = 0;
    for (int i = 0; i < kWords; ++i) {
        const std::int64_t t = std::int64_t{a[i]} - b[i] + borrow;
        a[i] = static_cast<std::uint32_t>(t);
        borrow = t >> 32;
    }
    return borrow != 0;
}

// Drops the carry out of the top word, which is what cancels the extra 2^1024 left by a Subtract
// that borrowed.
void Add(Num& a, const Num& b) {
    std::uint64_t c = 0;
    for (int i = 0; i < kWords; ++i) {
        const std::uint64_t s = std::uint64_t{a[i]} + b[i] + c;
        a[i] = static_cast<std::uint32_t>(s);
        c = s >> 32;
    }
}

// The volatile pointer keeps the compiler from dropping stores to memory that is not read again.
void Wipe(void* p, std::size_t n) {
    volatile auto* v = static_cast<volatile std::uint8_t*>(p);
    while (n-- > 0) *v++ = 0;
}

constexpr std::array<std::uint8_t, 128> MakePrimeImage() {
    std::array<std::uint8_t, 128> img{};
    for (int i = 0; i < kWords; ++i)
        for (int j = 0; j < 4; ++j)
            img[4 * i + j] = static_cast<std::uint8_t>(kPrimeWords[i] >> (8 * j));
    return img;
}

}  // namespace

constinit const std::array<std::uint8_t, 128> srp_N = MakePrimeImage();

// Both inputs are unpacked before out is written, so out may be the same buffer as a or b.
void srp_mod_mul(const std::uint8_t a[128], const std::uint8_t b[128], std::uint8_t out[128]) {
    ToImage(ModMul(FromImage(a), FromImage(b)), out);
}

void srp_mod_exp(const std::uint8_t base[128], const std::uint8_t exp[128], std::uint8_t out[128]) {
    ToImage(ModExp(FromImage(base), FromImage(exp)), out);
}

// ---- The login -------------------------------------------------------------

int srp_random_bytes(void* buffer, std::size_t length) {
    auto p = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop moves on by what came; a call
        // interrupted by a signal is repeated.
        const ssize_t n = getrandom(p, length, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return 1;
}

int srp_client_start(srp_client_ctx& ctx, std::uint32_t user, std::uint8_t userOut[4],
                     std::uint8_t AOut[128]) {
    for (int i = 0; i < 4; ++i) userOut[i] = static_cast<std::uint8_t>(user >> (8 * i));
    if (!srp_random_bytes(ctx.a, sizeof ctx.a)) return 0;
    Num g{};
    g[0] = 2;
    ToImage(ModExp(g, FromImage(ctx.a)), ctx.A);
    std::memcpy(AOut, ctx.A, sizeof ctx.A);
    return 1;
}

// Needs the A and a that srp_client_start left in ctx. The bytes of B as received go into the
// hashes, while the arithmetic uses the value reduced modulo N.
int srp_client_proof(srp_client_ctx& ctx, std::uint32_t user, const char* password,
                     const std::uint8_t salt[4], const std::uint8_t B[128]) {
    std::memcpy(ctx.salt, salt, 4);
    std::uint8_t b[128];
    std::memcpy(b, B, sizeof b);
    const Num bn = FromImage(b);
    if (IsZero(bn)) return 0;
    // B = N, 2N, ... would force S = 0 just as B = 0 does.
    const Num bModN = Widen(bn);
    if (IsZero(bModN)) return 0;

    std::uint8_t digest[32];
    sha256_ctx h;
    sha256_init(h);
    sha256_update(h, ctx.salt, 4);
    std::uint8_t userBytes[4];
    for (int i = 0; i < 4; ++i) userBytes[i] = static_cast<std::uint8_t>(user >> (8 * i));
    sha256_update(h, userBytes, 4);
    // A null password hashes like an empty one.
    if (password != nullptr) sha256_update(h, password, std::strlen(password));
    sha256_final(h, digest);
    Num x = FromDigest(digest);

    sha256_init(h);
    sha256_update(h, ctx.A, 128);
    sha256_update(h, b, 128);
    sha256_final(h, digest);
    const Num u = FromDigest(digest);
    // With u = 0 the exponent a + u * x would lose its password part.
    if (IsZero(u)) {
        Wipe(&x, sizeof x);
        return 0;
    }

    Num g{};
    g[0] = 2;
    Num three{};
    three[0] = 3;
    const Num kt = ModMul(three, ModExp(g, x));
    Num v = bModN;
    // Both operands are below N, so adding N once brings a negative difference back into range: B
    // = 5 and kt = 7 give N - 2.
    if (Subtract(v, kt)) Add(v, kN);

    // Gives v^(a + u * x) as v^a times (v^u)^x, so the sum in the exponent need not be formed.
    const Num S = ModMul(ModExp(v, FromImage(ctx.a)), ModExp(ModExp(v, u), x));
    ToImage(S, ctx.S);
    Wipe(&x, sizeof x);
    Wipe(&v, sizeof v);

    sha256_init(h);
    sha256_update(h, ctx.A, 128);
    sha256_update(h, b, 128);
    sha256_update(h, ctx.S, 128);
    sha256_final(h, ctx.M1);
    return 1;
}

void srp_client_get_proof(const srp_client_ctx& ctx, std::uint8_t out[32]) {
    std::memcpy(out, ctx.M1, sizeof ctx.M1);
}

// Needs the M1 and S of a srp_client_proof that returned 1.
int srp_client_verify_server(const srp_client_ctx& ctx, const std::uint8_t proof[32]) {
    std::uint8_t expected[32];
    sha256_ctx h;
    sha256_init(h);
    sha256_update(h, ctx.A, 128);
    sha256_update(h, ctx.M1, 32);
    sha256_update(h, ctx.S, 128);
    sha256_final(h, expected);
    // Constant time: the position of a first difference must not show.
    std::uint8_t diff = 0;
    for (int i = 0; i < 32; ++i) diff |= static_cast<std::uint8_t>(expected[i] ^ proof[i]);
    return diff == 0 ? 1 : 0;
}
