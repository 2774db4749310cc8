/*
 * Plays the server's part of an SRP-6 login in two steps carried by one function code. Serve
 * checks the request and takes the lock, then Start answers the client's A with salt and B and
 * keeps a session, and Finish compares the client's proof with that session, opens the level and
 * returns a proof of its own. Accounts, the single session and the mask of open levels are shared
 * under one mutex. Changes to the masks are copied to the device's input registers by Publish,
 * which expects the lock to be held already.
 */
#include "tools/recorder-emulator/LoginFunctions.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace emulator {

namespace {

constexpr const char* GroupPrimeHex =
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3383B4813D692C6E0"
    "E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D4982559B297BCF1885C529F566660E57EC"
    "68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B9FC61D2FC0EB06E3";

// Function, a byte that must be 1, the step, four bytes of level, then 128 bytes of number or
// proof: 7 + 128 = 135.
constexpr std::size_t RequestSize = 1 + 134;  // function and data
// Both replies have nine data bytes before the long value, status first and the salt at 5 to 8: 9
// + 128 = 137 here and 9 + 32 = 41 for the proof.
constexpr std::size_t StartReplyData = 137;
constexpr std::size_t FinishReplyData = 41;

// Overwrites the number before freeing it, since exponents and shared values pass through this
// type.
struct BnFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtx = std::unique_ptr<BN_CTX, CtxFree>;

Bn NewBn() {
    Bn n(BN_new());
    if (!n) throw std::bad_alloc();
    return n;
}

void Check(int ok) {
    if (!ok) throw std::runtime_error("bignum arithmetic failed");
}

// Image word order <-> the big-endian bytes OpenSSL reads.
Bn FromImage(const std::uint8_t* image) {
    // Words keep their order and only the bytes inside each are turned round: image bytes 04 03 02
    // 01 become 01 02 03 04.
    std::uint8_t be[128];
    for (std::size_t w = 0; w < 32; ++w)
        for (std::size_t j = 0; j < 4; ++j) be[4 * w + j] = image[4 * w + 3 - j];
    Bn n(BN_bin2bn(be, sizeof be, nullptr));
    OPENSSL_cleanse(be, sizeof be);
    if (!n) throw std::bad_alloc();
    return n;
}

NumberImage ToImage(const BIGNUM* n) {
    std::uint8_t be[128];
    // Pads with leading zeros to 128 bytes and fails if the number is longer. Callers pass values
    // reduced modulo N, which fit.
    Check(BN_bn2binpad(n, be, sizeof be) == static_cast<int>(sizeof be));
    NumberImage image{};
    for (std::size_t w = 0; w < 32; ++w)
        for (std::size_t j = 0; j < 4; ++j) image[4 * w + j] = be[4 * w + 3 - j];
    OPENSSL_cleanse(be, sizeof be);
    return image;
}

using Digest = std::array<std::uint8_t, 32>;

// Hashes the parts in order as one message, with no separators or lengths between them. A failed
// step skips the later ones, and the context is freed before anything is thrown.
Digest Sha256(const std::vector<std::pair<const void*, std::size_t>>& parts) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) throw std::bad_alloc();
    Digest out{};
    unsigned length = 0;
    bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    for (const auto& [data, size] : parts) ok = ok && EVP_DigestUpdate(ctx, data, size) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &length) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok || length != out.size()) throw std::runtime_error("SHA-256 failed");
    return out;
}

// A digest as a number: its bytes end a zeroed image.
Bn FromDigest(const Digest& d) {
    // The 32 digest bytes fill image bytes 96 to 127, the eight least significant words, so each
    // group of four is read low byte first like any other number.
    NumberImage image{};
    std::memcpy(image.data() + 96, d.data(), d.size());
    return FromImage(image.data());
}

const BIGNUM* GroupPrime() {
    // Parsed on the first call and kept; the language makes this initialization happen once even
    // when threads race for it.
    static const Bn n = [] {
        BIGNUM* p = nullptr;
        Check(BN_hex2bn(&p, GroupPrimeHex) != 0);
        return Bn(p);
    }();
    return n.get();
}

std::uint32_t GetDWordLE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Level 1 gives 0x0001 and level 16 gives 0x8000. Zero marks a level out of range, which
// SetPassword relies on.
std::uint16_t MaskOf(std::uint32_t level) {
    return level >= 1 && level <= 16 ? static_cast<std::uint16_t>(1u << (level - 1)) : 0;
}

// A refusal has the full length of an accepted reply, with zeros where the salt, number or proof
// would be.
Bytes StatusReply(std::uint8_t status, std::size_t dataBytes) {
    Bytes reply(1 + dataBytes, 0);
    reply[0] = LoginFunction;
    reply[1] = status;
    return reply;
}

}  // namespace

LoginStore::LoginStore(Device& device, bool testMode) : FDevice(device), FTestMode(testMode) { Publish(); }

void LoginStore::SetPassword(std::uint32_t level, const std::string& password) {
    if (MaskOf(level) == 0) throw std::invalid_argument("access level outside 1 to 16");
    Account account;
    if (FTestMode) {
        // The level is part of the fixed salt, so two levels with the same password still get
        // different salts.
        account.Salt = {0x5A, 0x17, 0xC3, static_cast<std::uint8_t>(level)};
    } else if (RAND_bytes(account.Salt.data(), static_cast<int>(account.Salt.size())) != 1) {
        throw std::runtime_error("no random bytes for a salt");
    }
    // The level number, low byte first, stands where SRP has the user name: x = H(salt | level |
    // password).
    std::uint8_t user[4];
    for (int i = 0; i < 4; ++i) user[i] = static_cast<std::uint8_t>(level >> (8 * i));
    const Bn x = FromDigest(Sha256({{account.Salt.data(), 4}, {user, 4}, {password.data(), password.size()}}));
    BnCtx ctx(BN_CTX_new());
    if (!ctx) throw std::bad_alloc();
    Bn v = NewBn(), g = NewBn();
    Check(BN_set_word(g.get(), 2));
    // v = 2^x mod N. This slow step runs before the lock is taken, so it does not hold up requests
    // being served.
    Check(BN_mod_exp(v.get(), g.get(), x.get(), GroupPrime(), ctx.get()));
    account.Verifier = ToImage(v.get());

    std::lock_guard lock(FLock);
    FAccounts[level] = account;
    // A level that was open under its former password is closed by the new one.
    FOpen = static_cast<std::uint16_t>(FOpen & ~MaskOf(level));
    Publish();
}

void LoginStore::RemovePassword(std::uint32_t level) {
    std::lock_guard lock(FLock);
    FAccounts.erase(level);
    Publish();
}

void LoginStore::CloseAll() {
    std::lock_guard lock(FLock);
    FOpen = 0;
    Publish();
}

std::uint16_t LoginStore::ProtectedMask() const {
    std::lock_guard lock(FLock);
    std::uint16_t mask = 0;
    for (const auto& [level, account] : FAccounts) mask = static_cast<std::uint16_t>(mask | MaskOf(level));
    return mask;
}

std::uint16_t LoginStore::OpenMask() const {
    std::lock_guard lock(FLock);
    return FOpen;
}

void LoginStore::SpoilServerProof(bool spoil) {
    std::lock_guard lock(FLock);
    FSpoilProof = spoil;
}

// Called with the lock held.
void LoginStore::Publish() {
    // The mask is worked out here again because ProtectedMask takes the lock, and this mutex
    // cannot be locked twice by one thread.
    std::uint16_t protectedMask = 0;
    for (const auto& [level, account] : FAccounts)
        protectedMask = static_cast<std::uint16_t>(protectedMask | MaskOf(level));
    FDevice.SetInputRegister(75, protectedMask);
    FDevice.SetInputRegister(76, FOpen);
}

Bytes LoginStore::Serve(const Bytes& request) {
    // The exact size makes the fixed offsets below valid: the level at 3 to 6 and the value from 7
    // on.
    if (request.size() != RequestSize || request[0] != LoginFunction || request[1] != 1)
        throw ModbusException{IllegalDataValue};
    const std::uint32_t level = GetDWordLE(&request[3]);
    std::lock_guard lock(FLock);
    switch (request[2]) {
        case 0: return Start(level, &request[7]);
        // A proof is 32 bytes, so Finish reads only the first quarter of the 128-byte field.
        case 1: return Finish(level, &request[7]);
        default: throw ModbusException{IllegalDataValue};
    }
}

Bytes LoginStore::Start(std::uint32_t level, const std::uint8_t* Aimage) {
    // There is one session for the whole store, so any start, even one that is then refused, ends
    // a login under way.
    FSession.reset();
    const auto it = FAccounts.find(level);
    if (it == FAccounts.end()) return StatusReply(LoginLevelRefused, StartReplyData);
    const Account& account = it->second;

    const BIGNUM* N = GroupPrime();
    BnCtx ctx(BN_CTX_new());
    if (!ctx) throw std::bad_alloc();
    const Bn A = FromImage(Aimage);
    Bn t = NewBn();
    Check(BN_nnmod(t.get(), A.get(), N, ctx.get()));
    // If A is a multiple of N, S becomes zero whatever the password, and a matching proof would
    // say nothing about it.
    if (BN_is_zero(t.get())) return StatusReply(LoginBadValue, StartReplyData);

    // b: 256 secret bits; fixed in test mode.
    std::uint8_t bBytes[32];
    if (FTestMode) {
        for (std::size_t i = 0; i < sizeof bBytes; ++i) bBytes[i] = static_cast<std::uint8_t>(0xB0 + i);
    } else if (RAND_bytes(bBytes, sizeof bBytes) != 1) {
        return StatusReply(LoginBadValue, StartReplyData);
    }
    Bn b(BN_bin2bn(bBytes, sizeof bBytes, nullptr));
    OPENSSL_cleanse(bBytes, sizeof bBytes);
    if (!b) throw std::bad_alloc();

    // B = k v + g^b mod N
    const Bn v = FromImage(account.Verifier.data());
    Bn g = NewBn(), k = NewBn(), gb = NewBn(), kv = NewBn(), B = NewBn();
    Check(BN_set_word(g.get(), 2));
    Check(BN_set_word(k.get(), 3));
    Check(BN_mod_exp(gb.get(), g.get(), b.get(), N, ctx.get()));
    Check(BN_mod_mul(kv.get(), k.get(), v.get(), N, ctx.get()));
    // The sum is reduced modulo N, so B fits its 128-byte image.
    Check(BN_mod_add(B.get(), kv.get(), gb.get(), N, ctx.get()));

    Session session;
    session.Level = level;
    std::memcpy(session.A.data(), Aimage, 128);
    session.B = ToImage(B.get());

    // u = H(A | B); S = (A v^u)^b mod N
    const Bn u = FromDigest(Sha256({{session.A.data(), 128}, {session.B.data(), 128}}));
    // With u at zero the verifier would drop out of S, and the password with it.
    if (BN_is_zero(u.get())) return StatusReply(LoginBadValue, StartReplyData);
    Bn vu = NewBn(), base = NewBn(), S = NewBn();
    // The client reaches the same S as (B - k g^x)^(a + u x), which needs x and therefore the
    // password.
    Check(BN_mod_exp(vu.get(), v.get(), u.get(), N, ctx.get()));
    Check(BN_mod_mul(base.get(), A.get(), vu.get(), N, ctx.get()));
    Check(BN_mod_exp(S.get(), base.get(), b.get(), N, ctx.get()));
    session.S = ToImage(S.get());
    // Stored only once everything has succeeded, so each earlier return leaves no session behind.
    FSession = session;

    Bytes reply = StatusReply(LoginAccepted, StartReplyData);
    std::memcpy(&reply[1 + 5], account.Salt.data(), 4);
    std::memcpy(&reply[1 + 9], session.B.data(), 128);
    return reply;
}

Bytes LoginStore::Finish(std::uint32_t level, const std::uint8_t* M1) {
    if (!FSession || FSession->Level != level) {
        // A proof for another level also uses up the session; the client has to start again.
        FSession.reset();
        return StatusReply(LoginNoSession, FinishReplyData);
    }
    const Session session = *FSession;
    FSession.reset();  // one proof per start
    const Digest expected = Sha256({{session.A.data(), 128}, {session.B.data(), 128}, {session.S.data(), 128}});
    // Compares in a time that does not depend on where the first difference lies.
    if (CRYPTO_memcmp(expected.data(), M1, expected.size()) != 0)
        return StatusReply(LoginWrongPassword, FinishReplyData);

    // Adds this level's bit and leaves levels opened earlier as they are.
    FOpen = static_cast<std::uint16_t>(FOpen | MaskOf(level));
    Publish();
    // H(A | M1 | S) can only be formed by a side that has S, which lets the client check the
    // recorder in turn.
    Digest proof = Sha256({{session.A.data(), 128}, {M1, 32}, {session.S.data(), 128}});
    // One flipped bit is enough to make the client's check fail; the level has been opened by then
    // all the same.
    if (FSpoilProof) proof[0] ^= 0x01;
    Bytes reply = StatusReply(LoginAccepted, FinishReplyData);
    std::memcpy(&reply[1 + 9], proof.data(), proof.size());
    return reply;
}

std::shared_ptr<LoginStore> InstallLogin(Device& device, bool testMode) {
    auto store = std::make_shared<LoginStore>(device, testMode);
    device.SetHandler(LoginFunction, [store](const Bytes& request) { return store->Serve(request); });
    return store;
}

}  // namespace emulator
