#pragma once
// The analog input page's grid: four rows per channel (one per set-point
// event, the channel-wide settings spread over the same rows), the columns
// the device supports, and the text and look of every cell, read afresh
// from the configuration at each paint.

#include <string>

#include "platform/Grid.h"

class TRegConfig;
class TRegInfo;

namespace Configurator {

// Columns of the page.
enum TAIColumn : int {
    aicName = 0,
    aicSignal = 1,
    aicParam = 2,
    aicValue = 3,
    aicScale = 4,
    aicUnits = 5,
    aicFunction = 6,
    aicRange = 7,
    aicFilter = 8,
    aicArchivePeriod = 9,
    aicArchiveSample = 10,
    aicCANTx = 11,
    aicRms = 12,
    aicDescription = 13,
    aicEventNumber = 14,
    aicEventType = 15,
    aicSetpoint = 16,
    aicHysteresis = 17,
    aicLogMode = 18,
    aicAckMode = 19,
    aicOnDelay = 20,
    aicOffDelay = 21,
    aicAction1 = 22,
    aicAction2 = 23,
};

inline constexpr int AIGridCols = 24;
inline constexpr int AIGridFixedRows = 2;
inline constexpr int AIRowsPerChannel = 4;

// The grid row of event `event` of channel `channel`.
constexpr int AIGridRow(int channel, int event) noexcept {
    return AIGridFixedRows + AIRowsPerChannel * channel + event;
}

// Lays the page out for the device's analog inputs: counts, fixed part,
// widths (0 for what the device lacks) and spans. False, the layout
// untouched, for a device without analog inputs.
bool LayoutAIGrid(const TRegInfo& info, rtl::TGridLayout& layout);

// The text of a channel's signal: the sensor type for pyrometers,
// thermocouples and resistance thermometers, the protocol for the serial and
// Ethernet sources, the signal's own name otherwise.
std::string SignalText(const TRegConfig& config, unsigned channel);

class TConfigAIGrid : public rtl::TGridSource {
public:
    // Null: every data row is drawn empty.
    void SetConfig(const TRegConfig* config) noexcept { FConfig = config; }
    const TRegConfig* Config() const noexcept { return FConfig; }

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;

private:
    void DescribeHeader(int Col, int Row, rtl::TGridCellLook& Look) const;
    void DescribeChannelCell(int Col, unsigned Channel, int Sub, bool Focused, rtl::TGridCellLook& Look) const;
    void DescribeEventCell(int Col, unsigned Channel, int Sub, bool Focused, rtl::TGridCellLook& Look) const;

    const TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
