// The recorder login: SRP-6 over function 110, and the process-wide cache
// of the passwords users chose to keep for the run.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/srp.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"

namespace Registrator {

namespace {

// Option word bit of a device whose access levels may carry passwords.
constexpr unsigned OptionPasswordProtection = 16;

constexpr std::uint8_t LoginFunction = 110;
constexpr std::uint16_t RequestLength = 136;  // unit, function, 134 data bytes
constexpr std::uint32_t StartReplyData = 137;
constexpr std::uint32_t ProofReplyData = 41;
constexpr std::uint32_t MinLoginTimeout = 4000;

// Several conversations may log in on different threads at once.
struct TCredentialCache {
    std::mutex Lock;
    std::map<TRegConfigOp::TAuthKey, TRegConfigOp::TAuthData> Entries;
};

TCredentialCache& Credentials() {
    static TCredentialCache cache;
    return cache;
}

// The remembered password of the key. An entry that no longer unprotects
// is dropped, so the user is asked instead of an empty password being sent.
bool RecallPassword(const TRegConfigOp::TAuthKey& key, std::string& password) {
    TCredentialCache& cache = Credentials();
    std::lock_guard lock(cache.Lock);
    const auto it = cache.Entries.find(key);
    if (it == cache.Entries.end()) return false;
    password.clear();
    LoadCachedPassword(it->second.Block, password);
    // A stored password is never empty, so an empty result means the
    // block could not be unprotected.
    if (password.empty()) {
        cache.Entries.erase(it);
        return false;
    }
    return true;
}

void RememberPassword(const TRegConfigOp::TAuthKey& key, const std::string& password) {
    TCredentialCache& cache = Credentials();
    // The memory protection is used under the cache's lock only.
    std::lock_guard lock(cache.Lock);
    StoreCachedPassword(cache.Entries[key].Block, password);
}

void ForgetPassword(const TRegConfigOp::TAuthKey& key) {
    TCredentialCache& cache = Credentials();
    std::lock_guard lock(cache.Lock);
    cache.Entries.erase(key);
}

// Wipes a secret when the login leaves, whichever way it leaves.
class TWipeOnExit {
public:
    TWipeOnExit(void* data, std::size_t size) : FData(data), FSize(size) {}
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;
    ~TWipeOnExit() { SecureZeroBytes(FData, FSize); }

private:
    void* FData;
    std::size_t FSize;
};

class TWipeText {
public:
    explicit TWipeText(std::string& text) : FText(text) {}
    TWipeText(const TWipeText&) = delete;
    TWipeText& operator=(const TWipeText&) = delete;
    ~TWipeText() {
        SecureZeroBytes(FText.data(), FText.size());
        FText.clear();
    }

private:
    std::string& FText;
};

}  // namespace

void TRegConfigOp::ClearCredentialCache() {
    TCredentialCache& cache = Credentials();
    std::lock_guard lock(cache.Lock);
    cache.Entries.clear();
}

bool TRegConfigOp::Login(ModbusMaster::CBaseModbus& transport, std::uint8_t unit,
                         const TRegPasswordEvent& onPassword, const TRegInfo& info, std::uint32_t level) {
    std::uint16_t mask = 0;
    if (level == 1)
        mask = 1;
    else if (level == 2)
        mask = 2;
    else
        throw EMBInternalError(transport.GetDescription(unit), "auth error 3");

    if (((info.Options >> OptionPasswordProtection) & 1u) == 0) return true;

    ModbusMaster::TModbusCommand4 state(75, 2);
    MBTransact(transport, unit, state);
    if ((state.Value(0) & mask) == 0 || (state.Value(1) & mask) != 0) return true;

    if (!onPassword) throw EMBInternalError(transport.GetDescription(unit), "auth needed");

    const TAuthKey key{level, static_cast<std::int8_t>(info.Brand), static_cast<std::uint8_t>(info.ModelCode),
                       static_cast<std::int32_t>(info.FactoryNumber)};
    std::string password;
    const TWipeText wipePassword(password);
    bool remember = false;
    std::uint32_t exchangeLevel = level;
    if (!RecallPassword(key, password)) {
        if (!onPassword(*this, info, remember, password, exchangeLevel)) return false;
        if (password.empty() || password.size() > 15)
            throw EMBInternalError(transport.GetDescription(unit), "!ps");
    }

    // Failures of the login itself forget the key's password; failures of
    // the transport pass as they are and leave it.
    const auto fail = [&](const auto& error) {
        ForgetPassword(key);
        throw error;
    };
    const std::string description = transport.GetDescription(unit);

    srp_client_ctx srp;
    const TWipeOnExit wipeSrp(&srp, sizeof srp);
    ModbusMaster::TBaseModbusMessage message;
    const TWipeOnExit wipeRequest(message.RequestFrame(), ModbusMaster::MB_FRAME_SIZE);
    const TWipeOnExit wipeReply(message.ReplyFrame(), ModbusMaster::MB_FRAME_SIZE);
    message.SetRequestFunction(LoginFunction);
    message.SetRequestLength(RequestLength);
    message.SetReplyTimeout(std::max(transport.GetReplyTimeout(), MinLoginTimeout));
    std::uint8_t* request = message.RequestData();
    std::memset(request, 0, RequestLength - 2);
    request[0] = 1;
    request[1] = 0;
    // Without random bytes there is no secret to log in with.
    if (!srp_client_start(srp, exchangeLevel, request + 2, request + 6))
        throw EMBAuthGeneralError(description, "auth rnd");

    MBTransact(transport, unit, message);
    {
        const std::uint32_t length = message.ReplyDataLength();
        const std::uint8_t status = length > 0 ? message.ReplyData()[0] : 0xFF;
        if (status == 1) fail(EMBAuthUserError(description));
        if (status != 0 || length < StartReplyData) fail(EMBInternalError(description, "auth error 1"));
    }
    const std::uint8_t* reply = message.ReplyData();
    if (!srp_client_proof(srp, exchangeLevel, password.c_str(), reply + 5, reply + 9))
        fail(EMBAuthGeneralError(description, "auth error 2"));

    srp_client_get_proof(srp, request + 6);
    request[1] = 1;
    // A short second reply must not leave the first one's bytes to be
    // taken for the recorder's proof.
    std::memset(message.ReplyData(), 0, StartReplyData);
    MBTransact(transport, unit, message);
    {
        const std::uint32_t length = message.ReplyDataLength();
        const std::uint8_t status = length > 0 ? message.ReplyData()[0] : 0xFF;
        if (status == 1) fail(EMBAuthUserError(description));
        if (status == 2) fail(EMBAuthPasswordError(description));
        if (status != 0 || length < ProofReplyData) fail(EMBInternalError(description, "auth error 3"));
    }
    if (!srp_client_verify_server(srp, message.ReplyData() + 9))
        fail(EMBAuthGeneralError(description, "auth error 4"));

    if (remember) RememberPassword(key, password);
    return true;
}

}  // namespace Registrator
