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
    bool ScaleEquals(const TRegDisplayPageChannelConfig& other) const noexcept;
    bool HasScale() const noexcept;

    // A limit in fixed notation, 7 significant digits, its own decimals.
    std::string ScaleLowText() const;
    std::string ScaleHighText() const;
    // For an analog input, analog output or totaliser: "low ... high", then
    // a blank and the channel's units when it has any; general picks the
    // general notation for the limits, extraDigits widens the fixed one.
    // Empty for other kinds.
    std::string GetScaleText(const TRegConfig& config, bool general, int extraDigits = 0) const;
    // The units the scale is shown in: those of the channel in the slot.
    std::string ScaleUnits(const TRegConfig& config) const;
};

bool IsScaleChannelKind(std::uint8_t kind) noexcept;
// The slot kinds drawn as a line with a thickness: AI, AO, totaliser.
bool IsTrendSlotKind(std::uint8_t kind) noexcept;
bool IsTrendChannelKind(std::uint8_t kind) noexcept;
bool IsAnalogChannelKind(std::uint8_t kind) noexcept;
// 1 AI and AO, 2 DI and DO, 3 TTL, 0 otherwise.
int GetChannelKindGroup(std::uint8_t kind) noexcept;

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
    void SwapSlots(std::size_t a, std::size_t b);

    // Whether two references, each of its own device, name the same channel.
    static bool ChannelRefEquals(const TRegInfo& infoA, const TRegInfo& infoB, const TRegChannelRef& refA,
                                 const TRegChannelRef& refB);
    static bool ChannelRefEqualsAlt(const TRegChannelRef& refA, const TRegChannelRef& refB,
                                    const TRegInfo& infoA, const TRegInfo& infoB) {
        return ChannelRefEquals(infoA, infoB, refA, refB);
    }
    static bool ChannelRefEqualsTablo(const TRegInfo& infoA, const TRegChannelRef& refA, const TRegInfo& infoB,
                                      const TRegChannelRef& refB) {
        return ChannelRefEquals(infoA, infoB, refA, refB);
    }

    // The slots a page of the version holds on this device: the layout's
    // count, or the device's trends per page from 2.1.90; 0 where no
    // record can hold the page.
    static std::size_t LayoutSlotCount(const TRegInfo& info, std::uint32_t version) noexcept;
    static std::size_t RecordSize(const TRegInfo& info, std::uint32_t version) noexcept;
    // One record of the version in info.
    void ReadRecord(const TRegInfo& info, const std::uint8_t* bytes, std::size_t size);
    // 0 when the slot count fits no layout of the version.
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
    void RemapChannels(const TRegInfo& info);
};

// Table of the pages for the version; raises EMervaneInvalid when the
// records would not be count x RecordSize bytes, which the reader refuses.
void WriteDisplayPageTable(std::vector<std::uint8_t>& buffer, std::uint8_t id,
                           const std::vector<TRegDisplayPageConfig>& pages, const TRegInfo& info,
                           std::uint32_t version);

// A tablo cell is a channel reference by another name.
class TRegDisplayPageTabloChannelConfig : public TRegChannelRef {
public:
    void Clear() noexcept {
        Kind = ckNone;
        Index = 0;
    }
    void UnpackByte(std::uint8_t b) noexcept {
        Kind = b & 7;
        Index = b >> 3;
    }
    void UnpackWord(const std::uint8_t* p) noexcept {
        Kind = p[0];
        Index = p[1];
    }
    std::uint8_t PackByte() const noexcept { return static_cast<std::uint8_t>((Kind & 7) | Index << 3); }
    std::array<std::uint8_t, 2> PackWord() const noexcept { return {Kind, static_cast<std::uint8_t>(Index)}; }
};

// Names of the display's background colours, by the stored colour code.
extern const char* const DisplayColourNames[14];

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

    bool IsUsed() const noexcept;
    TRegDisplayPageTabloChannelConfig& GetCell(std::size_t column, std::size_t row) { return Cells.at(row * 4 + column); }
    TRegDisplayPageTabloChannelConfig& GetCellAt(std::size_t i) { return Cells.at(i); }
    TRegDisplayPageTabloChannelConfig* GetCellPtr(std::size_t i) { return &Cells.at(i); }
    void SwapCells(std::size_t a, std::size_t b);
    void SwapRows(std::size_t a, std::size_t b);
    void SwapColumns(std::size_t a, std::size_t b);

    // 0 before 2.1, 36 or 200 after.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    void ReadRecord(const TRegInfo& info, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
    void RemapChannels(const TRegInfo& info);
};
