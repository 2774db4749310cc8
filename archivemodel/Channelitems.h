#pragma once
// The channels of one saved view: identity and texts, the axis title made
// from the view's title template, the data pieces (one per tape), the trend
// columns rendered from them and the cursor through which the value grid
// and the measurement export read values.
//
// Items are made, read and changed on the window thread; RenderColumns may
// run on worker threads, one task per item, while that thread waits.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archivemodel/Archivetime.h"
#include "archivemodel/Channeldata.h"

namespace RegArchive {

class TExportCtx;

// The scale of an analog channel, compared by value.
struct TAnAxis {
    double Low = 0;
    double High = 0;
    std::int32_t Prec = 0;
    std::string Units;
    std::int32_t GridMode = 0;  // 0 to 2 (SetGridMode folds the rest to 0)
    double GridParam = 0;
    double UpperOffset = 0;     // drawn above High
    double LowerOffset = 0;     // drawn below Low
    std::string Title;
    std::string LowText;
    std::string HighText;

    // A stored grid mode of 3 or more becomes 0.
    void SetGridMode(std::int32_t mode) { GridMode = mode >= 0 && mode < 3 ? mode : 0; }
    // FloatToStrF fixed, precision 7, Prec decimals.
    std::string FormatValue(double v) const;
    // ... followed by " " and Units when there are units.
    std::string FormatValueUnits(double v) const;
    // LowText and HighText from Low and High.
    void UpdateTexts();
    // Titles and texts aside; GridParam counts only when GridMode is not 0.
    bool operator==(const TAnAxis& other) const;

    // The position code 1 (bottom of the drawn axis) to 0xFFFE (its top)
    // of a value; the drawn axis runs from Low - LowerOffset to High +
    // UpperOffset, either way up.
    std::uint16_t PositionCode(double v) const;
};

// The code that every value gets on an axis whose bottom equals its top.
inline constexpr std::uint16_t FlatAxisCode = 0x8000;

class TRegChannelItem {
public:
    std::int64_t ChinfoId = 0;
    std::int32_t ChType = 0;
    std::int32_t ChIndex = 0;
    std::string ShortName;
    std::string Name;
    std::int64_t Id = 0;        // the view's channel row
    std::int32_t Color = 0;
    bool ShowOnTrend = true;
    bool ShowInGrid = true;
    std::string Description;
    std::int64_t DevSerial = 0;
    std::string DevName;
    bool Rendered = false;      // the columns match the period
    std::string Title;
    ArchiveTime CursorTime;
    TRegChannelDataPtr CurrentPiece;
    // One per tape, in the order the trend loader added them.
    std::vector<TRegChannelDataPtr> Pieces;

    TRegChannelItem() = default;
    TRegChannelItem(const TRegChannelItem&) = delete;
    TRegChannelItem& operator=(const TRegChannelItem&) = delete;
    virtual ~TRegChannelItem() = default;

    // Title from the view's template (analog: its axis texts and title
    // too); an item of no kind keeps its title.
    virtual void ApplyFormat(std::string_view) {}
    // Storage for n columns, all 0; Rendered false.
    virtual void SetColumnCount(std::int32_t n) = 0;
    // Empties the column storage; Rendered false.
    virtual void ClearColumns() = 0;
    // Reduces a piece into columns c0 to c1 - 1 (clipped to the storage);
    // msPerColumn milliseconds each, msIntoPiece from the piece's start to
    // column c0. A piece of the other kind is ignored.
    virtual void RenderPiece(const TRegChannelData& piece, std::int32_t c0, std::int32_t msPerColumn,
                             std::int64_t msIntoPiece, std::int32_t c1) = 0;
    // The grid's text of a value state; "" for a state of the other kind.
    virtual std::string StateText(const TExportCtx& texts, const ValueState& state, bool withUnits) const = 0;

    // Releases every piece; the cursor's piece stays.
    void ClearData() { Pieces.clear(); }
    // The first piece with TStart <= t <= TStop (stop included); null when none.
    TRegChannelDataPtr FindPiece(ArchiveTime t) const;
    void SetCursorTime(ArchiveTime t);
    // Moves the cursor; a piece it leaves frees its samples. False when the
    // cursor's new piece has no samples yet (the caller loads them).
    bool MoveCursor(std::int32_t tenths);
    // The cursor piece's text, NoDataStr when it has no samples.
    std::string CursorText(const TExportCtx& texts) const;
    void AppendCursorText(const TExportCtx& texts, std::string& out) const;
    // Through the first piece with TStart <= t < TStop: where one piece
    // ends and the next begins, the next one answers; at the stop of a
    // piece that no other continues, that piece.
    bool StateAt(ArchiveTime t, ValueState& state) const;
    // "" when no piece covers t.
    std::string TextAt(const TExportCtx& texts, ArchiveTime t) const;

    // Columns of the period [start, stop] (date-times), n of them, each
    // msPerColumn long; sets Rendered.
    void RenderColumns(double start, double stop, std::int32_t n, std::int32_t msPerColumn);

protected:
    const TRegChannelData* PieceCovering(ArchiveTime t) const;
};

// Column word of an analog item: 0 no sample, 0xFFFFFFFF a break, else the
// lowest position code in bits 0-15 and the highest in bits 16-31.
inline constexpr std::uint32_t ColumnEmpty = 0;
inline constexpr std::uint32_t ColumnBreak = 0xFFFFFFFFu;

class TRegAnChannelItem final : public TRegChannelItem {
public:
    std::uint8_t SubType = 0;
    std::int32_t SubIndex = 0;
    TAnAxis Axis;
    std::vector<std::uint32_t> Columns;

    void ApplyFormat(std::string_view format) override;
    void SetColumnCount(std::int32_t n) override;
    void ClearColumns() override;
    void RenderPiece(const TRegChannelData& piece, std::int32_t c0, std::int32_t msPerColumn,
                     std::int64_t msIntoPiece, std::int32_t c1) override;
    std::string StateText(const TExportCtx& texts, const ValueState& state, bool withUnits) const override;

    std::string FormatValue(double v) const { return Axis.FormatValue(v); }
};

class TRegDnChannelItem final : public TRegChannelItem {
public:
    std::uint8_t SubType = 0;
    // One bit per column: the column got samples; some sample of it is on.
    std::vector<bool> ColumnHasData;
    std::vector<bool> ColumnValue;

    void ApplyFormat(std::string_view format) override;
    void SetColumnCount(std::int32_t n) override;
    void ClearColumns() override;
    void RenderPiece(const TRegChannelData& piece, std::int32_t c0, std::int32_t msPerColumn,
                     std::int64_t msIntoPiece, std::int32_t c1) override;
    std::string StateText(const TExportCtx& texts, const ValueState& state, bool withUnits) const override;
};

using TRegChannelItemPtr = std::shared_ptr<TRegChannelItem>;
using TRegAnChannelItemPtr = std::shared_ptr<TRegAnChannelItem>;
using TRegDnChannelItemPtr = std::shared_ptr<TRegDnChannelItem>;

// The title template: %c short name, %n name, %k description, %r device,
// %s serial; %u units, %l low and %h high text of the axis (a discrete item,
// without one, writes the letter); %% one "%", "%" with any other character
// that character, a final "%" nothing.
std::string ExpandAxisFormat(const TRegChannelItem& item, const TAnAxis* axis, std::string_view format);

// Task body of the trend loader: RenderColumns of one item.
void RenderChannelItem(TRegChannelItem& item, double start, double stop, std::int32_t n, std::int32_t msPerColumn);

}  // namespace RegArchive
