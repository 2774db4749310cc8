#pragma once
// The input/output module: identified by its vendor, product code and
// firmware revision, it tells in its configuration registers how many
// discrete and analog channels it has, and only that many are read. Its 79
// items are the identification, the configuration, the channels and the
// status; clients write the discrete and analog outputs.

#include <array>
#include <cstdint>
#include <string>

#include "opc/server/DeviceBase.h"

namespace opcserver {

inline constexpr std::uint8_t LdnIdentGroup = 0x31;
inline constexpr std::uint8_t LdnConfigGroup = 0x22;
inline constexpr std::uint8_t LdnDiscreteOutGroup = 0x13;
inline constexpr std::uint8_t LdnDiscreteInGroup = 0x14;
inline constexpr std::uint8_t LdnAnalogInGroup = 0x15;
inline constexpr std::uint8_t LdnAnalogOutGroup = 0x16;
inline constexpr std::uint8_t LdnStatusGroup = 0x19;

inline constexpr std::size_t LdnItemCount = 79;
inline constexpr std::uint16_t LdnMaxDiscreteOut = 17;
inline constexpr std::uint16_t LdnMaxDiscreteIn = 24;
inline constexpr std::uint16_t LdnMaxAnalogIn = 16;
inline constexpr std::uint16_t LdnMaxAnalogOut = 8;

// "vA.B.C" as a version word with A, B and C in its top three bytes; 0 for any other text.
std::uint32_t ParseModuleRevision(const std::string& revision);
// A known vendor with its product line.
bool KnownModule(const std::string& vendor, const std::string& product);

class CDeviceLDN : public CDeviceBase {
public:
    using CDeviceBase::CDeviceBase;

    HRESULT Init(const std::string& keyPath, const std::string& deviceName, rtl::TRegistry& key) override;
    void Poll() override;
    bool ReadGroup(std::uint8_t code, std::uint8_t parameter, bool onDemand) override;
    bool WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                   HRESULT& result) override;
    HRESULT CreateDATags(CDAServer& server) override;

    HRESULT Identify(bool& accepted, std::uint16_t& quality);

    // Guarded by lock.
    bool identified = false;
    bool configRead = false;
    std::string vendorName;
    std::string productCode;
    std::string revision;
    std::uint32_t firmwareVersion = 0;
    std::uint32_t factoryNo = 0;
    std::uint32_t softwareVersion = 0;
    std::uint16_t caps = 0;
    std::uint16_t aiCount = 0;
    std::uint16_t aoCount = 0;
    std::uint16_t diCount = 0;
    std::uint16_t doCount = 0;
    std::array<std::uint16_t, 5> reservedConfig{};
    // Kept from the device key; nothing consults it.
    std::uint32_t doControl = 0;

    std::array<ItemRecord, LdnItemCount> items{};

private:
    bool ReadIdentGroup(bool onDemand);
    bool ReadConfigGroup(bool onDemand);
    bool ReadBits(std::uint8_t code, bool onDemand);
    bool ReadFloats(std::uint8_t code, bool onDemand);
    bool ReadStatusGroup(bool onDemand);
};

} // namespace opcserver
