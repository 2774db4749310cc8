#include "configurator/core/Msbuttondialogs.h"

#include <algorithm>
#include <cstring>

#include "base/Prompt.h"
#include "base/cp1251.h"
#include "configurator/core/Mstexts.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Configurator {

// ---- Set point ----

namespace {

const char* const AIEventTypes[] = {"В",
                                    "Н",
                                    "ВВ",
                                    "НН",
                                    "СВ",
                                    "СС",
                                    "Обрыв",
                                    "вД",
                                    "внД",
                                    "ско",
                                    "Выше уставки",
                                    "Ниже уставки",
                                    "Выше уставки + предупреждение",
                                    "Ниже уставки + предупреждение",
                                    "Скорость Возрастания",
                                    "Скорость Спада"};
const char* const LimitEventTypes[] = {"В", "Н", "Выше уставки", "Ниже уставки"};
const char* const AOEventTypes[] = {"Обрыв", "Обрыв цепи"};
const char* const IPEventTypes[] = {"замыкание", "Замыкание цепи ИП"};

template <std::size_t N>
std::string TypeText(unsigned type, const char* const (&texts)[N]) {
    return type < N ? texts[type] : rtl::Format("{%u}", type);
}

std::string EventEntry(unsigned slot, const std::string& type) {
    return rtl::Format("№%u (%s)", slot + 1, type);
}

template <class Records>
bool Has(const Records& records, unsigned index) {
    return index < records.size();
}

}  // namespace

std::vector<std::string> FillObjectEventList(const TRegConfig& config, unsigned kind, unsigned index) {
    std::vector<std::string> out;
    const TRegInfo& info = config.Info;
    switch (kind) {
        case okAI:
            if (!Has(config.AI, index)) break;
            for (unsigned n = 0; n < 4 && n < config.AI[index].Events.size(); ++n)
                out.push_back(EventEntry(n, TypeText(static_cast<std::uint8_t>(config.AI[index].Events[n].Type),
                                                     AIEventTypes)));
            break;
        case okDI:
            if (!Has(config.DI, index) || !Has(info.DIChannels, index)) break;
            for (unsigned n = 0; n < 2; ++n)
                out.push_back(EventEntry(
                    n, info.DIChannels[index].GetModeName(config.DI[index].Events[n].EventType() & 0x0F)));
            break;
        case okSM: {
            // Totaliser events come first, then those of the summator.
            if (info.TotaliserCount > 0 && Has(config.TTL, index))
                for (unsigned n = 0; n < info.GetTTLCounterCount(); ++n)
                    out.push_back(EventEntry(
                        static_cast<unsigned>(out.size()),
                        TypeText(config.TTL[index].Events[n].EventType() & 0x0Fu, LimitEventTypes)));
            if (info.SummatorCount > 0 && Has(config.SM, index))
                for (unsigned n = 0; n < 2; ++n)
                    out.push_back(EventEntry(static_cast<unsigned>(out.size()),
                                             TypeText(config.SM[index].Events[n].EventType, LimitEventTypes)));
            break;
        }
        case okCT:
            if (!Has(config.CT, index)) break;
            for (unsigned n = 0; n < 2; ++n)
                out.push_back(EventEntry(n, TypeText(config.CT[index].Events[n].EventType, LimitEventTypes)));
            break;
        case okSchedule:
        case okTMR: out.push_back("№1"); break;
        case okAO:
            if (Has(config.AO, index))
                out.push_back(EventEntry(0, TypeText(config.AO[index].Event.EventType() & 0x0Fu, AOEventTypes)));
            break;
        case okIP:
            if (Has(config.IP, index))
                out.push_back(EventEntry(0, TypeText(config.IP[index].Event.EventType() & 0x0Fu, IPEventTypes)));
            break;
        default: break;
    }
    return out;
}

TMSEventDialog::TMSEventDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : TMSPropertyDialog(config, widget) {
    const std::uint8_t* p = Fields();
    ObjectText = config.GetObjectName(p[8], p[9]);
    FillEvents();
    Colours = {PaletteColor(p[11]), PaletteColor(p[12]), PaletteColor(p[13]), PaletteColor(p[14])};
    BuildSourceMenu(config, SourceMenu, 0xFF);  // every kind but the system
}

void TMSEventDialog::FillEvents() {
    Events = FillObjectEventList(Config, Fields()[8], Fields()[9]);
    const int last = static_cast<int>(Events.size()) - 1;
    Event = std::min<int>(Fields()[10], last);
    if (Event <= 0) Event = Events.empty() ? -1 : 0;
}

void TMSEventDialog::PrepareSourceMenu() { UpdateSourceMenu(Config, SourceMenu, Fields()[8] << 16 | Fields()[9]); }

void TMSEventDialog::PickSource(std::int32_t tag) {
    Fields()[8] = static_cast<std::uint8_t>(tag >> 16);
    Fields()[9] = static_cast<std::uint8_t>(tag);
    ObjectText = Config.GetObjectName(Fields()[8], Fields()[9]);
    FillEvents();
}

bool TMSEventDialog::Accept() {
    if (!AcceptGeometry()) return false;
    std::uint8_t* p = Fields();
    if (p[8] >= 9) return Refuse(154, mdcChoose);
    if (Event < 0 || Event >= static_cast<int>(Events.size())) return (Focused = mdcEvent), false;
    p[10] = static_cast<std::uint8_t>(Event);
    for (std::size_t i = 0; i < Colours.size(); ++i) p[11 + i] = PaletteIndex(Colours[i]);
    return true;
}

// ---- Action tags ----

std::int32_t MakeStateActionTag(unsigned action, unsigned group, unsigned index) noexcept {
    return static_cast<std::int32_t>((action & 0xFF) << 16 | (group & 0xFF) << 8 | (index & 0xFF));
}

TMSStateAction DecodeStateActionTag(std::int32_t tag) noexcept {
    return {static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag),
            0};
}

std::int32_t MakeExtraActionTag(unsigned action, unsigned parameter) noexcept {
    return static_cast<std::int32_t>((action & 0xFF) << 16 | (parameter & 0xFF));
}

TMSExtraAction DecodeExtraActionTag(std::int32_t tag) noexcept {
    return {static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag)};
}

bool SameStateAction(const TMSStateAction& a, const TMSStateAction& b) noexcept {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool SameExtraAction(const TMSExtraAction& a, const TMSExtraAction& b) noexcept { return a == b; }

std::string LabelSuffix(const std::string& text) { return text.empty() ? std::string() : " (" + text + ")"; }

// ---- State actions ----

namespace {

const char* const StateActionNames[] = {"нет", "активировать", "включить", "выключить", "переключить"};

std::string NameAt(const rtl::TStringList& names, unsigned i) {
    return static_cast<int>(i) < names.Count() ? names[static_cast<int>(i)] : std::string();
}

// A target group of a push button: its menu caption, names and labels.
struct TTargetGroup {
    const char* Caption;
    unsigned Count;
    const rtl::TStringList* Names;
    std::uint8_t ChannelKind;  // the label's channel kind; 0 for timers
};

std::array<TTargetGroup, 4> TargetGroups(const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    return {{{"ДВ", static_cast<unsigned>(info.DIChannels.size()), &info.DINames, ckDI},
             {"Р", static_cast<unsigned>(config.DO.size()), &info.DONames, ckDO},
             {"СМ", info.TotaliserCount, &info.TotaliserNames, ckTTL},
             {"Таймер", info.TimerCount, &info.TimerNames, ckNone}}};
}

std::string TargetLabel(const TRegConfig& config, const TTargetGroup& group, unsigned i) {
    if (group.ChannelKind != ckNone) return config.GetChannelLabel({group.ChannelKind, i});
    return i < config.TMR.size() ? config.TMR[i].Label : std::string();
}

}  // namespace

void AddActionTargetItem(TMenuItem& submenu, const std::string& name, const std::string& label, std::int32_t tag) {
    AddMenuItem(submenu, name + LabelSuffix(label), tag);
}

void AddStateActionTargets(const TRegConfig& config, TMenuItem& submenu, unsigned action) {
    const auto groups = TargetGroups(config);
    for (unsigned g = 0; g < groups.size(); ++g) {
        const TTargetGroup& group = groups[g];
        if (group.Count == 0) continue;
        TMenuItem& head = AddMenuItem(submenu, group.Caption, static_cast<std::int32_t>(g));
        for (unsigned i = 0; i < group.Count; ++i)
            AddActionTargetItem(head, NameAt(*group.Names, i), TargetLabel(config, group, i),
                                MakeStateActionTag(action, g, i));
    }
}

void BuildStateActionMenu(const TRegConfig& config, TMenuItem& menu) {
    menu.Items.clear();
    AddMenuItem(menu, StateActionNames[0], 0);
    AddMenuSeparator(menu);
    for (unsigned a = 1; a <= 4; ++a) {
        AddMenuItem(menu, StateActionNames[a], static_cast<std::int32_t>(a));
        AddStateActionTargets(config, menu.Items.back(), a);
    }
}

void UpdateStateActionMenu(const TRegConfig&, TMenuItem& menu, const TMSStateAction& action) {
    if (!menu.Items.empty()) menu.Items[0].Checked = action[0] == 0;
    for (std::size_t k = 1; k < menu.Items.size(); ++k)
        for (TMenuItem& group : menu.Items[k].Items)
            for (TMenuItem& item : group.Items)
                if (!item.Separator) item.Checked = SameStateAction(DecodeStateActionTag(item.Tag), action);
}

std::string StateActionText(const TRegConfig& config, const TMSStateAction& action) {
    if (action[0] == 0) return StateActionNames[0];
    if (action[0] > 4) return rtl::Format("%u: ", unsigned(action[0]));
    const auto groups = TargetGroups(config);
    const std::string target = action[1] < groups.size()
                                   ? NameAt(*groups[action[1]].Names, action[2])
                                   : rtl::Format("%u[%u]", unsigned(action[1]), unsigned(action[2]));
    return rtl::Format("%s: %s", StateActionNames[action[0]], target);
}

// ---- Extra actions ----

namespace {

bool HasTotaliserReset(const TRegInfo& info) {
    const std::uint32_t v = info.FirmwareVersion;
    return v >= RegVersion(2, 1, 132, 0) && !IsFirmwareLine22(v) && info.TotaliserCount > 0;
}

unsigned TabloShortcut(const TRegInfo& info) { return info.HasTabloPage() ? 1 : 0; }

}  // namespace

void BuildExtraActionMenu(const TRegConfig& config, TMenuItem& menu) {
    const TRegInfo& info = config.Info;
    menu.Items.clear();
    AddMenuItem(menu, "нет", 0);
    AddMenuSeparator(menu);
    AddMenuItem(menu, "ПТД все", MakeExtraActionTag(1, 0));

    const unsigned P = info.DisplayPageCount, T = TabloShortcut(info);
    TMenuItem& screens = AddMenuItem(menu, "экран", -1);
    screens.Enabled = P > 0;
    for (unsigned i = 0; i < P; ++i) {
        const std::string label = i < config.DisplayPages.size() ? config.DisplayPages[i].Label : std::string();
        AddMenuItem(screens, rtl::Format("%s%u%s", "Стр. №", i + 1, LabelSuffix(label)), MakeExtraActionTag(2, i));
    }
    if (info.HasTabloPageLink()) {
        AddMenuSeparator(screens);
        if (T) {
            AddMenuItem(screens, "Стр. Табло" + LabelSuffix(config.Tablo.Label), MakeExtraActionTag(2, P));
            AddMenuSeparator(screens);
        }
        AddMenuItem(screens, "Стр. -", MakeExtraActionTag(2, P + T));
        AddMenuItem(screens, "Стр. +", MakeExtraActionTag(2, P + T + 1));
    }

    TMenuItem& resets = AddMenuItem(menu, "сброс сумматора", -1);
    resets.Enabled = HasTotaliserReset(info);
    for (unsigned i = 0; i < info.TotaliserCount; ++i)
        AddMenuItem(resets, NameAt(info.TotaliserNames, i) + LabelSuffix(config.GetChannelLabel({ckTTL, i})),
                    MakeExtraActionTag(3, i));
}

void UpdateExtraActionMenu(const TRegConfig&, TMenuItem& menu, const TMSExtraAction& action) {
    if (menu.Items.size() > 0) menu.Items[0].Checked = action[0] == 0;
    if (menu.Items.size() > 2) menu.Items[2].Checked = action[0] == 1;
    for (TMenuItem& sub : menu.Items)
        for (TMenuItem& item : sub.Items)
            if (!item.Separator) item.Checked = SameExtraAction(DecodeExtraActionTag(item.Tag), action);
}

std::string ExtraActionText(const TRegConfig& config, const TMSExtraAction& action) {
    const TRegInfo& info = config.Info;
    switch (action[0]) {
        case 0: return "нет";
        case 1: return "ПТД все";
        case 2: {
            const unsigned P = info.DisplayPageCount, T = TabloShortcut(info), code = action[1];
            std::string page;
            if (code < P)
                page = rtl::Format("Стр. №%u", code + 1);
            else if (T && code == P)
                page = "Стр. Табло";
            else if (code == P + T)
                page = "Стр. -";
            else if (code == P + T + 1)
                page = "Стр. +";
            return "экран: " + page;
        }
        case 3: return "сброс сумматора: " + NameAt(info.TotaliserNames, action[1]);
        default: return rtl::Format("%u: ", unsigned(action[0]));
    }
}

// ---- Push button ----

namespace {

constexpr std::size_t ReleasedTextAt = 26, PressedTextAt = 58, StateActionsAt = 90, ExtraActionsAt = 98;

std::string StoredText(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return cp1251_to_utf8(std::string_view(text, strnlen(text, 32)));
}

}  // namespace

TMSPushButtonDialog::TMSPushButtonDialog(const TRegConfig& config, const TRegMSWidgetItem& widget)
    : TMSPropertyDialog(config, widget) {
    const std::uint8_t* p = Fields();
    ReleasedText = StoredText(p + ReleasedTextAt);
    PressedText = StoredText(p + PressedTextAt);
    Latching = (p[8] & 0x10) != 0;
    Colours = {LoadU32(p + 10), LoadU32(p + 14), LoadU32(p + 18), LoadU32(p + 22)};
    BuildStateActionMenu(config, StateMenu);
    BuildExtraActionMenu(config, ExtraMenu);
    for (int slot = 0; slot < 2; ++slot) {
        StateCaptions[slot] = StateActionText(config, StateAction(slot));
        ExtraCaptions[slot] = ExtraActionText(config, ExtraAction(slot));
    }
}

TMSStateAction TMSPushButtonDialog::StateAction(int slot) const {
    TMSStateAction a;
    std::memcpy(a.data(), Fields() + StateActionsAt + 4 * slot, 4);
    return a;
}

TMSExtraAction TMSPushButtonDialog::ExtraAction(int slot) const {
    TMSExtraAction a;
    std::memcpy(a.data(), Fields() + ExtraActionsAt + 2 * slot, 2);
    return a;
}

void TMSPushButtonDialog::PrepareStateMenu(int slot) { UpdateStateActionMenu(Config, StateMenu, StateAction(slot)); }

void TMSPushButtonDialog::PrepareExtraMenu(int slot) { UpdateExtraActionMenu(Config, ExtraMenu, ExtraAction(slot)); }

void TMSPushButtonDialog::PickStateAction(int slot, std::int32_t tag) {
    const TMSStateAction a = DecodeStateActionTag(tag);
    std::memcpy(Fields() + StateActionsAt + 4 * slot, a.data(), 4);
    StateCaptions[slot] = StateActionText(Config, a);
}

void TMSPushButtonDialog::PickExtraAction(int slot, std::int32_t tag) {
    const TMSExtraAction a = DecodeExtraActionTag(tag);
    std::memcpy(Fields() + ExtraActionsAt + 2 * slot, a.data(), 2);
    ExtraCaptions[slot] = ExtraActionText(Config, a);
}

bool TMSPushButtonDialog::StoreText(const std::string& text, std::size_t offset, TMSDialogControl control) {
    if (text.empty()) return Refuse(163, control);
    // A character the recorder cannot show would reach it as "?".
    const std::u16string wide = rtl::Utf8ToUtf16(text);
    for (std::size_t i = 0; i < wide.size(); ++i)
        if (unicode_to_cp1251(wide[i]) == 0) {
            const std::size_t n = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ? 2 : 1;
            return RefuseText(rtl::Format(TextCharNotStorableText, rtl::Utf16ToUtf8(wide.substr(i, n))), control);
        }
    std::string bytes = utf8_to_cp1251(text);
    if (bytes.size() > MaxTextLength) bytes.resize(MaxTextLength);
    std::uint8_t* field = Fields() + offset;
    std::memset(field, 0, MaxTextLength + 1);
    std::memcpy(field, bytes.data(), bytes.size());
    return true;
}

bool TMSPushButtonDialog::Accept() {
    if (!AcceptGeometry()) return false;
    if (!StoreText(ReleasedText, ReleasedTextAt, mdcReleasedText)) return false;
    if (!StoreText(PressedText, PressedTextAt, mdcPressedText)) return false;
    std::uint8_t* p = Fields();
    p[8] = static_cast<std::uint8_t>(Latching ? p[8] | 0x10 : p[8] & ~0x10);
    const std::uint32_t releasedText = PaletteSnapColor(Colours[0]), releasedFace = PaletteSnapColor(Colours[2]);
    StoreU32(p + 10, releasedText);
    StoreU32(p + 18, releasedFace);
    if (releasedText == releasedFace) return Refuse(164, mdcColor1);
    const std::uint32_t pressedText = PaletteSnapColor(Colours[1]), pressedFace = PaletteSnapColor(Colours[3]);
    StoreU32(p + 14, pressedText);
    StoreU32(p + 22, pressedFace);
    if (pressedText == pressedFace) return Refuse(164, mdcColor2);
    return true;
}

}  // namespace Configurator
