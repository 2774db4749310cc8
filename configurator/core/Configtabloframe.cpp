/*
 * Feeds the tablo table to a grid and writes the user's choices straight into the bound
 * configuration. SetConfig has to come first: it keeps the pointer, builds the channel menu and
 * sizes the grid. Grid row 0 and column 0 are captions, so the cell methods go through Cell, which
 * turns a grid position into a zero-based one or gives null. The background and the label take
 * another path, through Apply, and Validate checks the channel references.
 */
#include "configurator/core/Configtabloframe.h"

#include "configurator/core/Configdisplaypageframe.h"  // the frames' texts
#include "platform/Format.h"

namespace Configurator {

bool TTabloFrameModel::HasTablo() const {
    // Cell and Validate index the cells without a further size check, so a list shorter than
    // CellCount counts as no tablo at all.
    return FConfig && FConfig->Info.HasTabloPage() && FConfig->Tablo.Cells.size() >= TRegDisplayPageTabloConfig::CellCount;
}

bool TTabloFrameModel::ShowsLabel() const {
    return FConfig && FConfig->Info.FirmwareVersion >= RegVersion(2, 1, 117);
}

void TTabloFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    // The pointer is already replaced here, but the menu and the layout stay as they were before
    // the call.
    if (!config || !config->Info.HasTabloPage()) return;
    FChannelMenu = {};
    BuildChannelMenu(*config, FChannelMenu, config->Info.GetTabloKindMask());
    FLayout.SetSize(Columns + 1, Rows + 1);
    FLayout.SetFixed(1, 1);
    FLayout.SetColWidth(0, 65);
    for (int c = 1; c <= Columns; ++c) FLayout.SetColWidth(c, 85);
}

std::optional<int> TTabloFrameModel::BackgroundChoice() const {
    return FConfig ? ListChoiceOf(FConfig->Tablo.Background, 2) : std::nullopt;
}

void TTabloFrameModel::Apply(std::optional<int> background, const std::string& label) {
    if (!FConfig || !FConfig->Info.HasTabloPage()) return;
    StoreListChoice(background, 2, FConfig->Tablo.Background);
    FConfig->Tablo.Label = label;
}

TRegDisplayPageTabloChannelConfig* TTabloFrameModel::Cell(int col, int row) const {
    if (!HasTablo() || col < 1 || col > Columns || row < 1 || row > Rows) return nullptr;
    return &FConfig->Tablo.GetCell(std::size_t(col - 1), std::size_t(row - 1));
}

void TTabloFrameModel::DescribeCell(int col, int row, bool, rtl::TGridCellLook& look) {
    look.HAlign = rtl::TGridHAlign::Center;
    // The corner cell matches neither caption, and Cell gives null for it, so it gets no text.
    if (row == 0 && col > 0)
        look.Text = rtl::Format("Столбец %u", unsigned(col));
    else if (col == 0 && row > 0)
        look.Text = rtl::Format("Строка %u", unsigned(row));
    else if (const auto* cell = Cell(col, row))
        PaintButtonCell(look, FConfig->GetTabloChannelFullName(*cell));
}

bool TTabloFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    const auto* cell = Cell(col, row);
    if (!cell) return false;
    e.Kind = rtl::TGridEditorKind::Button;
    e.Text = FConfig->GetTabloChannelName(*cell);
    return true;
}

void TTabloFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    auto* cell = Cell(col, row);
    if (!cell) return;
    // A menu tag holds the kind above the low 16 bits and the index in them: kind 2 with index 5
    // is 0x20005. The chosen tag is split the same way below.
    UpdateChannelMenu(*FConfig, FChannelMenu, std::int32_t(cell->Kind) << 16 | (cell->Index & 0xFFFF),
                      TRegChannelRef{});
    const auto tag = FHost.ChooseMenu(FChannelMenu);
    if (!tag) return;
    cell->Kind = std::uint8_t(*tag >> 16);
    cell->Index = std::uint32_t(*tag & 0xFFFF);
    editor.Text = FConfig->GetTabloChannelName(*cell);
    FHost.RepaintRow(row);
}

bool TTabloFrameModel::CanMoveRow(int from, int to) {
    return HasTablo() && from >= 1 && to >= 1 && from <= Rows && to <= Rows;
}

bool TTabloFrameModel::CanMoveCol(int from, int to) {
    return HasTablo() && from >= 1 && to >= 1 && from <= Columns && to <= Columns;
}

void TTabloFrameModel::ExchangeRows(int row1, int row2) {
    if (CanMoveRow(row1, row2)) FConfig->Tablo.SwapRows(std::size_t(row1 - 1), std::size_t(row2 - 1));
}

void TTabloFrameModel::ExchangeCols(int col1, int col2) {
    if (CanMoveCol(col1, col2)) FConfig->Tablo.SwapColumns(std::size_t(col1 - 1), std::size_t(col2 - 1));
}

bool TTabloFrameModel::Validate(TEditorFocus& focus, TPrompt& prompt) {
    if (!HasTablo()) return true;
    for (unsigned i = 0; i < TRegDisplayPageTabloConfig::CellCount; ++i) {
        const TRegDisplayPageTabloChannelConfig& cell = FConfig->Tablo.Cells[i];
        if (cell.Kind == ckNone || FConfig->IsChannelRefUsable(cell)) continue;
        if (OnError) OnError();
        // Cell 6 is grid column 6 % 4 + 1 = 3 and data row 6 / 4 = 1. The row passed on does not
        // count the caption row, while the message text counts from one and gets row 2.
        ReportCellError(focus, prompt, int(i % Columns) + 1, int(i / Columns),
                        rtl::Format(rtl::LoadStr(47), i % Columns + 1, i / Columns + 1, FConfig->GetChannelName(cell)));
        return false;
    }
    return true;
}

}  // namespace Configurator
