#pragma once
// The recorder's side of the login (function 110): SRP-6 with SHA-256 in
// the 1024-bit group, g = 2, k = 3. Per access level the recorder keeps a
// salt and the verifier v = g^x mod N, never the password. Input register
// 75 shows the protected levels, 76 the levels open now (level n = bit n-1).
//
// Numbers travel and are hashed as 128-byte images: 32 words of 32 bits,
// the most significant word first, each word little-endian.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

inline constexpr std::uint8_t LoginFunction = 110;

// Statuses of function 110 replies.
inline constexpr std::uint8_t LoginAccepted = 0;
inline constexpr std::uint8_t LoginLevelRefused = 1;
inline constexpr std::uint8_t LoginWrongPassword = 2;
inline constexpr std::uint8_t LoginNoSession = 3;
inline constexpr std::uint8_t LoginBadValue = 4;

using NumberImage = std::array<std::uint8_t, 128>;

class LoginStore {
public:
    // Test mode draws no randomness: fixed salts and a fixed b, so that
    // runs repeat byte for byte. The device gets registers 75 and 76.
    LoginStore(Device& device, bool testMode);
    LoginStore(const LoginStore&) = delete;
    LoginStore& operator=(const LoginStore&) = delete;

    // Protects level 1 to 16 with a password (8-bit text); the level
    // starts closed.
    void SetPassword(std::uint32_t level, const std::string& password);
    void RemovePassword(std::uint32_t level);
    // Closes every level, as the recorder does by its own rules.
    void CloseAll();
    std::uint16_t ProtectedMask() const;
    std::uint16_t OpenMask() const;
    // Sends a spoilt proof of its own, so a client's check can be seen to fail.
    void SpoilServerProof(bool spoil);

    // Serves one request PDU of function 110.
    Bytes Serve(const Bytes& request);

private:
    struct Account {
        std::array<std::uint8_t, 4> Salt{};
        NumberImage Verifier{};
    };
    struct Session {
        std::uint32_t Level = 0;
        NumberImage A{}, B{}, S{};
    };

    Bytes Start(std::uint32_t level, const std::uint8_t* A);
    Bytes Finish(std::uint32_t level, const std::uint8_t* M1);
    void Publish();

    Device& FDevice;
    const bool FTestMode;
    mutable std::mutex FLock;
    std::map<std::uint32_t, Account> FAccounts;
    std::optional<Session> FSession;
    std::uint16_t FOpen = 0;
    bool FSpoilProof = false;
};

// Serves function 110 on the device from a new store.
std::shared_ptr<LoginStore> InstallLogin(Device& device, bool testMode = true);

}  // namespace emulator
