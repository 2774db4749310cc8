#pragma once
// The display page frame without its widgets: one frame for every display
// page. The settings above the grid (view, trend mode, direction,
// background, description, divisions, tape scale, the summators and
// counters shown) go in and out as one set of choices; the grid has one row
// per channel slot (channel, colour, line width, lower and upper scale).
// The channel picker presets the scale by the channel's kind; the copy menu
// copies the page, its scheme page included, into others; the check
// reports the first slot whose channel is off or whose scale is empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Configdisplayframe.h"
#include "platform/StringTable.h"

namespace Configurator {

inline const rtl::StringTable DisplayFrameTexts({
    {42, "Ошибка [страница %u, тренд №%u]. Верхнее и нижнее значение совпадают."},
    {43, "Ошибка. Страница №%u, тренд №%u имеет некорректные настройки.\rКанал %s выключен"},
    {47, "Ошибка. Страница \"Табло\", столбец №%u, строка №%u:\rКанал %s выключен"},
    {136, "страницу &%u"},
    {137, "Копировать в страницу №%0:u|Копировать текущую страницу в страницу №%0:u"},
    {138, "во все страницы"},
    {139, "Копировать во все страницы|Копировать текущую конфигурацию во все страницы"},
    {140, "выбрать страницы..."},
    {141, "Копировать в другие страницы|Копировать текущую конфигурацию в другие страницы"},
});

// The limits of a slot's scale, the single-precision value nearest 999999.9.
inline constexpr float SlotScaleLimit = 999999.875f;
inline constexpr std::uint32_t NoTrendColour = 0x1FFFFFFF;

// What the controls above the grid hold. A list without a choice (its
// stored value lies outside it) is none; Divisions is none while the user
// has not touched the spin edit.
struct TDisplayPageChoices {
    std::optional<int> View, TrendMode, Direction, Background, TapeScale, ShownSM, ShownCT;
    std::string Label;
    std::optional<int> Divisions;
};

// Which controls the device has and what their lists offer.
struct TDisplayPageControls {
    std::vector<std::string> Views, TrendModes, TapeScales, ShownSM, ShownCT;
    bool TrendMode = false, Label = false, Divisions = false, TapeScale = false, Counters = false;
    bool SchemeButton = false;
    int MaxDivisions = 0;
};

// How a slot's colour cell is painted.
struct TSlotSwatch {
    bool Known = false;   // the index lies inside the device's colours
    bool NoColour = false;  // white with a red cross
    std::uint32_t Colour = 0;  // red in the low byte
};
TSlotSwatch SwatchOfColour(std::uint32_t colour);

class TDisplayPageFrameModel final : public rtl::TGridSource {
public:
    enum TCol : int { colNo = 0, colChannel, colColor, colLineWidth, colLow, colHigh, colCount };
    // Copy menu tags apart from the page numbers.
    static constexpr std::int32_t CopyAllTag = -1, CopyChosenTag = -2;

    explicit TDisplayPageFrameModel(TChannelFrameHost& host) : FHost(host) {}

    // A device without display pages keeps the former layout.
    void SetConfig(TRegConfig* config);
    TRegConfig* Config() const noexcept { return FConfig; }
    const rtl::TGridLayout& Layout() const noexcept { return FLayout; }
    const TDisplayPageControls& Controls() const noexcept { return FControls; }
    const TMenuItem& ChannelMenu() const noexcept { return FChannelMenu; }

    // n held below the page count; -1 when there are no pages.
    void ShowPage(int n);
    int ShownPage() const noexcept { return FShown; }
    bool HasShownPage() const;
    // The shown page's settings as the controls show them.
    TDisplayPageChoices Choices() const;
    // Stores the controls into the shown page.
    void Apply(const TDisplayPageChoices& choices);

    TSlotSwatch SlotSwatch(unsigned slot) const;
    TSlotSwatch ColourItem(int item) const;

    // The copy menu of the shown page, empty with a single page.
    TMenuItem CopyMenu() const;
    void CopyMenuChoice(std::int32_t tag);

    // The scheme editor: usable with a loaded configuration of a device
    // with schemes.
    bool CanEditScheme() const;
    bool EditScheme();
    TSchemeEditorCall SchemeEditor;

    // Every slot of every page; the first problem shows its page (after
    // OnPageShown), calls OnError and is reported on its cell.
    bool Validate(TEditorFocus& focus, TPrompt& prompt);
    std::function<void()> OnError;
    std::function<void()> OnPageShown;

    void DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) override;
    bool CreateEditor(int col, int row, rtl::TGridEditor& editor) override;
    void StoreEditor(int col, int row, const rtl::TGridEditor& editor) override;
    void EditorButtonClick(int col, int row, rtl::TGridEditor& editor) override;
    bool CanMoveRow(int from, int to) override;
    void ExchangeRows(int row1, int row2) override;

private:
    unsigned PageCount() const;
    unsigned SlotCount() const;
    TRegDisplayPageChannelConfig* Slot(int row) const;
    bool HasLineWidth(const TRegDisplayPageChannelConfig& slot) const;
    bool HasScaleCells(const TRegDisplayPageChannelConfig& slot) const;
    void PresetScale(TRegDisplayPageChannelConfig& slot) const;
    void CopyTo(unsigned target);

    TChannelFrameHost& FHost;
    TRegConfig* FConfig = nullptr;
    rtl::TGridLayout FLayout;
    TDisplayPageControls FControls;
    TMenuItem FChannelMenu;
    int FShown = -1;
};

}  // namespace Configurator
