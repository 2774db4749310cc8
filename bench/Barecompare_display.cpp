// The display section of the bare comparison page: the pages with their
// trend slots and schemes, then the page "Табло".

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "Barecompare.h"
#include "base/crc32.h"
#include "compare/Comparechannels.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"

namespace benchbare {

namespace {

bool Loaded(const TRegConfig& c) { return c.ChannelsLoaded != 0; }
bool Option(const TRegInfo& info, unsigned bit) { return ((info.Options >> bit) & 1u) != 0; }

// ---- Display pages ----

struct TPage {
    const TRegConfig& Config;
    const TRegDisplayPageConfig* Page = nullptr;
    const TRegMSConfigPageItem* Scheme = nullptr;

    const TRegDisplayPageConfig* Record() const { return Page; }
    const TRegInfo& Info() const { return Config.Info; }
};

using TSlot = TRegDisplayPageChannelConfig;

void AppendColour(std::string& s, const TPage& page, const TSlot& slot, int extra) {
    AppendHtmlEncoded(s, page.Info().TrendColorNames.Strings(slot.Color));
    const auto& colours = page.Info().TrendColors;
    if (extra == 0 || slot.Color >= colours.size()) return;
    s += " (#";
    char digits[6];
    std::uint32_t v = colours[slot.Color];
    for (int i = 5; i >= 0; --i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 0xF];
    s.append(digits, 6);
    s += ')';
}

void SlotRows(TBarePage& p, const TPage& a, const TSlot* s1, const TPage& b, const TSlot* s2) {
    RefRow(p, "Канал", s1, s1 ? ChannelRefHtml(a.Config, s1->Channel) : std::string(), s2,
            s2 ? ChannelRefHtml(b.Config, s2->Channel) : std::string(),
            s1 && s2 && TRegDisplayPageConfig::ChannelRefEqualsAlt(s1->Channel, s2->Channel, a.Info(), b.Info()));
    const bool scaled1 = s1 && IsScaleChannelKind(s1->Channel.Kind),
               scaled2 = s2 && IsScaleChannelKind(s2->Channel.Kind);
    if (!scaled1 && !scaled2) return;
    // The slots' pages go along for the texts that need them.
    struct TSide {
        const TPage* Page;
        const TSlot* Slot;
    };
    const TSide x{&a, s1}, y{&b, s2};
    NumberRow(
        p, "Масштаб", scaled1 ? &x : nullptr, scaled2 ? &y : nullptr,
        [](std::string& s, const TSide& side, int extra) {
            AppendHtmlEncoded(s, side.Slot->GetScaleText(side.Page->Config, false, extra));
        },
        [](const TSide& l, const TSide& r) {
            return l.Slot->ScaleEquals(*r.Slot) &&
                   l.Slot->ScaleUnits(l.Page->Config) == r.Slot->ScaleUnits(r.Page->Config);
        });
    NumberRow(
        p, "Цвет", scaled1 ? &x : nullptr, scaled2 ? &y : nullptr,
        [](std::string& s, const TSide& side, int extra) { AppendColour(s, *side.Page, *side.Slot, extra); },
        [](const TSide& l, const TSide& r) {
            const auto& c1 = l.Page->Info().TrendColors;
            const auto& c2 = r.Page->Info().TrendColors;
            if (l.Slot->Color >= c1.size() || r.Slot->Color >= c2.size())
                return l.Page->Info().TrendColorNames.Strings(l.Slot->Color) ==
                       r.Page->Info().TrendColorNames.Strings(r.Slot->Color);
            return c1[l.Slot->Color] == c2[r.Slot->Color];
        });
    const bool line1 = scaled1 && IsTrendSlotKind(s1->Channel.Kind),
               line2 = scaled2 && IsTrendSlotKind(s2->Channel.Kind);
    if (!line1 && !line2) return;
    if (line1) AppendHtmlEncoded(p.L, a.Info().TrendNumberNames.Strings(s1->LineWidth));
    if (line2) AppendHtmlEncoded(p.R, b.Info().TrendNumberNames.Strings(s2->LineWidth));
    p.Row("Толщина", line1, line2, line1 && line2 && s1->LineWidth == s2->LineWidth);
}

const char* const DirectionTexts[] = {"горизонтально", "вертикально"};

void SchemeRow(TBarePage& p, const TPage& a, const TPage& b) {
    // Two empty scheme pages are compared, and equal, with no value shown;
    // a scheme reads as its widget count and a checksum of its bytes.
    const bool left = a.Scheme && !a.Scheme->IsEmpty(), right = b.Scheme && !b.Scheme->IsEmpty();
    for (const auto& [on, scheme, text] : {std::tuple{left, a.Scheme, &p.L}, std::tuple{right, b.Scheme, &p.R}}) {
        if (!on) continue;
        std::uint32_t crc = crc32_update(0, scheme->Header.data(), scheme->Header.size());
        crc = crc32_update(crc, scheme->Picture.data(), scheme->Picture.size());
        for (const TRegMSWidgetItem& widget : scheme->Widgets) {
            crc = crc32_update(crc, &widget.Type, sizeof widget.Type);
            const unsigned size = MSWidgetPayloadSize(widget.Type);
            crc = crc32_update(crc, widget.Payload.data(), size != 0 ? size : widget.Payload.size());
        }
        *text += "есть (элементов: ";
        AppendInt(*text, static_cast<long long>(scheme->Widgets.size()));
        *text += ", CRC ";
        char digits[8];
        for (int i = 7; i >= 0; --i, crc >>= 4) digits[i] = "0123456789ABCDEF"[crc & 0xF];
        text->append(digits, 8);
        *text += ')';
    }
    const bool compared = a.Scheme && b.Scheme;
    p.RowOf("Мнемосхема", left, right, compared, compared && *a.Scheme == *b.Scheme);
}

void PageRows(TBarePage& p, const TPage& a, const TPage& b) {
    using TDP = TRegDisplayPageConfig;
    const auto present = [](const TPage& s) { return s.Page != nullptr; };
    const auto use = [](const TPage& s) { return s.Page && s.Info().HasDisplayPageUse(); };
    if (use(a) || use(b))
        SideRow(
            p, "Описание", a, b, use, [](std::string& s, const TDP& d) { AppendHtmlEncoded(s, d.Label); },
            [](const TDP& x, const TDP& y) { return x.Label == y.Label; });
    const auto listed = [&](std::string_view caption, auto member, rtl::TStringList TRegInfo::*list) {
        if (a.Page) AppendHtmlEncoded(p.L, (a.Info().*list).Strings(a.Page->*member));
        if (b.Page) AppendHtmlEncoded(p.R, (b.Info().*list).Strings(b.Page->*member));
        p.Row(caption, a.Page, b.Page, a.Page && b.Page && a.Page->*member == b.Page->*member);
    };
    listed("Вид", &TDP::View, &TRegInfo::DisplayPageKindNames);
    listed("Тренд", &TDP::TrendMode, &TRegInfo::TrendLayoutNames);
    SideRow(
        p, "Направление", a, b, present,
        [](std::string& s, const TDP& d) { AppendCode(s, d.Direction, DirectionTexts); },
        [](const TDP& x, const TDP& y) { return x.Direction == y.Direction; });
    SideRow(
        p, "Фон", a, b, present, [](std::string& s, const TDP& d) { AppendCode(s, d.Background, DisplayColourNames); },
        [](const TDP& x, const TDP& y) { return x.Background == y.Background; });
    const auto scale = [](const TPage& s) { return s.Page && s.Info().HasDisplayScale(); };
    if (scale(a) || scale(b))
        SideRow(
            p, "Кол-во делений на тренде", a, b, scale, [](std::string& s, const TDP& d) { AppendInt(s, d.Divisions); },
            [](const TDP& x, const TDP& y) { return x.Divisions == y.Divisions; });
    const auto tape = [](const TPage& s) { return s.Page && s.Info().HasTapeScale(); };
    if (tape(a) || tape(b)) {
        const bool left = tape(a), right = tape(b);
        if (left) AppendHtmlEncoded(p.L, a.Info().CycleCountNamesC.Strings(a.Page->TapeScale));
        if (right) AppendHtmlEncoded(p.R, b.Info().CycleCountNamesC.Strings(b.Page->TapeScale));
        p.Row("Масштаб тренда", left, right, left && right && a.Page->TapeScale == b.Page->TapeScale);
    }
    if (Option(a.Info(), 14) || Option(b.Info(), 14)) SchemeRow(p, a, b);
    const unsigned slots = std::max(a.Info().TrendsPerPage, b.Info().TrendsPerPage);
    const auto slot = [](const TPage& s, unsigned t) -> const TSlot* {
        return s.Page && t < s.Info().TrendsPerPage && t < s.Page->Channels.size() ? &s.Page->Channels[t] : nullptr;
    };
    for (unsigned t = 0; t < slots; ++t) {
        p.Open(TNumbered("Тренд ", t + 1));
        SlotRows(p, a, slot(a, t), b, slot(b, t));
        p.Close();
    }
}

void Tablo(TBarePage& p, const TRegConfig& config1, const TRegConfig& config2) {
    p.Open("Страница \"Табло\"", "id_display_tablo", 0);
    const auto exists = [](const TRegConfig& c) { return Loaded(c) && Option(c.Info, 8); };
    const bool left = exists(config1), right = exists(config2);
    const TRegDisplayPageTabloConfig& t1 = config1.Tablo;
    const TRegDisplayPageTabloConfig& t2 = config2.Tablo;
    if (left) AppendHtmlEncoded(p.L, t1.Label);
    if (right) AppendHtmlEncoded(p.R, t2.Label);
    p.Row("Описание", left, right, t1.Label == t2.Label);
    if (left) AppendCode(p.L, t1.Background, DisplayColourNames);
    if (right) AppendCode(p.R, t2.Background, DisplayColourNames);
    p.Row("Фон", left, right, t1.Background == t2.Background);
    static const TRegDisplayPageTabloChannelConfig none;
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            const std::size_t i = r * 4 + c;
            const auto& cell1 = i < t1.Cells.size() ? t1.Cells[i] : none;
            const auto& cell2 = i < t2.Cells.size() ? t2.Cells[i] : none;
            char caption[32];
            const int n = std::snprintf(caption, sizeof caption, "Канал [%u, %u]", c + 1, r + 1);
            RefRow(p, std::string_view(caption, static_cast<std::size_t>(n)), left,
                    left ? ChannelRefHtml(config1, cell1) : std::string(), right,
                    right ? ChannelRefHtml(config2, cell2) : std::string(),
                    TRegDisplayPageConfig::ChannelRefEqualsTablo(config1.Info, cell1, config2.Info, cell2));
        }
    }
    p.Close();
}

}  // namespace

void BareDisplayPages(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const unsigned pages = std::max(a.Info.DisplayPageCount, b.Info.DisplayPageCount);
    const bool tablo = Option(a.Info, 8) || Option(b.Info, 8);
    if (pages == 0 && !tablo) return;
    const auto find = [](const TRegConfig& c, unsigned k) {
        TPage side{c};
        if (Loaded(c) && k < c.Info.DisplayPageCount && k < c.DisplayPages.size()) side.Page = &c.DisplayPages[k];
        if (c.ExtrasLoaded && Option(c.Info, 14) && k < c.MS.Pages.size()) side.Scheme = &c.MS.Pages[k];
        return side;
    };
    p.Open("Экран", "id_display_page");
    for (unsigned k = 0; k < pages; ++k) {
        p.Open(TNumbered("Страница ", k + 1), "id_display_page", static_cast<int>(k));
        PageRows(p, find(a, k), find(b, k));
        p.Close();
    }
    if (tablo) Tablo(p, a, b);
    p.Close();
}

}  // namespace benchbare
