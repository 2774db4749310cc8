#pragma once
// The temperature transmitter: a Modbus slave read with function 3 only.
// Its ten read-only items are its identity, the measurement with the
// status flags that qualify it, three output states and an analog output;
// its configuration word tells which of the outputs it has.

#include <array>
#include <cstdint>
#include <string>

#include "opc/server/DeviceBase.h"

namespace opcserver {

inline constexpr std::uint8_t WenxIdentGroup = 0x31;
inline constexpr std::uint8_t WenxOutputsGroup = 0x13;
inline constexpr std::uint8_t WenxMeasureGroup = 0x15;
inline constexpr std::uint8_t WenxAnalogOutGroup = 0x16;

inline constexpr std::size_t WenxItemCount = 10;

// Configuration word: any of these bits, the output states are there.
inline constexpr std::uint32_t WenxCfgOutputs = 0x07;
inline constexpr std::uint32_t WenxCfgAnalogOut = 0x08;

// The measurement's qualities for the status's low byte s and the readings.
struct WenxQualities {
    std::uint16_t pv, tcj, errF;
};
WenxQualities WenxMeasureQualities(std::uint8_t status, float pv, float tcj);

class CDeviceWenx : public CDeviceBase {
public:
    using CDeviceBase::CDeviceBase;

    void Poll() override;
    bool ReadGroup(std::uint8_t code, std::uint8_t parameter, bool onDemand) override;
    bool WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                   HRESULT& result) override;
    HRESULT CreateDATags(CDAServer& server) override;

    // Guarded by lock.
    bool identified = false;
    std::uint32_t deviceId = 0;
    std::uint32_t deviceCfg = 0;
    std::uint32_t serialNo = 0;

    std::array<ItemRecord, WenxItemCount> items{};

private:
    bool ReadIdentGroup(bool onDemand);
    // The group's registers when the device is identified and its
    // configuration word has one of the bits of need (0: none needed).
    bool ReadRegisters(std::uint8_t code, std::uint32_t need, std::uint16_t start, std::uint16_t count,
                       bool onDemand);
};

} // namespace opcserver
