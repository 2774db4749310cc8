#include <gtest/gtest.h>
// The group table of the library serves to check our copy of the prime;
// its interface is marked deprecated, which is no concern for a test.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/sha.h>
#include <openssl/srp.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/srp.h"

// OpenSSL is the oracle here: the same numbers, digests and a server side
// computed by code no one on this project wrote.

namespace {

using Image = std::array<std::uint8_t, 128>;
using Digest = std::array<std::uint8_t, 32>;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The 1024-bit group's prime as RFC 5054 prints it.
const char* const kRfc5054Prime =
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3"
    "383B4813D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
    "82559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
    "9FC61D2FC0EB06E3";

// Image: 32 words most significant first, each little-endian.
Bn ToBn(const Image& img) {
    std::uint8_t be[128];
    for (int w = 0; w < 32; ++w)
        for (int j = 0; j < 4; ++j) be[4 * w + j] = img[4 * w + 3 - j];
    return Bn(BN_bin2bn(be, 128, nullptr));
}

Image ToImage(const BIGNUM* n) {
    std::uint8_t be[128];
    EXPECT_EQ(BN_bn2binpad(n, be, 128), 128);
    Image img;
    for (int w = 0; w < 32; ++w)
        for (int j = 0; j < 4; ++j) img[4 * w + j] = be[4 * w + 3 - j];
    return img;
}

Bn Hex(const char* hex) {
    BIGNUM* b = nullptr;
    EXPECT_GT(BN_hex2bn(&b, hex), 0);
    return Bn(b);
}

std::string ToHex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

Digest Sha(const std::vector<std::uint8_t>& data) {
    Digest d;
    SHA256(data.data(), data.size(), d.data());
    return d;
}

template <class... Parts>
std::vector<std::uint8_t> Concat(const Parts&... parts) {
    std::vector<std::uint8_t> v;
    (v.insert(v.end(), std::begin(parts), std::end(parts)), ...);
    return v;
}

// A digest as a number: its bytes end a zeroed image.
Bn DigestNumber(const Digest& d) {
    Image img{};
    std::memcpy(img.data() + 96, d.data(), 32);
    return ToBn(img);
}

Image RandomImage(std::mt19937& rng) {
    Image img;
    for (auto& b : img) b = static_cast<std::uint8_t>(rng());
    return img;
}

// The recorder's side, on OpenSSL.
struct Server {
    std::uint32_t User;
    std::array<std::uint8_t, 4> Salt;
    std::string Password;
    Image b;

    Image B, S;

    Bn X() const {
        const std::uint8_t user[4] = {
            static_cast<std::uint8_t>(User), static_cast<std::uint8_t>(User >> 8),
            static_cast<std::uint8_t>(User >> 16), static_cast<std::uint8_t>(User >> 24)};
        return DigestNumber(Sha(Concat(Salt, user, Password)));
    }

    // B = k v + g^b with v = g^x.
    void Challenge() {
        std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
        Bn n = Hex(kRfc5054Prime), g(BN_new()), k(BN_new()), v(BN_new()), gb(BN_new()), r(BN_new());
        BN_set_word(g.get(), 2);
        BN_set_word(k.get(), 3);
        BN_mod_exp(v.get(), g.get(), X().get(), n.get(), ctx.get());
        BN_mod_exp(gb.get(), g.get(), ToBn(b).get(), n.get(), ctx.get());
        BN_mod_mul(r.get(), k.get(), v.get(), n.get(), ctx.get());
        BN_mod_add(r.get(), r.get(), gb.get(), n.get(), ctx.get());
        B = ToImage(r.get());
    }

    // S = (A v^u)^b; true when M1 is SHA-256(A | B | S).
    bool Accept(const Image& A, const Digest& M1) {
        std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
        Bn n = Hex(kRfc5054Prime), g(BN_new()), v(BN_new()), t(BN_new());
        BN_set_word(g.get(), 2);
        BN_mod_exp(v.get(), g.get(), X().get(), n.get(), ctx.get());
        Bn u = DigestNumber(Sha(Concat(A, B)));
        BN_mod_exp(t.get(), v.get(), u.get(), n.get(), ctx.get());
        BN_mod_mul(t.get(), ToBn(A).get(), t.get(), n.get(), ctx.get());
        BN_mod_exp(t.get(), t.get(), ToBn(b).get(), n.get(), ctx.get());
        S = ToImage(t.get());
        return Sha(Concat(A, B, S)) == M1;
    }

    Digest Proof(const Image& A, const Digest& M1) const { return Sha(Concat(A, M1, S)); }
};

// A client context with a chosen secret, A computed by the oracle.
srp_client_ctx ClientWithSecret(const Image& a) {
    srp_client_ctx ctx{};
    std::memcpy(ctx.a, a.data(), 128);
    std::unique_ptr<BN_CTX, CtxFree> bn(BN_CTX_new());
    Bn n = Hex(kRfc5054Prime), g(BN_new()), A(BN_new());
    BN_set_word(g.get(), 2);
    BN_mod_exp(A.get(), g.get(), ToBn(a).get(), n.get(), bn.get());
    const Image img = ToImage(A.get());
    std::memcpy(ctx.A, img.data(), 128);
    return ctx;
}

Image Ascending() {
    Image a;
    for (int i = 0; i < 128; ++i) a[i] = static_cast<std::uint8_t>(i + 1);
    return a;
}
Image Descending() {
    Image b;
    for (int i = 0; i < 128; ++i) b[i] = static_cast<std::uint8_t>(0x80 - i);
    return b;
}

TEST(Sha256, MatchesKnownDigestsAndTheOracle) {
    const struct {
        std::string Text;
        const char* Hex;
    } known[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& k : known) {
        sha256_ctx h;
        sha256_init(h);
        sha256_update(h, k.Text.data(), k.Text.size());
        std::uint8_t d[32];
        sha256_final(h, d);
        EXPECT_EQ(ToHex(d, 32), k.Hex) << k.Text;
    }
    // Lengths around the block and padding boundaries, fed in uneven pieces.
    std::mt19937 rng(7);
    for (std::size_t len : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::vector<std::uint8_t> data(len);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        sha256_ctx h;
        sha256_init(h);
        for (std::size_t pos = 0; pos < len;) {
            const std::size_t piece = std::min<std::size_t>(len - pos, rng() % 70);
            sha256_update(h, data.data() + pos, piece);
            pos += piece;
        }
        std::uint8_t d[32];
        sha256_final(h, d);
        const Digest expected = Sha(data);
        EXPECT_EQ(0, std::memcmp(d, expected.data(), 32)) << len;
    }
}

TEST(SrpArithmetic, ImageLayoutAndPrime) {
    Bn two(BN_new());
    BN_set_word(two.get(), 2);
    Image expected{};
    expected[124] = 2;
    EXPECT_EQ(ToImage(two.get()), expected);
    Bn big(BN_new());
    BN_lshift(big.get(), BN_value_one(), 32);
    Image expected32{};
    expected32[120] = 1;
    EXPECT_EQ(ToImage(big.get()), expected32);

    Image n;
    std::memcpy(n.data(), srp_N.data(), 128);
    EXPECT_EQ(BN_cmp(ToBn(n).get(), Hex(kRfc5054Prime).get()), 0);
    const SRP_gN* group = SRP_get_default_gN("1024");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(BN_cmp(group->N, Hex(kRfc5054Prime).get()), 0);
    EXPECT_TRUE(BN_is_word(group->g, 2));
}

TEST(SrpArithmetic, ModularProductsAndPowersMatchTheOracle) {
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    const Bn n = Hex(kRfc5054Prime);
    std::mt19937 rng(1234);
    Image nMinus1;
    {
        Bn t(BN_dup(n.get()));
        BN_sub_word(t.get(), 1);
        nMinus1 = ToImage(t.get());
    }
    Image allOnes;
    allOnes.fill(0xFF);
    Image zero{};
    Image one{};
    one[124] = 1;
    // Random values, values at and around N, the largest image and zero;
    // exponents small and large.
    std::vector<Image> values = {nMinus1, allOnes, zero, one};
    Image nImg;
    std::memcpy(nImg.data(), srp_N.data(), 128);
    values.push_back(nImg);
    for (int i = 0; i < 12; ++i) values.push_back(RandomImage(rng));
    Image shortExp{};
    shortExp[127] = 0x80;  // a word of its own, the rest zero

    // Q (N - 1) = (Q - 1) N + (N - Q): the quotient words are Q's, so words
    // of all ones drive the long division's trial quotient past one word.
    std::vector<std::pair<Image, Image>> pairs = {{allOnes, nMinus1}};
    for (int pattern = 0; pattern < 4; ++pattern) {
        Image q = RandomImage(rng);
        for (int w = 0; w < 32; ++w)
            if ((w + pattern) % 3 != 0) std::memset(q.data() + 4 * w, 0xFF, 4);
        pairs.push_back({q, nMinus1});
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        pairs.push_back({values[i], values[(i * 7 + 3) % values.size()]});

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Image& a = pairs[i].first;
        const Image& b = pairs[i].second;
        Image got;
        srp_mod_mul(a.data(), b.data(), got.data());
        Bn r(BN_new());
        BN_mod_mul(r.get(), ToBn(a).get(), ToBn(b).get(), n.get(), ctx.get());
        EXPECT_EQ(got, ToImage(r.get())) << "product " << i;

        for (const Image* e :
             {&b, static_cast<const Image*>(&shortExp), static_cast<const Image*>(&zero)}) {
            srp_mod_exp(a.data(), e->data(), got.data());
            BN_mod_exp(r.get(), ToBn(a).get(), ToBn(*e).get(), n.get(), ctx.get());
            EXPECT_EQ(got, ToImage(r.get())) << "power " << i;
        }
    }
}

TEST(SrpClient, StartDrawsSecretAndComputesPublicValue) {
    srp_client_ctx ctx{};
    std::uint8_t user[4];
    std::uint8_t A[128];
    ASSERT_EQ(srp_client_start(ctx, 0x01020304u, user, A), 1);
    EXPECT_EQ(user[0], 0x04);
    EXPECT_EQ(user[3], 0x01);
    EXPECT_EQ(0, std::memcmp(A, ctx.A, 128));
    Image a;
    std::memcpy(a.data(), ctx.a, 128);
    EXPECT_NE(a, Image{});
    const srp_client_ctx oracle = ClientWithSecret(a);
    EXPECT_EQ(0, std::memcmp(oracle.A, A, 128));

    srp_client_ctx other{};
    ASSERT_EQ(srp_client_start(other, 1, user, A), 1);
    EXPECT_NE(0, std::memcmp(other.a, ctx.a, 128));
}

TEST(SrpClient, KnownVector) {
    Server server{7, {0x0a, 0x0b, 0x0c, 0x0d}, "secret", Descending(), {}, {}};
    server.Challenge();
    srp_client_ctx ctx = ClientWithSecret(Ascending());
    ASSERT_EQ(srp_client_proof(ctx, 7, "secret", server.Salt.data(), server.B.data()), 1);
    Digest m1;
    srp_client_get_proof(ctx, m1.data());
    EXPECT_EQ(ToHex(m1.data(), 32),
              "d0593d3fa99b9304e7ffec81a5783d2e0c9ed499536370140a8b7f5b37e3d94b");
    ASSERT_TRUE(server.Accept(Image(std::to_array(ctx.A)), m1));
    const Digest proof = server.Proof(std::to_array(ctx.A), m1);
    EXPECT_EQ(ToHex(proof.data(), 32),
              "c5ec406104f4ba50db2a6d7eba43abc11831db82d1cd3dfe2f7d3f07259bb7f3");
    EXPECT_EQ(srp_client_verify_server(ctx, proof.data()), 1);
    EXPECT_EQ(0, std::memcmp(ctx.S, server.S.data(), 128));
    EXPECT_EQ(0, std::memcmp(ctx.salt, server.Salt.data(), 4));
}

TEST(SrpClient, AgreesWithOracleServerOnRandomLogins) {
    std::mt19937 rng(99);
    for (const char* password :
         {"", "p", "пароль", "a much longer password than any block of the hash is"}) {
        Server server{static_cast<std::uint32_t>(rng()),
                      {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                       static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())},
                      password,
                      RandomImage(rng),
                      {},
                      {}};
        server.Challenge();
        srp_client_ctx ctx{};
        std::uint8_t user[4];
        std::uint8_t A[128];
        ASSERT_EQ(srp_client_start(ctx, server.User, user, A), 1);
        ASSERT_EQ(srp_client_proof(ctx, server.User, password, server.Salt.data(), server.B.data()),
                  1);
        Digest m1;
        srp_client_get_proof(ctx, m1.data());
        EXPECT_TRUE(server.Accept(std::to_array(A), m1)) << password;
        const Digest proof = server.Proof(std::to_array(A), m1);
        EXPECT_EQ(srp_client_verify_server(ctx, proof.data()), 1) << password;
    }
}

TEST(SrpClient, OneWrongPasswordByteBreaksBothProofs) {
    Server server{7, {0x0a, 0x0b, 0x0c, 0x0d}, "secret", Descending(), {}, {}};
    server.Challenge();
    srp_client_ctx ctx = ClientWithSecret(Ascending());
    ASSERT_EQ(srp_client_proof(ctx, 7, "secreT", server.Salt.data(), server.B.data()), 1);
    Digest m1;
    srp_client_get_proof(ctx, m1.data());
    EXPECT_FALSE(server.Accept(std::to_array(ctx.A), m1));
    // What the recorder sends back from its own S does not pass the client.
    const Digest proof = server.Proof(std::to_array(ctx.A), m1);
    EXPECT_EQ(srp_client_verify_server(ctx, proof.data()), 0);

    // And a right login with one flipped bit of the recorder's proof fails.
    srp_client_ctx good = ClientWithSecret(Ascending());
    ASSERT_EQ(srp_client_proof(good, 7, "secret", server.Salt.data(), server.B.data()), 1);
    srp_client_get_proof(good, m1.data());
    ASSERT_TRUE(server.Accept(std::to_array(good.A), m1));
    Digest right = server.Proof(std::to_array(good.A), m1);
    right[31] ^= 1;
    EXPECT_EQ(srp_client_verify_server(good, right.data()), 0);
}

TEST(SrpClient, RejectsBThatIsZeroModuloN) {
    const std::uint8_t salt[4] = {1, 2, 3, 4};
    Image nImg;
    std::memcpy(nImg.data(), srp_N.data(), 128);
    // N is the only non-zero multiple of N that fits 1024 bits.
    const Image cases[] = {Image{}, nImg};
    for (const Image& B : cases) {
        srp_client_ctx ctx = ClientWithSecret(Ascending());
        std::memset(ctx.S, 0xEE, sizeof ctx.S);
        std::memset(ctx.M1, 0xEE, sizeof ctx.M1);
        EXPECT_EQ(srp_client_proof(ctx, 7, "secret", salt, B.data()), 0);
        // Nothing computed: S and M1 keep what they held.
        EXPECT_EQ(ctx.S[0], 0xEE);
        EXPECT_EQ(ctx.M1[31], 0xEE);
    }
}

TEST(SrpClient, SameInputsSameResults) {
    Server server{42, {9, 8, 7, 6}, "x", Descending(), {}, {}};
    server.Challenge();
    srp_client_ctx first = ClientWithSecret(Ascending());
    srp_client_ctx second = ClientWithSecret(Ascending());
    ASSERT_EQ(srp_client_proof(first, 42, "x", server.Salt.data(), server.B.data()), 1);
    ASSERT_EQ(srp_client_proof(second, 42, "x", server.Salt.data(), server.B.data()), 1);
    ASSERT_EQ(srp_client_proof(second, 42, "x", server.Salt.data(), server.B.data()), 1);
    EXPECT_EQ(0, std::memcmp(first.S, second.S, 128));
    EXPECT_EQ(0, std::memcmp(first.M1, second.M1, 32));
}

}  // namespace
