#pragma once
// The remote text panel page without its widgets: the screens the recorder
// sends to its panels (address, display time, alignment, text), one grid
// row each under a header row and one empty row for an empty list; add,
// delete, up and down with their enabling; row drags; the section's size
// check; and the last panel connection that the panel settings start from.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/Regconfig.h"
#include "platform/Grid.h"

namespace rtl {
class TCustomIniFile;
}

namespace Configurator {

inline constexpr const char* CPAlignmentTexts[] = {"влево", "по центру", "вправо"};
// The alignment's text; "?" for a stored value outside the list.
std::string CPAlignmentText(std::int32_t align);

// A screen text as the user typed it (UTF-8), checked as the panel will get
// it: empty, over 64 characters, or a character outside 32..126 at its
// position counted from 1. Raises rtl::Exception with the reason. A
// character the recorder's code page lacks is refused here, before any
// conversion could turn it into an accepted '?'.
void CheckCPScreenText(const std::string& text);

// The port, rate and address the panel settings start from and keep; in
// the settings store under "CP".
struct TCPConnection {
    std::string PortName = "/dev/ttyS0";
    std::uint32_t BaudRate = 115200;
    int Address = 1;

    // Missing values keep what the connection holds.
    void Load(const rtl::TCustomIniFile& ini);
    void Save(rtl::TCustomIniFile& ini) const;
    friend bool operator==(const TCPConnection&, const TCPConnection&) = default;
};

class TCPFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int { colNumber = 0, colAddress, colTime, colAlign, colText, colCount };

    // Binds the configuration and lays the grid out; a device without
    // remote text panels keeps the former layout.
    void SetConfig(TRegConfig* config);
    TRegConfig* Config() const noexcept { return FConfig; }
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }
    // Screens + 1, and 2 for an empty list (its one empty row).
    int RowCount() const;

    // The text picker over a screen text (UTF-8); true when the user took
    // the new one. Unset: the button does nothing.
    std::function<bool(std::string& text)> PickText;

    // The actions on the selected grid row: enabled or not, and the row
    // selected afterwards.
    bool CanAdd() const;
    bool CanDelete(int row) const;
    bool CanMoveUp(int row) const;
    bool CanMoveDown(int row) const;
    int Add(int row);
    int Delete(int row);
    int MoveUp(int row);
    int MoveDown(int row);

    // The first problem of the list, none when it passes or the device has
    // no remote text panels.
    std::optional<std::string> Validate() const;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    // A text with a character the code page lacks is refused with a
    // message and leaves the screen as it was.
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    bool CanMoveRow(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;

private:
    unsigned Count() const;
    bool Holds() const;
    // The screen of a grid row, null for the header and the empty row.
    TRegCPConfigItem* ScreenOfRow(int row) const;

    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
};

}  // namespace Configurator
