/*
 * Edits one display page at a time: its page-wide choices and the grid of its channel slots.
 * SetConfig builds the channel menu and the list contents and fits the page selection to the
 * device; ShowPage sets FShown, on which the choices, the grid, the copying and the scheme editing
 * act. Grid rows are turned into slots by Slot(), which points into the configuration, so edits
 * take effect at once. Page-wide values leave through Choices() and return through Apply().
 * Validate is not limited to the shown page and moves FShown to the first slot that fails.
 */
#include "configurator/core/Configdisplaypageframe.h"

#include <algorithm>
#include <cmath>

#include "configurator/core/Msdialogs.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace Configurator {

namespace {

const char* const SlotHeader[TDisplayPageFrameModel::colCount] = {"№", "Канал", "Цвет", "Толщина", "Низ", "Верх"};
const char* const ShownSMTexts[] = {"нет", "СМ1", "СМ1, СМ2", "СМ1, СМ2, СМ3", "СМ1, СМ2, СМ3, СМ4"};
const char* const ShownCTTexts[] = {"нет", "СЧ1", "СЧ1, СЧ2", "СЧ1, СЧ2, СЧ3", "СЧ1, СЧ2, СЧ3, СЧ4"};
constexpr int ShownListLength = 5;
const char* const ScaleEditFormat = "0.0#####";

// count includes the leading entry "нет", so 2 summators ask for 3 texts. The cut at
// ShownListLength keeps the end pointer inside the five-entry arrays when a device has more than
// 4.
std::vector<std::string> FirstTexts(const char* const* texts, unsigned count) {
    return {texts, texts + std::min<unsigned>(count, ShownListLength)};
}

// Halves away from zero, as the edit shows the stored decimals.
double RoundToDigits(float value, int digits) {
    // With 1 digit, 1.25 becomes 12.5, rounds to 13 and returns as 1.3; -1.25 gives -1.3.
    const double scale = std::pow(10.0, digits);
    return std::round(double(value) * scale) / scale;
}

}  // namespace

TSlotSwatch SwatchOfColour(std::uint32_t colour) {
    return {true, colour == NoTrendColour, colour == NoTrendColour ? 0xFFFFFFu : colour};
}

unsigned TDisplayPageFrameModel::PageCount() const {
    return FConfig ? unsigned(std::min<std::size_t>(FConfig->Info.DisplayPageCount, FConfig->DisplayPages.size()))
                   : 0;
}

unsigned TDisplayPageFrameModel::SlotCount() const {
    return PageCount() == 0 ? 0 : unsigned(FConfig->DisplayPages[0].Channels.size());
}

// The sign is tested before the cast, since a negative FShown stands for no page. True also
// implies that FConfig is set, so methods that pass this test read it without another check.
bool TDisplayPageFrameModel::HasShownPage() const { return FShown >= 0 && unsigned(FShown) < PageCount(); }

// Row 1 is slot 0. Null covers the header row, a missing page and a row past the slots; a non-null
// result also means FConfig is set. The method is const, yet the slot it returns is writable
// configuration data.
TRegDisplayPageChannelConfig* TDisplayPageFrameModel::Slot(int row) const {
    if (!HasShownPage() || row < 1) return nullptr;
    auto& slots = FConfig->DisplayPages[std::size_t(FShown)].Channels;
    return std::size_t(row - 1) < slots.size() ? &slots[std::size_t(row - 1)] : nullptr;
}

void TDisplayPageFrameModel::SetConfig(TRegConfig* config) {
    FConfig = config;
    FChannelMenu = {};
    if (!config) return;
    const TRegInfo& info = config->Info;
    BuildChannelMenu(*config, FChannelMenu, info.GetDisplayChannelKindMask());
    FControls.Views = StringListItems(info.DisplayPageKindNames);
    FControls.TrendModes = StringListItems(info.TrendLayoutNames);
    if (PageCount() > 0) {
        FControls.TrendMode = info.TrendLayoutCount > 1;
        FControls.Label = info.HasDisplayPageUse();
        FControls.Divisions = info.HasDisplayScale();
        FControls.MaxDivisions = int(MaxTrendDivisions(info));
        FControls.TapeScale = info.HasTapeScale();
        FControls.TapeScales = StringListItems(info.CycleCountNamesC);
        FControls.Counters = info.SummatorCount > 0 || info.CounterCount > 0;
        FControls.ShownSM = FirstTexts(ShownSMTexts, info.SummatorCount + 1);
        FControls.ShownCT = FirstTexts(ShownCTTexts, info.CounterCount + 1);
        FControls.SchemeButton = info.HasSchemePages();
        FLayout.SetSize(colCount, int(SlotCount()) + 1);
        FLayout.SetFixed(1, 1);
        const int widths[colCount] = {25, 101, 70, info.TrendNumberCount > 1 ? 65 : 0, 70, 70};
        for (int c = 0; c < colCount; ++c) FLayout.SetColWidth(c, widths[c]);
    }
    // Fits the page shown so far to the new device: index 5 becomes 3 when there are 4 pages.
    ShowPage(FShown);
}

void TDisplayPageFrameModel::ShowPage(int n) {
    // No pages give -1, and a negative n passes through as no page. Once at -1 the value stays
    // there through further SetConfig calls until ShowPage gets an index of 0 or more.
    FShown = std::min(n, int(PageCount()) - 1);
}

TDisplayPageChoices TDisplayPageFrameModel::Choices() const {
    TDisplayPageChoices c;
    if (!HasShownPage()) return c;
    const TRegDisplayPageConfig& page = FConfig->DisplayPages[std::size_t(FShown)];
    c.View = ListChoiceOf(page.View, FControls.Views.size());
    c.TrendMode = ListChoiceOf(page.TrendMode, FControls.TrendModes.size());
    c.Direction = ListChoiceOf(page.Direction, 2);
    c.Background = ListChoiceOf(page.Background, 2);
    c.TapeScale = ListChoiceOf(page.TapeScale, FControls.TapeScales.size());
    c.ShownSM = ListChoiceOf(page.ShownSM, FControls.ShownSM.size());
    c.ShownCT = ListChoiceOf(page.ShownCT, FControls.ShownCT.size());
    c.Label = page.Label;
    c.Divisions = page.Divisions;
    return c;
}

void TDisplayPageFrameModel::Apply(const TDisplayPageChoices& c) {
    if (!HasShownPage()) return;
    const TRegInfo& info = FConfig->Info;
    TRegDisplayPageConfig& page = FConfig->DisplayPages[std::size_t(FShown)];
    StoreListChoice(c.View, info.DisplayPageKindCount, page.View);
    StoreListChoice(c.TrendMode, info.TrendLayoutCount, page.TrendMode);
    StoreListChoice(c.Direction, 2, page.Direction);
    StoreListChoice(c.Background, 2, page.Background);
    StoreListChoice(c.TapeScale, TapeScaleLimit, page.TapeScale);
    // These two are held only at the lower end; the upper end rests on the caller picking from
    // FControls.ShownSM and FControls.ShownCT.
    if (c.ShownSM) page.ShownSM = std::max(*c.ShownSM, 0);
    if (c.ShownCT) page.ShownCT = std::max(*c.ShownCT, 0);
    // Unlike the optional choices, the label is written every time, so c has to carry the current
    // text, as a result of Choices() does.
    page.Label = c.Label;
    if (c.Divisions) page.Divisions = std::clamp(*c.Divisions, 0, FControls.MaxDivisions);
}

TSlotSwatch TDisplayPageFrameModel::ColourItem(int item) const {
    if (!FConfig || item < 0 || std::size_t(item) >= FConfig->Info.TrendColors.size() ||
        item >= FConfig->Info.TrendColorCount)
        return {};
    return SwatchOfColour(FConfig->Info.TrendColors[std::size_t(item)]);
}

TSlotSwatch TDisplayPageFrameModel::SlotSwatch(unsigned slot) const {
    const TRegDisplayPageChannelConfig* s = Slot(int(slot) + 1);
    return s ? ColourItem(s->Color) : TSlotSwatch{};
}

bool TDisplayPageFrameModel::HasLineWidth(const TRegDisplayPageChannelConfig& slot) const {
    // Reads FConfig unchecked, so the slot has to come from Slot(). Drawing, opening and storing
    // share this test, which keeps a grey cell from being edited.
    return !slot.IsEmpty() && IsAnalogChannelKind(slot.Channel.Kind) && FConfig->Info.TrendNumberCount > 1;
}

bool TDisplayPageFrameModel::HasScaleCells(const TRegDisplayPageChannelConfig& slot) const {
    return !slot.IsEmpty() &&
           (IsAnalogChannelKind(slot.Channel.Kind) || FConfig->Info.FirmwareVersion < RegVersion(1, 6, 0));
}

void TDisplayPageFrameModel::DescribeCell(int col, int row, bool focused, rtl::TGridCellLook& look) {
    if (!FConfig || col < 0 || col >= colCount) return;
    look.HAlign = rtl::TGridHAlign::Center;
    if (row == 0) {
        look.Text = SlotHeader[col];
        return;
    }
    if (col == colNo) {
        look.Text = rtl::Format("%u", unsigned(row));
        return;
    }
    look.HAlign = rtl::TGridHAlign::Left;
    const TRegDisplayPageChannelConfig* slot = Slot(row);
    if (!slot) return;
    switch (col) {
        case colChannel: PaintButtonCell(look, FConfig->GetPageChannelFullName(*slot)); break;
        case colColor:
            if (slot->IsEmpty())
                GreyCell(look, focused);
            else
                look.CustomPaint = true;
            break;
        case colLineWidth:
            if (HasLineWidth(*slot))
                SetEnumCellText(look, slot->LineWidth, FConfig->Info.TrendNumberNames);
            else
                GreyCell(look, focused);
            break;
        default:
            if (!HasScaleCells(*slot)) {
                GreyCell(look, focused);
                break;
            }
            look.HAlign = rtl::TGridHAlign::Right;
            look.Text = col == colLow ? slot->ScaleLowText() : slot->ScaleHighText();
            break;
    }
}

bool TDisplayPageFrameModel::CreateEditor(int col, int row, rtl::TGridEditor& e) {
    const TRegDisplayPageChannelConfig* slot = Slot(row);
    if (!slot) return false;
    const TRegInfo& info = FConfig->Info;
    switch (col) {
        case colChannel:
            e.Kind = rtl::TGridEditorKind::Button;
            e.Text = FConfig->GetPageChannelName(*slot);
            return true;
        case colColor: {
            if (slot->IsEmpty()) return false;
            e.Kind = rtl::TGridEditorKind::Combo;
            e.OwnerDraw = true;
            const std::size_t n = std::min<std::size_t>(info.TrendColors.size(), info.TrendColorCount);
            e.Items.assign(n, std::string());
            e.ItemIndex = -1;
            if (slot->Color < n) {
                // A palette can repeat a colour, so the first equal entry is selected: with
                // colours A, B, A and a stored index of 2 the choice is 0.
                const auto first = std::find(info.TrendColors.begin(), info.TrendColors.begin() + long(n),
                                             info.TrendColors[slot->Color]);
                e.ItemIndex = int(first - info.TrendColors.begin());
            }
            return true;
        }
        case colLineWidth:
            if (!HasLineWidth(*slot)) return false;
            e.Kind = rtl::TGridEditorKind::Combo;
            e.Items = StringListItems(info.TrendNumberNames);
            e.ItemIndex = slot->LineWidth < e.Items.size() ? slot->LineWidth : -1;
            return true;
        case colLow:
        case colHigh:
            if (!HasScaleCells(*slot)) return false;
            e.Kind = rtl::TGridEditorKind::Numeric;
            e.Format = ScaleEditFormat;
            e.Min = -SlotScaleLimit;
            e.Max = SlotScaleLimit;
            // A float holds 0.1 as about 0.100000001; rounding to the stored digits puts 0.1 in
            // the editor.
            e.Number = col == colLow ? RoundToDigits(slot->ScaleLow, slot->ScaleLowDigits)
                                     : RoundToDigits(slot->ScaleHigh, slot->ScaleHighDigits);
            return true;
        default: return false;
    }
}

void TDisplayPageFrameModel::StoreEditor(int col, int row, const rtl::TGridEditor& e) {
    TRegDisplayPageChannelConfig* slot = Slot(row);
    if (!slot) return;
    const TRegInfo& info = FConfig->Info;
    // The conditions of CreateEditor are tested again before anything is written. The channel
    // column is absent because EditorButtonClick stores the channel itself.
    switch (col) {
        case colColor:
            if (!slot->IsEmpty()) StoreListChoice(std::optional<int>(e.ItemIndex), info.TrendColorCount, slot->Color);
            break;
        case colLineWidth:
            if (HasLineWidth(*slot))
                StoreListChoice(std::optional<int>(e.ItemIndex), info.TrendNumberCount, slot->LineWidth);
            break;
        case colLow:
            if (HasScaleCells(*slot))
                ClampAndRound(e.Number, -SlotScaleLimit, SlotScaleLimit, slot->ScaleLow, slot->ScaleLowDigits);
            break;
        case colHigh:
            if (HasScaleCells(*slot))
                ClampAndRound(e.Number, -SlotScaleLimit, SlotScaleLimit, slot->ScaleHigh, slot->ScaleHighDigits);
            break;
        default: break;
    }
}

// Gives a newly chosen channel a matching scale. An index past the channel list, an input whose
// scale cannot be read, and kinds without a case leave the slot's scale as it was.
void TDisplayPageFrameModel::PresetScale(TRegDisplayPageChannelConfig& slot) const {
    const unsigned index = slot.Channel.Index;
    switch (slot.Channel.Kind) {
        case ckAI: {
            float low = 0, high = 0;
            int lowDigits = 0, highDigits = 0;
            if (index >= FConfig->AI.size() || !FConfig->GetAIScale(index, low, highDigits, high, lowDigits)) return;
            ClampAndRound(low, -SlotScaleLimit, SlotScaleLimit, slot.ScaleLow, slot.ScaleLowDigits);
            ClampAndRound(high, -SlotScaleLimit, SlotScaleLimit, slot.ScaleHigh, slot.ScaleHighDigits);
            break;
        }
        case ckAO: {
            if (index >= FConfig->AO.size()) return;
            const TRegAOConfig& ao = FConfig->AO[index];
            float low = slot.ScaleLow, high = slot.ScaleHigh;
            ao.GetRange(low, high);
            slot.ScaleLow = low;
            slot.ScaleHigh = high;
            slot.ScaleLowDigits = slot.ScaleHighDigits = std::uint8_t(ao.GetDigits());
            break;
        }
        case ckTTL:
            slot.ScaleLow = 0.0f;
            slot.ScaleHigh = 100.0f;
            slot.ScaleLowDigits = slot.ScaleHighDigits = 1;
            break;
        default: break;
    }
}

void TDisplayPageFrameModel::EditorButtonClick(int col, int row, rtl::TGridEditor& editor) {
    TRegDisplayPageChannelConfig* slot = Slot(row);
    if (!slot || col != colChannel) return;
    // The menu tag packs the kind above the low 16 bits and the index into them: kind 2 with index
    // 5 is 0x20005. The mask keeps a larger index from spilling into the kind.
    UpdateChannelMenu(*FConfig, FChannelMenu, std::int32_t(slot->Channel.Kind) << 16 | (slot->Channel.Index & 0xFFFF),
                      TRegChannelRef{});
    const auto tag = FHost.ChooseMenu(FChannelMenu);
    if (!tag) return;
    slot->Channel.Kind = std::uint8_t(*tag >> 16);
    slot->Channel.Index = std::uint32_t(*tag & 0xFFFF);
    // Has to follow the two assignments, as it reads the new kind and index. Picking the same
    // channel again can also replace a scale typed by hand.
    PresetScale(*slot);
    editor.Text = FConfig->GetPageChannelName(*slot);
    // The whole row, because the kind also decides whether the line width and scale cells are
    // open.
    FHost.RepaintRow(row);
}

bool TDisplayPageFrameModel::CanMoveRow(int from, int to) {
    const int last = int(SlotCount());
    return HasShownPage() && from >= 1 && to >= 1 && from <= last && to <= last;
}

void TDisplayPageFrameModel::ExchangeRows(int row1, int row2) {
    if (CanMoveRow(row1, row2))
        FConfig->DisplayPages[std::size_t(FShown)].SwapSlots(std::size_t(row1 - 1), std::size_t(row2 - 1));
}

// ---- Copy ----

TMenuItem TDisplayPageFrameModel::CopyMenu() const {
    TMenuItem menu;
    if (!HasShownPage()) return menu;
    for (unsigned i = 0; i < PageCount(); ++i) {
        // The tags are zero-based page indexes, so CopyMenuChoice can tell pages from the two
        // special entries only as long as CopyAllTag and CopyChosenTag are negative.
        if (int(i) == FShown) continue;
        AddMenuItem(menu, rtl::Format(rtl::LoadStr(136), i + 1), std::int32_t(i)).Hint =
            rtl::Format(rtl::LoadStr(137), i + 1);
    }
    if (menu.Items.empty()) return menu;
    AddCopyAllAndChosen(menu, CopyAllTag, CopyChosenTag, 138);
    return menu;
}

void TDisplayPageFrameModel::CopyTo(unsigned target) {
    // Copying a page onto itself or past the last page is ignored. FShown is not checked here;
    // CopyMenuChoice does that before calling.
    if (target < PageCount() && int(target) != FShown) FConfig->CopyDisplayPage(std::size_t(FShown), target);
}

void TDisplayPageFrameModel::CopyMenuChoice(std::int32_t tag) {
    if (!HasShownPage()) return;
    if (tag >= 0) {
        CopyTo(unsigned(tag));
    } else if (tag == CopyAllTag) {
        // The menu is built again to get the same targets; the filter drops separators and the
        // special entries. The temporary menu lives through the loop, because the range binds to
        // its member.
        for (const TMenuItem& item : CopyMenu().Items)
            if (!item.Separator && item.Tag >= 0) CopyTo(unsigned(item.Tag));
    } else if (tag == CopyChosenTag) {
        const auto pageName = [this](unsigned p) {
            return NameWithComment(rtl::Format("Страница %u", p + 1), FConfig->DisplayPages[p].Label);
        };
        std::vector<TCopyRow> rows;
        // The last field is the page index, since row position and page differ: with page 0 shown,
        // the first row is page 1.
        for (unsigned j = 0; j < PageCount(); ++j)
            if (int(j) != FShown) rows.push_back({pageName(j), FConfig->DisplayPages[j].Label, int(j)});
        if (const auto targets = FHost.ChooseCopyTargets(pageName(unsigned(FShown)), rows))
            for (int t : *targets) CopyTo(unsigned(t));
    }
}

// ---- Scheme and check ----

bool TDisplayPageFrameModel::CanEditScheme() const {
    return FConfig && !FConfig->Empty && FConfig->Info.HasSchemePages();
}

bool TDisplayPageFrameModel::EditScheme() {
    // The order matters: CanEditScheme() establishes FConfig before it is dereferenced.
    // EditSchemePage still refuses when no editor is set or the page has no scheme entry.
    return CanEditScheme() && HasShownPage() && EditSchemePage(*FConfig, unsigned(FShown), SchemeEditor);
}

bool TDisplayPageFrameModel::Validate(TEditorFocus& focus, TPrompt& prompt) {
    if (!FConfig) return true;
    // From 1.6.0 on, the scale check covers the analog kinds, which are the ones with scale cells
    // there; for older firmware it covers kinds up to ckTTL.
    const bool recent = FConfig->Info.FirmwareVersion >= RegVersion(1, 6, 0);
    for (unsigned i = 0; i < PageCount(); ++i) {
        const auto& slots = FConfig->DisplayPages[i].Channels;
        for (unsigned j = 0; j < slots.size(); ++j) {
            const TRegDisplayPageChannelConfig& slot = slots[j];
            if (slot.IsEmpty()) continue;
            std::string message;
            int col = colChannel;
            // An unusable channel is reported first, and its scale is not looked at. A scale with
            // equal ends fails too and points to the high column.
            if (!FConfig->IsChannelRefUsable(slot.Channel)) {
                message = rtl::Format(rtl::LoadStr(43), i + 1, j + 1, FConfig->GetChannelName(slot.Channel));
            } else if ((recent ? IsAnalogChannelKind(slot.Channel.Kind) : slot.Channel.Kind <= ckTTL) &&
                       slot.ScaleLow == slot.ScaleHigh) {
                message = rtl::Format(rtl::LoadStr(42), i + 1, j + 1);
                col = colHigh;
            } else {
                continue;
            }
            // The failing page has to be shown before the cell is reported, because a column and
            // slot number only mean something on the shown page. Checking stops here, so one
            // problem is reported per run.
            FShown = int(i);
            if (OnPageShown) OnPageShown();
            if (OnError) OnError();
            ReportCellError(focus, prompt, col, int(j), message);
            return false;
        }
    }
    return true;
}

}  // namespace Configurator
