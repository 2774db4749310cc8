#pragma once
// Measured values turned into item values with their OPC quality, the error
// texts' string ids and the locales the DA side offers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "opc/server/Hresult.h"
#include "opc/server/Value.h"

namespace opcserver {

inline constexpr std::uint16_t QualityWaitingForData = 0x20;
inline constexpr std::uint16_t QualitySensorFailure = 0x10;
inline constexpr std::uint16_t QualityBadLowLimited = 0x01;
inline constexpr std::uint16_t QualityBadHighLimited = 0x02;
inline constexpr std::uint16_t QualityGoodValue = 0xC0;

// REPLACENANFWITH: published in place of a bad reading when set.
struct NanReplacement {
    bool on = false;
    float value = 0;
};

// The quality of a float reading from its bit pattern.
std::uint16_t FloatQuality(float v);
std::uint16_t DoubleQuality(double v);

// Store a reading with its quality. A reading still waiting for data leaves
// value as it was.
void SetFloatValue(const NanReplacement& replacement, float v, Value& value, std::uint16_t& quality);
void SetDoubleValue(const NanReplacement& replacement, double v, Value& value, std::uint16_t& quality);

// The string id of an error code's text; nullopt when it has none.
std::optional<std::uint32_t> ErrorTextId(HRESULT code);
std::span<const std::uint32_t> DALocales();

} // namespace opcserver
