/*
 * Shows the display pages of a configuration as grid rows and writes the edited values straight
 * back into it. SetConfig comes first: it keeps the pointer the other calls read and fits the
 * columns to what the device supports. Row 0 is the header, rows 1 to PageCount() are the pages,
 * and a tablo row may follow. Stored values reach the lists through ListChoiceOf or
 * FixedListEditor and return through StoreListChoice, so a value outside its list shows no
 * selection and survives until something is picked. Scheme pages are edited in place by the
 * SchemeEditor callback.
 */
#include "configurator/core/Configdisplayframe.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/StringList.h"

namespace Configurator {

namespace {

const char* const DisplayHeader[TDisplayFrameModel::colCount] = {
    "Страница №", "Вид", "Фон", "Направление", "Тренд", "Масштаб", "Описание", "Мнемосхема"};

std::vector<std::string> TextItems(const char* const* texts, int count) { return {texts, texts + count}; }

// An index outside the list becomes -1, which StoreListChoice ignores, so an editor closed without
// a pick does not overwrite a stored value the list lacks.
void FixedListEditor(rtl::TGridEditor& e, std::vector<std::string> items, int index) {
    e.Kind = rtl::TGridEditorKind::Combo;
    e.ItemIndex = index >= 0 && index < int(items.size()) ? index : -1;
    e.Items = std::move(items);
}

}  // namespace

std::vector<std::string> StringListItems(const rtl::TStringList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
}

// With count 2 the values 0 and 1 come back as they are, while -1 and 2 give none; an empty list
// gives none for any value.
std::optional<int> ListChoiceOf(int value, std::size_t count) {
    if (value >= 0 && std::size_t(value) < count) return value;
    return std::nullopt;
}

int ClampListIndex(int index, int count) noexcept {
    // The upper bound goes first so that an empty list still ends at 0: index 0 with count 0
    // becomes -1 here and 0 below. Index 5 with count 3 gives 2.
    if (index >= count) index = count - 1;
    return index < 0 ? 0 : index;
}

std::string SchemeButtonText(const TRegConfig& config, unsigned page) {
    // The bound is tested before Pages[page] is read, so a page with no scheme entry counts as
    // empty.
    const bool empty = config.MS.IsEmpty() || page >= config.MS.Pages.size() || config.MS.Pages[page].IsEmpty();
    return empty ? "создать" : "изменить";
}

std::string SchemeEditorCaption(const TRegConfig& config, unsigned page) {
    std::string caption = rtl::Format("Мнемосхема - страница %d ", int(page + 1));
    if (page < config.DisplayPages.size() && !config.DisplayPages[page].Label.empty())
        caption += "(" + config.DisplayPages[page].Label + ")";
    return caption;
}

bool EditSchemePage(TRegConfig& config, unsigned page, const TSchemeEditorCall& editor) {
    // Calling an unset std::function throws, so the callback is tested along with the index. The
    // editor gets the configuration's own page, not a copy, so an accepted edit needs no storing
    // afterwards.
    if (!editor || page >= config.MS.Pages.size()) return false;
    return editor(config, SchemeEditorCaption(config, page), config.MS.Pages[page]);
}

// ---- Display settings ----

unsigned TDisplayFrameModel::PageCount() const {
    // The smaller of the two counts, so a row never points past DisplayPages: 8 pages declared and
    // 6 held give 6. No configuration gives 0, which SetConfig and CanMoveRow rely on as their
    // null check.
    return FConfig ? unsigned(std::min<std::size_t>(FConfig->Info.DisplayPageCount, FConfig->DisplayPages.size()))
                   : 0;
}

bool TDisplayFrameModel::HasTabloRow() const { return FConfig && FConfig->Info.HasTabloPage(); }

void TDisplayFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    // Also catches a null config before config->Info is read below. FConfig is already replaced at
    // this point, since PageCount() reads it.
    if (PageCount() == 0) return;
    const TRegInfo& info = config->Info;
    // Header, pages and the optional tablo row: 6 pages with a tablo make 8 rows.
    FLayout.SetSize(colCount, int(PageCount()) + 1 + (HasTabloRow() ? 1 : 0));
    FLayout.SetFixed(1, 1);
    // Wider than the recorder family's old forms: our font clips "Страница №"
    // and "горизонтально" at their widths.
    FLayout.SetDefaultColWidth(DisplayColWidth);
    const int w = FLayout.DefaultColWidth();
    FLayout.SetColWidth(colPage, w);
    FLayout.SetColWidth(colView, w);
    FLayout.SetColWidth(colBackground, 70);
    FLayout.SetColWidth(colDirection, w + 20);
    // A column the device lacks gets width 0 instead of being removed, so the TCol numbers stay
    // valid as grid column indexes.
    FLayout.SetColWidth(colTrend, info.TrendLayoutCount >= 2 ? w + 20 : 0);
    FLayout.SetColWidth(colTapeScale, info.HasTapeScale() ? w : 0);
    FLayout.SetColWidth(colLabel, info.HasDisplayPageUse() ? w + 40 : 0);
    FLayout.SetColWidth(colScheme, info.HasSchemePages() ? w : 0);
}

std::optional<int> TDisplayFrameModel::VisualAlarmChoice() const {
    return FConfig ? ListChoiceOf(FConfig->VisualAlarmMode, 2) : std::nullopt;
}

std::optional<int> TDisplayFrameModel::TrendDirectionChoice() const {
    return FConfig ? ListChoiceOf(FConfig->TrendDir, 2) : std::nullopt;
}

void TDisplayFrameModel::Apply(std::optional<int> visualAlarm, std::optional<int> trendDirection) {
    if (!FConfig) return;
    StoreListChoice(visualAlarm, 2, FConfig->VisualAlarmMode);
    StoreListChoice(trendDirection, 2, FConfig->TrendDir);
}

void TDisplayFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    if (row == 0) {
        look.Text = DisplayHeader[col];
        look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    // Row 1 is page 0. TabloRow() returns a row number even for a device without a tablo, hence
    // the separate HasTabloRow() test below.
    if (row <= int(PageCount()))
        DescribePage(col, unsigned(row - 1), focused, look);
    else if (row == TabloRow() && HasTabloRow())
        DescribeTablo(col, focused, look);
}

// p indexes DisplayPages unchecked, so the caller has to keep it below PageCount(). A feature the
// device lacks is greyed under the same condition by which CreatePageEditor refuses an editor; the
// two have to change together.
void TDisplayFrameModel::DescribePage(int col, unsigned p, bool focused, rtl::TGridCellLook& look) const {
    const TRegInfo& info = FConfig->Info;
    const TRegDisplayPageConfig& page = FConfig->DisplayPages[p];
    switch (col) {
        case colPage:
            look.Text = std::to_string(p + 1);
            look.HAlign = rtl::TGridHAlign::Center;
            break;
        case colView: SetEnumCellText(look, page.View, info.DisplayPageKindNames); break;
        case colBackground: SetEnumCellText(look, page.Background, DisplayBackgroundTexts, 2); break;
        case colDirection: SetEnumCellText(look, page.Direction, DisplayDirectionTexts, 2); break;
        case colTrend:
            if (info.TrendLayoutCount > 1)
                SetEnumCellText(look, page.TrendMode, info.TrendLayoutNames);
            else
                GreyCell(look, focused);
            break;
        case colTapeScale:
            if (info.HasTapeScale())
                SetEnumCellText(look, page.TapeScale, info.CycleCountNamesC);
            else
                GreyCell(look, focused);
            break;
        case colLabel:
            if (info.HasDisplayPageUse())
                look.Text = page.Label;
            else
                GreyCell(look, focused);
            break;
        case colScheme:
            if (info.HasSchemePages())
                PaintButtonCell(look, SchemeButtonText(*FConfig, p));
            else
                GreyCell(look, focused);
            break;
        default: break;
    }
}

void TDisplayFrameModel::DescribeTablo(int col, bool focused, rtl::TGridCellLook& look) const {
    const TRegDisplayPageTabloConfig& tablo = FConfig->Tablo;
    switch (col) {
        case colPage:
            look.Text = "Табло";
            look.HAlign = rtl::TGridHAlign::Center;
            break;
        case colView: look.Text = "табло"; break;
        case colBackground: SetEnumCellText(look, tablo.Background, DisplayBackgroundTexts, 2); break;
        case colLabel: look.Text = tablo.Label; break;
        default: GreyCell(look, focused); break;
    }
}

bool TDisplayFrameModel::CreatePageEditor(int col, unsigned p, rtl::TGridEditor& e) const {
    const TRegInfo& info = FConfig->Info;
    const TRegDisplayPageConfig& page = FConfig->DisplayPages[p];
    switch (col) {
        case colView: FixedListEditor(e, StringListItems(info.DisplayPageKindNames), page.View); return true;
        case colBackground: FixedListEditor(e, TextItems(DisplayBackgroundTexts, 2), page.Background); return true;
        case colDirection: FixedListEditor(e, TextItems(DisplayDirectionTexts, 2), page.Direction); return true;
        case colTrend:
            if (info.TrendLayoutCount < 2) return false;
            FixedListEditor(e, StringListItems(info.TrendLayoutNames), page.TrendMode);
            return true;
        case colTapeScale:
            if (!info.HasTapeScale()) return false;
            FixedListEditor(e, StringListItems(info.CycleCountNamesC), page.TapeScale);
            return true;
        case colLabel:
            if (!info.HasDisplayPageUse()) return false;
            e.Kind = rtl::TGridEditorKind::Text;
            e.Text = page.Label;
            e.MaxLength = PageLabelLength;
            return true;
        case colScheme:
            if (!info.HasSchemePages()) return false;
            e.Kind = rtl::TGridEditorKind::Button;
            e.Text = SchemeButtonText(*FConfig, p);
            return true;
        default: return false;
    }
}

bool TDisplayFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    if (!FConfig || col < 1 || col >= colCount || row < 1) return false;
    if (row <= int(PageCount())) return CreatePageEditor(col, unsigned(row - 1), e);
    if (row != TabloRow() || !HasTabloRow()) return false;
    if (col == colBackground) {
        FixedListEditor(e, TextItems(DisplayBackgroundTexts, 2), FConfig->Tablo.Background);
        return true;
    }
    if (col != colLabel) return false;
    e.Kind = rtl::TGridEditorKind::Text;
    e.Text = FConfig->Tablo.Label;
    e.MaxLength = TabloLabelLength;
    return true;
}

void TDisplayFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    if (!FConfig || row < 1) return;
    const TRegInfo& info = FConfig->Info;
    // This optional is set even for text editors; a missing selection arrives as -1 and is dropped
    // by the >= 0 test in StoreListChoice.
    const std::optional<int> choice = e.ItemIndex;
    // Handled before the page rows and left with a return, because row - 1 would lie past the last
    // page.
    if (row == TabloRow() && HasTabloRow()) {
        if (col == colBackground) StoreListChoice(choice, 2, FConfig->Tablo.Background);
        if (col == colLabel) FConfig->Tablo.Label = e.Text;
        return;
    }
    if (row > int(PageCount())) return;
    TRegDisplayPageConfig& page = FConfig->DisplayPages[row - 1];
    switch (col) {
        case colView: StoreListChoice(choice, info.DisplayPageKindCount, page.View); break;
        case colBackground: StoreListChoice(choice, 2, page.Background); break;
        case colDirection: StoreListChoice(choice, 2, page.Direction); break;
        case colTrend: StoreListChoice(choice, info.TrendLayoutCount, page.TrendMode); break;
        // Held to TapeScaleLimit rather than to the length of the name list: the highest index
        // stored is 7.
        case colTapeScale: StoreListChoice(choice, TapeScaleLimit, page.TapeScale); break;
        case colLabel: page.Label = e.Text; break;
        default: break;
    }
}

void TDisplayFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    if (!FConfig || col != colScheme || row < 1 || row > int(PageCount())) return;
    const unsigned page = unsigned(row - 1);
    if (!EditSchemePage(*FConfig, page, SchemeEditor)) return;
    // The open editor and the cell carry separate texts, so both are refreshed; a first scheme
    // turns them from "создать" to "изменить".
    editor.Text = SchemeButtonText(*FConfig, page);
    FHost.RepaintRow(row);
}

bool TDisplayFrameModel::CanMoveRow(int from, int to) {
    // With 6 pages, rows 1 to 6 may trade places, while the header and a tablo in row 7 may not.
    // Without a configuration last is 0 and every pair is refused.
    const int last = int(PageCount());
    return from >= 1 && to >= 1 && from <= last && to <= last;
}

void TDisplayFrameModel::ExchangeRows(int row1, int row2) {
    if (CanMoveRow(row1, row2)) FConfig->SwapDisplayPages(std::size_t(row1 - 1), std::size_t(row2 - 1));
}

}  // namespace Configurator
