#pragma once
// The power-supply frame without its widgets: one row per sensor supply
// with its one event (short circuit): logging, acknowledgement, delays and
// the two actions. Row moves swap the sources.

#include "configurator/core/Channelframes.h"

namespace Configurator {

class TIPFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int {
        colName = 0, colEventType, colLogMode, colAckMode, colOnDelay, colOffDelay, colAction1, colAction2, colCount
    };

    explicit TIPFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // A device without supplies keeps the former layout.
    void SetConfig(TRegConfig* config);
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }
    TMenuItem EventTypeMenu(unsigned source) const;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    bool CanMoveRow(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;

private:
    unsigned Count() const;

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
};

}  // namespace Configurator
