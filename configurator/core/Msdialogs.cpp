#include "configurator/core/Msdialogs.h"

#include <algorithm>
#include <cmath>

#include "base/Prompt.h"
#include "configurator/core/Mstexts.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace Configurator {

// ---- The shared frame ----

TMSPropertyDialog::TMSPropertyDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : Config(config), Widget(widget) {
    GeometryTexts = {std::to_string(WidgetLeft(widget)), std::to_string(WidgetTop(widget)),
                     std::to_string(WidgetWidth(widget)), std::to_string(WidgetHeight(widget))};
}

bool TMSPropertyDialog::AcceptGeometry() {
    TMSRect rect;
    if (!CheckWidgetGeometry(Config.Info, *this, rect)) return false;
    SetWidgetGeometry(Widget, rect.Left, rect.Top, rect.Width(), rect.Height());
    return true;
}

bool TMSPropertyDialog::Refuse(int id, TMSDialogControl control) { return RefuseText(rtl::LoadStr(id), control); }

bool TMSPropertyDialog::RefuseText(const std::string& text, TMSDialogControl control) {
    Focused = control;
    Prompt().ReportError(text, false);
    return false;
}

bool TMSPropertyDialog::RefuseCount(int id, unsigned limit, std::string& text, TMSDialogControl control) {
    if (Prompt().WarnYesNo(rtl::Format(rtl::LoadStr(id), limit), false)) text = std::to_string(limit);
    Focused = control;
    return false;
}

namespace {

constexpr const char* DivisionsCaption = "Кол-во делений";

// A digits-only box: a count, or a refusal naming the box.
bool ReadCount(const std::string& text, std::int32_t& count) {
    if (rtl::TryStrToInt(text, count) && count >= 0) return true;
    Prompt().ReportError(rtl::Format(NotAnIntegerText, DivisionsCaption, text), false);
    return false;
}

std::string RangeText(double value) { return rtl::FloatToStrF(value, rtl::ffGeneral, 7, 0); }

}  // namespace

// ---- Channel ----

TMSChannelDialog::TMSChannelDialog(const TRegConfig& config, const TRegMSWidgetItem& widget, std::uint8_t kinds)
    : TMSPropertyDialog(config, widget) {
    BuildChannelMenu(config, ChannelMenu, static_cast<std::uint8_t>(kinds & ~1u));
    ChannelText = config.GetChannelFullNameOf(Fields()[8], Fields()[9]);
}

void TMSChannelDialog::PrepareChannelMenu() {
    UpdateChannelMenu(Config, ChannelMenu, Fields()[8] << 16 | Fields()[9], TRegChannelRef{});
}

void TMSChannelDialog::PickChannel(std::int32_t tag) {
    Fields()[8] = static_cast<std::uint8_t>(tag >> 16);
    Fields()[9] = static_cast<std::uint8_t>(tag);
    ChannelText = Config.GetChannelFullNameOf(Fields()[8], Fields()[9]);
    ChannelPicked();
}

// ---- Value ----

TMSValueDialog::TMSValueDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : TMSChannelDialog(config, widget, config.Info.GetDisplayChannelKindMask()) {
    TextColour = PaletteColor(Fields()[10]);
    BackColour = PaletteColor(Fields()[11]);
}

bool TMSValueDialog::Accept() {
    if (!AcceptGeometry()) return false;
    if (!IsScaleChannelKind(ChannelKind())) return Refuse(154, mdcChoose);
    std::uint8_t* p = Fields();
    p[10] = PaletteIndex(TextColour);
    p[11] = PaletteIndex(BackColour);
    if (p[10] == p[11]) return Refuse(155, mdcColor1);
    return true;
}

// ---- Range of bar and dial ----

void TMSRangeDialog::ShowStoredRange() {
    const int group = GetChannelKindGroup(ChannelKind());
    RangeEnabled = group == 1 || group == 3;
    MinText = RangeEnabled ? RangeText(LoadF(Fields() + 10)) : std::string();
    MaxText = RangeEnabled ? RangeText(LoadF(Fields() + 14)) : std::string();
}

void TMSRangeDialog::ChannelPicked() {
    const std::uint32_t index = Fields()[9];
    double low = 0, high = 0;
    RangeEnabled = true;
    switch (ChannelKind()) {
        case ckAI: {
            float l = 0, h = 0;
            int ld = 0, hd = 0;
            Config.GetAIScale(index, l, hd, h, ld);
            low = l, high = h;
            break;
        }
        case ckAO:
            if (index < Config.AO.size()) {
                low = Config.AO[index].OutputLow.AsDouble();
                high = Config.AO[index].OutputHigh.AsDouble();
            }
            break;
        case ckTTL: high = 100; break;
        default: RangeEnabled = false; break;
    }
    MinText = RangeEnabled ? RangeText(low) : std::string();
    MaxText = RangeEnabled ? RangeText(high) : std::string();
}

bool TMSRangeDialog::AcceptRange() {
    std::uint8_t* p = Fields();
    switch (GetChannelKindGroup(ChannelKind())) {
        case 1:
        case 3: {
            double low = 0, high = 0;
            if (!rtl::TryStrToFloat(MinText, low)) return Refuse(156, mdcMin);
            if (!rtl::TryStrToFloat(MaxText, high)) return Refuse(157, mdcMax);
            if (std::fabs(low - high) < 0.00001) return Refuse(158, mdcMin);
            StoreF(p + 10, static_cast<float>(low));
            StoreF(p + 14, static_cast<float>(high));
            return true;
        }
        case 2:
            StoreF(p + 10, 0.0f);
            StoreF(p + 14, 1.0f);
            return true;
        default: return Refuse(154, mdcChoose);
    }
}

// ---- Bar ----

TMSBarDialog::TMSBarDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : TMSRangeDialog(config, widget, config.Info.GetDisplayChannelKindMask()) {
    const std::uint8_t* p = Fields();
    ShowStoredRange();
    Orientation = p[18] & 1;
    Origin = p[18] >> 1 & 1;
    Colours = {PaletteColor(p[19]), PaletteColor(p[22]), PaletteColor(p[20]), PaletteColor(p[21]),
               PaletteColor(p[23])};
}

bool TMSBarDialog::Accept() {
    if (!AcceptGeometry() || !AcceptRange()) return false;
    std::uint8_t* p = Fields();
    p[18] = static_cast<std::uint8_t>((Orientation != 0) + 2 * (Origin != 0));
    p[19] = PaletteIndex(Colours[0]);
    p[22] = PaletteIndex(Colours[1]);
    p[20] = PaletteIndex(Colours[2]);
    p[21] = PaletteIndex(Colours[3]);
    p[23] = PaletteIndex(Colours[4]);
    if (p[19] == p[22]) return Refuse(159, mdcColor1);
    if (p[21] == p[23]) return Refuse(159, mdcColor4);
    return true;
}

// ---- Dial ----

TMSCirDialog::TMSCirDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : TMSRangeDialog(config, widget, config.Info.GetSchemeCircleMask()) {
    const std::uint8_t* p = Fields();
    ShowStoredRange();
    DivisionsText = std::to_string(p[19]);
    ScaleColour = PaletteColor(p[20]);
    ColorScheme = p[21] <= 1 ? p[21] : -1;
}

bool TMSCirDialog::Accept() {
    if (!AcceptGeometry() || !AcceptRange()) return false;
    std::int32_t count = 0;
    if (!ReadCount(DivisionsText, count)) return (Focused = mdcDivisions), false;
    const unsigned limit = Config.Info.GetSchemeCircleCount();
    if (static_cast<unsigned>(count) > limit) return RefuseCount(162, limit, DivisionsText, mdcDivisions);
    std::uint8_t* p = Fields();
    p[19] = static_cast<std::uint8_t>(count);
    p[20] = PaletteIndex(ScaleColour);
    // A stored scheme the list does not know stays until one is picked.
    if (ColorScheme >= 0) p[21] = static_cast<std::uint8_t>(ColorScheme);
    return true;
}

// ---- Trend ----

unsigned MaxTrendDivisions(const TRegInfo& info) noexcept { return info.HasDisplayScale() ? 30 : 0; }

TMSTrendDialog::TMSTrendDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : TMSPropertyDialog(config, widget) {
    const TRegInfo& info = config.Info;
    const std::size_t pages = std::min<std::size_t>(info.DisplayPageCount, config.DisplayPages.size());
    const rtl::TStringList& tapes = info.CycleCountNamesC;
    for (std::size_t i = 0; i < pages; ++i) {
        const TRegDisplayPageConfig& page = config.DisplayPages[i];
        std::string entry = rtl::Format("№%d", static_cast<int>(i) + 1);
        if (!page.Label.empty()) entry += " (" + page.Label + ")";
        if (info.HasTapeScale() && page.TapeScale < tapes.Count()) entry += " [" + tapes[page.TapeScale] + "]";
        PageEntries.push_back(entry);
    }
    for (int i = 0; i < info.TrendLayoutNames.Count(); ++i) TrendModes.push_back(info.TrendLayoutNames[i]);
    const std::uint8_t* p = Fields();
    Page = p[8] < PageEntries.size() ? p[8] : -1;
    ColorScheme = p[13] <= 1 ? p[13] : -1;
    TrendMode = p[14] < TrendModes.size() ? p[14] : -1;
    Orientation = p[15] <= 1 ? p[15] : -1;
    DivisionsText = std::to_string(p[16]);
    FillChannelList(Page, LoadU32(p + 9));
}

void TMSTrendDialog::FillChannelList(int page, std::uint32_t mask) {
    Channels.clear();
    if (page < 0 || static_cast<std::size_t>(page) >= PageEntries.size()) return;
    const TRegDisplayPageConfig& config = Config.DisplayPages[static_cast<std::size_t>(page)];
    const std::size_t slots = std::min<std::size_t>({config.Channels.size(), Config.Info.TrendsPerPage, 32});
    for (std::size_t n = 0; n < slots; ++n) {
        const TRegDisplayPageChannelConfig& slot = config.Channels[n];
        if (!IsTrendChannelKind(slot.Channel.Kind)) continue;
        Channels.push_back({static_cast<unsigned>(n), slot.Color, Config.GetPageChannelName(slot),
                            slot.GetScaleText(Config, true), Config.GetChannelLabel(slot.Channel),
                            (mask >> n & 1u) != 0});
    }
}

void TMSTrendDialog::SelectPage(int page) {
    Page = page >= 0 && static_cast<std::size_t>(page) < PageEntries.size() ? page : -1;
    FillChannelList(Page, 0);
}

bool TMSTrendDialog::Accept() {
    if (!AcceptGeometry()) return false;
    std::uint8_t* p = Fields();
    // Stored values the lists do not know stay until one is picked.
    if (ColorScheme >= 0) p[13] = static_cast<std::uint8_t>(ColorScheme);
    if (TrendMode >= 0) p[14] = static_cast<std::uint8_t>(TrendMode);
    if (Orientation >= 0) p[15] = static_cast<std::uint8_t>(Orientation);
    std::int32_t count = 0;
    if (!ReadCount(DivisionsText, count)) return (Focused = mdcDivisions), false;
    const unsigned limit = MaxTrendDivisions(Config.Info);
    if (static_cast<unsigned>(count) > limit) return RefuseCount(160, limit, DivisionsText, mdcDivisions);
    if (Page < 0) return RefuseText(ChoosePageText, mdcPage);
    std::uint32_t mask = 0;
    for (const TChannelRow& row : Channels)
        if (row.Checked) mask |= 1u << row.Slot;
    if (mask == 0) return Refuse(161, mdcChannels);
    p[8] = static_cast<std::uint8_t>(Page);
    StoreU32(p + 9, mask);
    p[16] = static_cast<std::uint8_t>(count);
    return true;
}

}  // namespace Configurator
