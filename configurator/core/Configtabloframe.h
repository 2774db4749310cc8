#pragma once
// The tablo page frame without its widgets: the background, the
// description, and the 8 × 4 table of channels, each cell a button opening
// the channel picker. Dragging a row or a column moves its cells; the check
// reports the first cell, row by row, whose channel is off or gone.

#include <functional>
#include <string>

#include "configurator/core/Channelframes.h"

namespace Configurator {

class TTabloFrameModel final : public rtl::TGridSource {
public:
    static constexpr int Rows = 8, Columns = 4;

    explicit TTabloFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // A device without the tablo page only binds.
    void SetConfig(TRegConfig* config);
    TRegConfig* Config() const noexcept { return FConfig; }
    bool HasTablo() const;
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }
    const TMenuItem& ChannelMenu() const noexcept { return FChannelMenu; }
    // The description is offered from 2.1.117.0.
    bool ShowsLabel() const;

    // The background list's choice (none outside it) and the stored values.
    std::optional<int> BackgroundChoice() const;
    void Apply(std::optional<int> background, const std::string& label);

    // The first unusable cell is focused (after OnError) and reported.
    bool Validate(TEditorFocus& focus, TPrompt& prompt);
    std::function<void()> OnError;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    bool CanMoveRow(int from, int to) override;
    bool CanMoveCol(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;
    void ExchangeCols(int col1, int col2) override;

private:
    TRegDisplayPageTabloChannelConfig* Cell(int col, int row) const;

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
    TMenuItem FChannelMenu;
};

}  // namespace Configurator
