#pragma once
// A configuration whose analog inputs accept every signal type at the
// position equal to its code (0 off ... 18 counter), with full sensor lists,
// the nominal list {10, 50, 53, 100, 200, 500, 1000}, ten filter steps and
// the event descriptors of the firmware line; plus a little-endian record
// assembler for the codec tests.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

namespace testsupport {

inline std::unique_ptr<TRegConfig> MakeAIConfig(std::uint32_t firmware, std::uint32_t measuring = 0,
                                                unsigned inputs = 4) {
    ConfigBuilder builder(firmware);
    builder.AI(inputs);
    std::vector<std::uint8_t> types;
    for (std::uint8_t t = 0; t <= 18; ++t) types.push_back(t);
    builder.Device().Signals(types).Masks(0x0F, 0x1FFF, 0x03, 0x1F, 0x7F, 0x0F).MeasuringFlags(1);
    if (measuring) builder.Device().Measuring(measuring);
    auto config = builder.Make();
    TRegInfo& info = config->Info;
    for (auto& ai : info.AIChannels) {
        ai.SignalCount = static_cast<std::uint8_t>(types.size());
        for (std::size_t k = 0; k < types.size(); ++k) ai.SignalList[k] = static_cast<std::uint8_t>(k);
    }
    info.MaxFilterSeconds = 10;
    info.FilterLimits = {{aiftNone, 0}, {aiftMedian, 25}, {aiftExponential, 9999},
                         {aiftMovingAverage, 100}, {aiftAverage, 9999}};
    info.FilterValueRange = fixed::TFloatPrecEx<int>(0, 1, 1, 6, -9999999, 9999999);
    const bool line159 = firmware >= RegVersion(2, 1, 159) && !IsFirmwareLine22(firmware);
    info.FilterWindowRange = line159 ? fixed::TFloatPrecEx<int>(0, 0, 0, 3, 0, 65535)
                                     : fixed::TFloatPrecEx<int>(0, 1, 1, 6, 0, 9999999);
    config->SetDefaults();
    return config;
}

// A zeroed record that the tests fill at the offsets of a layout table.
class RecordBytes {
public:
    explicit RecordBytes(std::size_t size) : FBytes(size, 0) {}

    RecordBytes& U8(std::size_t at, std::uint8_t v) {
        FBytes.at(at) = v;
        return *this;
    }
    RecordBytes& U16(std::size_t at, std::uint16_t v) {
        U8(at, static_cast<std::uint8_t>(v));
        return U8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    RecordBytes& U32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) U8(at + k, static_cast<std::uint8_t>(v >> (8 * k)));
        return *this;
    }
    RecordBytes& F32(std::size_t at, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(at, bits);
    }
    // Bytes as they stand (ASCII texts, code page 1251 texts given as bytes).
    RecordBytes& Text(std::size_t at, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) U8(at + i, static_cast<std::uint8_t>(bytes[i]));
        return *this;
    }
    // The three high bytes of a single, as the 14-byte event block keeps it.
    RecordBytes& F24(std::size_t at, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U8(at, static_cast<std::uint8_t>(bits >> 8));
        U8(at + 1, static_cast<std::uint8_t>(bits >> 16));
        return U8(at + 2, static_cast<std::uint8_t>(bits >> 24));
    }

    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
    std::size_t Size() const { return FBytes.size(); }
    const std::uint8_t* Data() const { return FBytes.data(); }

private:
    std::vector<std::uint8_t> FBytes;
};

}  // namespace testsupport
