#pragma once
// Client arithmetic of the recorder login: SRP-6 over SHA-256 in the
// 1024-bit group with g = 2 and k = 3. Numbers travel and are hashed as
// 128-byte images: 32 words of 32 bits, the most significant word first,
// each word little-endian (2 is 124 zero bytes, then 02 00 00 00).
// Nothing here allocates or throws.

#include <array>
#include <cstddef>
#include <cstdint>

struct sha256_ctx {
    std::uint32_t h[8];
    std::uint8_t block[64];
    std::uint64_t length;  // bytes fed so far
};

void sha256_init(sha256_ctx& ctx);
void sha256_update(sha256_ctx& ctx, const void* data, std::size_t length);
void sha256_final(sha256_ctx& ctx, std::uint8_t digest[32]);

// One per login, owned by the caller.
struct srp_client_ctx {
    std::uint8_t salt[4];
    std::uint8_t A[128];  // public value
    std::uint8_t a[128];  // secret
    std::uint8_t S[128];  // shared secret
    std::uint8_t M1[32];  // client proof
};

// The group's prime as an image.
extern const std::array<std::uint8_t, 128> srp_N;

// Modular arithmetic on images, modulo srp_N; inputs may be any 1024-bit
// value, results are reduced.
void srp_mod_mul(const std::uint8_t a[128], const std::uint8_t b[128], std::uint8_t out[128]);
void srp_mod_exp(const std::uint8_t base[128], const std::uint8_t exp[128], std::uint8_t out[128]);

// From the system's cryptographic random source; 0 when it fails.
int srp_random_bytes(void* buffer, std::size_t length);

// Draws the secret and computes A = g^a mod N; writes the user number
// (little-endian) and A for the first request. 0 when no random bytes
// can be drawn: the login must not go on.
int srp_client_start(srp_client_ctx& ctx, std::uint32_t user, std::uint8_t userOut[4],
                     std::uint8_t AOut[128]);
// Computes S and M1 from the recorder's salt and B. 0 when B is 0 modulo N
// or the scrambler u is 0: the login must stop.
int srp_client_proof(srp_client_ctx& ctx, std::uint32_t user, const char* password,
                     const std::uint8_t salt[4], const std::uint8_t B[128]);
void srp_client_get_proof(const srp_client_ctx& ctx, std::uint8_t out[32]);
// 1 when the recorder's proof is SHA-256(A | M1 | S); compared in constant time.
int srp_client_verify_server(const srp_client_ctx& ctx, const std::uint8_t proof[32]);
