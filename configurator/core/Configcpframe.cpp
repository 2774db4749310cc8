/*
 * Edits the list of text screens in a TRegConfig as a grid with one header row, so row r stands
 * for item r - 1. SetConfig binds the list and sizes the grid, and ScreenOfRow then turns a row
 * into its item for painting, editing and the row commands. Those commands change the list and
 * return the row to select next. Cell edits go from CreateEditor through StoreEditor, which marks
 * the list as modified. Screen texts are held in code page 1251 and converted to UTF-8 for
 * display.
 */
#include "configurator/core/Configcpframe.h"

#include <algorithm>
#include <cmath>

#include "base/cp1251.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace Configurator {

namespace {

const char* const CPHeader[TCPFrameModel::colCount] = {"№", "адрес", "время", "выравнивание", "текст"};
// The last width is a placeholder in effect, as SetConfig replaces it with four default widths.
constexpr int CPColWidths[TCPFrameModel::colCount] = {26, 58, 80, 86, 153};
constexpr int CPTextBadCharacter = 1715;
constexpr const char* CPSection = "CP";

// Stands in for a character that is not printable ASCII, so that the
// model's own check refuses it at its position.
constexpr char CPRefusedByte = 0x7F;

// NaN and infinities give the lower bound. Clamping happens before the cast, because converting a
// double outside the range of int is undefined. With 1..255, 12.9 gives 12 and 300 gives 255.
int CPClampNumber(double number, int low, int high) {
    if (!std::isfinite(number)) return low;
    return int(std::clamp(std::trunc(number), double(low), double(high)));
}

// The first character (from 1) the code page cannot hold, 0 when none.
int CPFirstForeignCharacter(const std::string& text) {
    std::size_t pos = 0;
    int index = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        bool valid = true;
        rtl::NextCodePoint(text, pos, valid);
        ++index;
        if (!valid || !utf8_fits_cp1251(std::string_view(text).substr(start, pos - start))) return index;
    }
    return 0;
}

}  // namespace

std::string CPAlignmentText(std::int32_t align) {
    return align >= 0 && align < std::int32_t(std::size(CPAlignmentTexts)) ? CPAlignmentTexts[align] : "?";
}

// Writes exactly one byte per character, which keeps the positions in the model's check equal to
// those in the text: "aЖb" becomes a, 0x7F, b, and the second character is refused.
void CheckCPScreenText(const std::string& text) {
    std::string bytes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool valid = true;
        const char32_t c = rtl::NextCodePoint(text, pos, valid);
        bytes.push_back(valid && c < 0x80 ? char(c) : CPRefusedByte);
    }
    TRegCPConfigItem::CheckText(bytes);
}

// The current values serve as defaults, so a missing key leaves its field as it was.
void TCPConnection::Load(const rtl::TCustomIniFile& ini) {
    PortName = ini.ReadString(CPSection, "DeviceName", PortName);
    BaudRate = std::uint32_t(ini.ReadInteger(CPSection, "BaudRate", std::int32_t(BaudRate)));
    Address = ini.ReadInteger(CPSection, "DeviceAddress", Address);
}

void TCPConnection::Save(rtl::TCustomIniFile& ini) const {
    ini.WriteString(CPSection, "DeviceName", PortName);
    ini.WriteInteger(CPSection, "BaudRate", std::int32_t(BaudRate));
    ini.WriteInteger(CPSection, "DeviceAddress", Address);
}

bool TCPFrameModel::Holds() const { return FConfig && FConfig->Info.HasRemoteTextPanels(); }

unsigned TCPFrameModel::Count() const { return FConfig ? unsigned(FConfig->CP.Items.size()) : 0; }

// An empty list still has one blank row under the header. ScreenOfRow gives null for it, so it
// shows nothing and opens no editor.
int TCPFrameModel::RowCount() const { return std::max(2, int(Count()) + 1); }

// The one place where rows become items; null means the header, the blank row or no configuration.
// The pointer leads into the list itself and should not be kept across an insertion or deletion.
TRegCPConfigItem* TCPFrameModel::ScreenOfRow(int row) const {
    if (!FConfig || row < 1 || row > int(Count())) return nullptr;
    return &FConfig->CP.Items[std::size_t(row - 1)];
}

void TCPFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    // The pointer is already replaced here; a device without text panels merely leaves the layout
    // alone.
    if (!Holds()) return;
    FLayout.SetSize(colCount, RowCount());
    FLayout.SetFixed(1, 1);
    for (int col = 0; col < colCount; ++col) FLayout.SetColWidth(col, CPColWidths[col]);
    FLayout.SetColWidth(colText, 4 * FLayout.DefaultColWidth());
}

bool TCPFrameModel::CanAdd() const { return FConfig && !FConfig->Empty; }

bool TCPFrameModel::CanDelete(int row) const { return ScreenOfRow(row) != nullptr; }

bool TCPFrameModel::CanMoveUp(int row) const { return ScreenOfRow(row) && row > 1; }

bool TCPFrameModel::CanMoveDown(int row) const { return ScreenOfRow(row) && row < int(Count()); }

int TCPFrameModel::Add(int row) {
    if (!CanAdd()) return row;
    // A copy of the selected screen goes above it; the default screen
    // where none is selected.
    const TRegCPConfigItem* selected = ScreenOfRow(row);
    // A copy by value, since inserting into the list may move the item that selected points to.
    const TRegCPConfigItem item = selected ? *selected : TRegCPConfigItem{};
    // Row 3 inserts at index 2, ahead of the selected screen; with row 0 the new one goes to the
    // end.
    const std::size_t at = row >= 1 ? std::size_t(row - 1) : Count();
    FConfig->CP.Insert(item, at);
    FLayout.SetSize(colCount, RowCount());
    // The selected screen has moved down by one, and the returned row follows it: a copy made at
    // row 2 leaves the original at row 3.
    return std::clamp(row + 1, 1, RowCount() - 1);
}

int TCPFrameModel::Delete(int row) {
    if (!CanDelete(row)) return row;
    FConfig->CP.Delete(std::size_t(row - 1));
    FLayout.SetSize(colCount, RowCount());
    // The row number stays and so selects the next screen. After the last of three is deleted it
    // becomes 2, and after the only one it stays 1, the blank row.
    return std::min(row, RowCount() - 1);
}

int TCPFrameModel::MoveUp(int row) {
    if (!CanMoveUp(row)) return row;
    // Row 3 swaps indexes 2 and 1, and the returned row keeps the selection on the moved screen.
    FConfig->CP.Exchange(std::size_t(row - 1), std::size_t(row - 2));
    return row - 1;
}

int TCPFrameModel::MoveDown(int row) {
    if (!CanMoveDown(row)) return row;
    FConfig->CP.Exchange(std::size_t(row - 1), std::size_t(row));
    return row + 1;
}

// Turns the exception of the size check into its message; an empty result means that nothing was
// refused.
std::optional<std::string> TCPFrameModel::Validate() const {
    if (!Holds()) return std::nullopt;
    try {
        FConfig->CP.CheckSize();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return std::nullopt;
}

void TCPFrameModel::DescribeCell(int col, int row, bool, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    if (row == 0) {
        look.Text = CPHeader[col];
        look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    const TRegCPConfigItem* screen = ScreenOfRow(row);
    if (!screen) return;
    switch (col) {
        case colNumber:
            look.Text = rtl::Format("%u", unsigned(row));
            look.HAlign = rtl::TGridHAlign::Center;
            break;
        case colAddress: look.Text = rtl::Format("%u", std::uint32_t(screen->Address)); break;
        case colTime: look.Text = rtl::Format("%u", std::uint32_t(screen->Time)); break;
        case colAlign: look.Text = CPAlignmentText(screen->Align); break;
        case colText: look.Text = cp1251_to_utf8(screen->Text); break;
        default: break;
    }
}

bool TCPFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    // The empty row of an empty list has nothing to store into: no editors.
    const TRegCPConfigItem* screen = ScreenOfRow(row);
    if (!screen) return false;
    switch (col) {
        case colAddress:
        case colTime:
            e.Kind = rtl::TGridEditorKind::Numeric;
            e.IntegersOnly = true;
            e.Format = "0";
            // These limits are repeated in StoreEditor, which clamps again before storing.
            e.Min = col == colAddress ? 1 : 0;
            e.Max = 255;
            e.Number = col == colAddress ? screen->Address : screen->Time;
            return true;
        case colAlign:
            e.Kind = rtl::TGridEditorKind::Combo;
            e.Items.assign(std::begin(CPAlignmentTexts), std::end(CPAlignmentTexts));
            // A stored value outside the list selects nothing and stays
            // until a choice is made.
            e.ItemIndex = screen->Align >= 0 && screen->Align < int(e.Items.size()) ? screen->Align : -1;
            return true;
        case colText:
            e.Kind = rtl::TGridEditorKind::ButtonEdit;
            // An over-long text read from a file is not cut short by a mere
            // visit to its cell; the section's check refuses it instead.
            if (screen->Text.size() <= TRegCPConfigItem::MaxTextLength)
                e.MaxLength = int(TRegCPConfigItem::MaxTextLength);
            e.Text = cp1251_to_utf8(screen->Text);
            return true;
        default: return false;
    }
}

void TCPFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    TRegCPConfigItem* screen = ScreenOfRow(row);
    if (!screen) return;
    switch (col) {
        case colAddress: screen->Address = CPClampNumber(e.Number, 1, 255); break;
        case colTime: screen->Time = CPClampNumber(e.Number, 0, 255); break;
        case colAlign: screen->Align = std::clamp(e.ItemIndex, 0, 2); break;
        case colText:
            // Thrown before the assignment, so a refused text leaves both the screen and the
            // modified mark unchanged.
            if (const int at = CPFirstForeignCharacter(e.Text))
                throw rtl::Exception(rtl::ResString{CPTextBadCharacter}, at);
            screen->Text = utf8_to_cp1251(e.Text);
            break;
        default: return;
    }
    // Reached by every stored column, even when the new value equals the old one.
    FConfig->CP.Modified = true;
}

void TCPFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    if (col != colText || !ScreenOfRow(row) || !PickText) return;
    std::string text = editor.Text;
    // Only the editor gets the picked text; StoreEditor checks and stores it later.
    if (PickText(text)) editor.Text = text;
}

// Both rows must hold screens, which leaves out the header and the blank row. Without a
// configuration Count() is 0 and no move passes, so ExchangeRows needs no check of its own for
// that.
bool TCPFrameModel::CanMoveRow(int from, int to) {
    return std::min(from, to) >= 1 && std::max(from, to) <= int(Count());
}

void TCPFrameModel::ExchangeRows(int row1, int row2) {
    if (!CanMoveRow(row1, row2)) return;
    FConfig->CP.Exchange(std::size_t(row1 - 1), std::size_t(row2 - 1));
}

}  // namespace Configurator
