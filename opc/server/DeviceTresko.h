#pragma once
// The multi-channel controllers: they speak the short controller frames,
// one request per value, on the same serial line as the Modbus devices.
// Each channel has its measured value, read every dataUpdateRate, and its
// set points, read every configUpdateRate and written by clients. The two
// model lines differ only in which set points a channel has.

#include <array>
#include <cstdint>
#include <span>

#include "opc/server/DeviceBase.h"

namespace opcserver {

inline constexpr std::uint8_t TreskoValueGroup = 0x11;
inline constexpr std::uint8_t TreskoSetPointGroup = 0x22;
inline constexpr std::uint8_t TreskoMeasuredParameter = 1;
inline constexpr std::uint32_t TreskoMaxChannels = 6;
// The measured values of six channels come first, then the set points.
inline constexpr std::size_t TreskoSetPointItems = TreskoMaxChannels;
inline constexpr std::size_t TreskoItemCount = 30;
// Frames carry a set point as a 16-bit value of this type.
inline constexpr std::uint8_t TreskoWriteType = 4;

struct TreskoSetPoint {
    std::uint8_t parameter;
    const char* name;
};

// The 16-bit item value of an answer's value: one byte zero-extended, or
// the low 16 bits of a wider one.
std::int16_t TreskoItemValue(TControllerValue value);

class CDeviceTreskoBase : public CDeviceBase {
public:
    CDeviceTreskoBase(CDeviceNet* net, std::uint32_t channels);

    void Poll() override;
    bool ReadGroup(std::uint8_t code, std::uint8_t parameter, bool onDemand) override;
    bool WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                   HRESULT& result) override;
    HRESULT CreateDATags(CDAServer& server) override;

    // The model line's set points of a channel, in item order.
    virtual std::span<const TreskoSetPoint> SetPoints() const = 0;

    const std::uint32_t channelCount;
    std::array<ItemRecord, TreskoItemCount> items{};

private:
    // Reads one value into the update; the exchange's result.
    HRESULT ReadValue(GroupUpdate& update, std::size_t item, std::uint8_t channel, std::uint8_t parameter);
};

// Types 4 to 7: one, two, three or six channels of four set points.
class CDeviceTresko5x2 : public CDeviceTreskoBase {
public:
    using CDeviceTreskoBase::CDeviceTreskoBase;
    std::span<const TreskoSetPoint> SetPoints() const override;
};

// Types 8 to 10: one, two or three channels of three set points.
class CDeviceTresko5x4 : public CDeviceTreskoBase {
public:
    using CDeviceTreskoBase::CDeviceTreskoBase;
    std::span<const TreskoSetPoint> SetPoints() const override;
};

} // namespace opcserver
