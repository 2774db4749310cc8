#pragma once
// Display pages and the tablo page.

#include "model/Regsection_common.h"

// ---- Display pages ----

class TRegDisplayPageChannelConfig {
public:
    TRegChannelRef Channel;
    std::uint8_t Color = 0;
    std::uint8_t LineWidth = 0;
    float ScaleLow = 0.0f;
    std::uint8_t ScaleLowDigits = 1;
    float ScaleHigh = 100.0f;
    std::uint8_t ScaleHighDigits = 1;

    void SetDefaults() { *this = TRegDisplayPageChannelConfig(); }
    bool IsEmpty() const noexcept { return Channel.Kind == ckNone; }
    bool operator==(const TRegDisplayPageChannelConfig& other) const = default;
};

class TRegDisplayPageConfig {
public:
    std::uint8_t View = 0;
    std::uint8_t TrendMode = 0;
    std::uint8_t Direction = 0;
    std::uint8_t Background = 0;
    std::int32_t Divisions = 5;
    std::int32_t ShownSM = 0;
    std::int32_t ShownCT = 0;
    std::string Label;
    std::uint8_t TapeScale = 0;
    std::vector<TRegDisplayPageChannelConfig> Channels;

    // Every existing slot is reset; the slot count stays.
    void SetDefaults();
    bool operator==(const TRegDisplayPageConfig& other) const = default;
};

// A tablo cell is a channel reference by another name.
class TRegDisplayPageTabloChannelConfig : public TRegChannelRef {
public:
    void Clear() noexcept {
        Kind = ckNone;
        Index = 0;
    }
};

class TRegDisplayPageTabloConfig {
public:
    static constexpr unsigned CellCount = 32;

    std::uint8_t Background = 0;
    std::string Label;
    std::vector<TRegDisplayPageTabloChannelConfig> Cells;  // 32 once a record is read

    // Every existing cell is cleared; the cell count stays.
    void SetDefaults();
    void Assign(const TRegDisplayPageTabloConfig& other) { *this = other; }
    bool operator==(const TRegDisplayPageTabloConfig& other) const;
};
