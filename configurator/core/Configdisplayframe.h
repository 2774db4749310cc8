#pragma once
// The display settings frame without its widgets: the visual alarm mode and
// the trend direction, and the grid of display pages (view, background,
// direction, trend mode, tape scale, description, the scheme button) with
// the tablo page in its last row. Dragging a page row swaps the pages with
// their slots and scheme pages; the tablo row stays where it is.
//
// What the display frames share lives here too: the fixed texts, the
// clamping of a list choice and the scheme editor's call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Channelframes.h"

namespace Configurator {

inline constexpr const char* DisplayBackgroundTexts[] = {"черный", "белый"};
inline constexpr const char* DisplayDirectionTexts[] = {"горизонтально", "вертикально"};
inline constexpr const char* VisualAlarmModeTexts[] = {"индикатор+тренд", "индикатор"};
inline constexpr const char* TrendDirectionTexts[] = {"лево  -> право", "право -> лево"};
// Tape scales a page stores: the index is held below this.
inline constexpr int TapeScaleLimit = 8;
inline constexpr int PageLabelLength = 15;
inline constexpr int TabloLabelLength = 23;

std::vector<std::string> StringListItems(const rtl::TStringList& list);
// The value as a list's selection: none outside the list.
std::optional<int> ListChoiceOf(int value, std::size_t count);
// index ≥ count gives count − 1, then a negative index gives 0.
int ClampListIndex(int index, int count) noexcept;
// A list's choice into its field. Without a choice (a stored value outside
// the list shows none) the field keeps what it holds.
template <class T>
void StoreListChoice(std::optional<int> choice, int count, T& field) {
    if (choice && *choice >= 0) field = static_cast<T>(ClampListIndex(*choice, count));
}

// The scheme editor over one scheme page: the caption, and the page to
// edit, changed only when it closed with OK (then true).
using TSchemeEditorCall =
    std::function<bool(const TRegConfig& config, const std::string& caption, TRegMSConfigPageItem& page)>;

// "создать" while the schemes or the page's scheme hold nothing, else "изменить".
std::string SchemeButtonText(const TRegConfig& config, unsigned page);
// "Мнемосхема - страница N " and the page's description in parentheses.
std::string SchemeEditorCaption(const TRegConfig& config, unsigned page);
// Runs the editor on the page's scheme; false when there is none to edit
// or the user cancelled.
bool EditSchemePage(TRegConfig& config, unsigned page, const TSchemeEditorCall& editor);

class TDisplayFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int { colPage = 0, colView, colBackground, colDirection, colTrend, colTapeScale, colLabel,
                      colScheme, colCount };

    static constexpr int DisplayColWidth = 90;

    explicit TDisplayFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // A device without display pages keeps the former grid.
    void SetConfig(TRegConfig* config);
    TRegConfig* Config() const noexcept { return FConfig; }
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }
    unsigned PageCount() const;
    bool HasTabloRow() const;
    int TabloRow() const { return int(PageCount()) + 1; }

    // The two lists above the grid: what they select (none for a stored
    // value outside them), and their choices stored back.
    std::optional<int> VisualAlarmChoice() const;
    std::optional<int> TrendDirectionChoice() const;
    void Apply(std::optional<int> visualAlarm, std::optional<int> trendDirection);

    TSchemeEditorCall SchemeEditor;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    bool CanMoveRow(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;

private:
    void DescribePage(int col, unsigned page, bool focused, rtl::TGridCellLook& look) const;
    void DescribeTablo(int col, bool focused, rtl::TGridCellLook& look) const;
    bool CreatePageEditor(int col, unsigned page, rtl::TGridEditor& e) const;

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
};

}  // namespace Configurator
