// The channel and display sections of the bare comparison page.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <tuple>

#include "Barecompare.h"
#include "base/cp1251.h"
#include "base/crc32.h"
#include "model/Regconfig.h"

namespace benchbare {

namespace {

bool Loaded(const TRegConfig& c) { return c.ChannelsLoaded != 0; }
bool Option(const TRegInfo& info, unsigned bit) { return ((info.Options >> bit) & 1u) != 0; }

void Expression(std::string& s, const std::string& bytes) { AppendEscaped(s, cp1251_to_utf8(bytes)); }

TBareEvent ChannelEvent(const TRegConfig& config, bool present, const TRegChannelEvent& e) {
    TBareEvent event{&config, present};
    event.Type = e.EventType();
    event.OnDelay = e.OnDelay;
    event.OffDelay = e.OffDelay;
    event.Log = e.LogMode();
    event.Ack = e.AckMode();
    event.Jobs = present ? e.Jobs.data() : nullptr;
    return event;
}

// A group "Уставка №<number>" of a channel event, null where a side lacks it.
void ChannelEventGroup(TBarePage& p, unsigned number, const TRegConfig& a, const TRegChannelEvent* e1,
                       const TRegConfig& b, const TRegChannelEvent* e2) {
    static const TRegChannelEvent none;
    p.Open(TNumbered("Уставка №", number));
    const TBareEvent event1 = ChannelEvent(a, e1 != nullptr, e1 ? *e1 : none);
    const TBareEvent event2 = ChannelEvent(b, e2 != nullptr, e2 ? *e2 : none);
    EventTypeRow(p, event1, event2);
    EventTailRows(p, event1, event2);
    p.Close();
}

// "Запись в архив": period and sampling codes, compared where both sides are.
void ArchiveGroup(TBarePage& p, bool left, unsigned period1, unsigned sample1, bool right, unsigned period2,
                  unsigned sample2) {
    p.Open("Запись в архив");
    if (left) AppendInt(p.L, period1);
    if (right) AppendInt(p.R, period2);
    p.Row("Период", left, right);
    if (left) AppendInt(p.L, sample1);
    if (right) AppendInt(p.R, sample2);
    p.Row("Выборка", left, right);
    p.Close();
}

void CanTxRow(TBarePage& p, bool offered1, bool left, unsigned flag1, bool offered2, bool right, unsigned flag2) {
    if (!offered1 && !offered2) return;
    left = left && offered1;
    right = right && offered2;
    if (left) AppendInt(p.L, flag1);
    if (right) AppendInt(p.R, flag2);
    p.Row("CAN Tx", left, right);
}

// ---- Analog inputs ----

constexpr std::uint8_t AIKinds[] = {0, 1, 4, 2, 3};
constexpr std::string_view AIAnchors[] = {"id_ai", "id_ap", "id_fi", "id_mi", "id_aip"};

struct TAI {
    const TRegConfig& Config;
    const TRegInfo::TRegAIChannelInfo* Description = nullptr;
    const TRegAIConfig* Channel = nullptr;

    const TRegAIConfig* Record() const { return Channel; }
    bool Choice() const { return Channel && Channel->HasFunctionChoice(); }
    bool Table() const { return Choice() && Channel->Function == 5; }
    unsigned TablePoints() const {
        return Table() ? std::min<unsigned>(Channel->TablePointCount, TRegAIConfig::TablePointLimit) : 0;
    }
};

TAI FindAI(const TRegConfig& config, std::uint8_t kind, unsigned number) {
    TAI side{config};
    const auto& list = config.Info.AIChannels;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].Kind != kind || list[i].Number != number) continue;
        side.Description = &list[i];
        if (Loaded(config) && i < config.AI.size()) side.Channel = &config.AI[i];
        break;
    }
    return side;
}

using TAIC = TRegAIConfig;

void AITable(TBarePage& p, const TAI& a, const TAI& b) {
    p.Open("Таблица");
    const auto math = [](const TAI& s) { return s.Table() && s.Channel->GetSignalType() == 8; };
    if (math(a) || math(b))
        SideRow(p, "Канал-источник", a, b, math, [](std::string& s, const TAIC& c) { AppendInt(s, c.TableChannel); });
    const unsigned points1 = a.TablePoints(), points2 = b.TablePoints();
    for (unsigned k = 0; k < std::max(points1, points2); ++k) {
        const bool left = k < points1, right = k < points2;
        for (const auto& [on, side, text] : {std::tuple{left, &a, &p.L}, std::tuple{right, &b, &p.R}}) {
            if (!on) continue;
            const TRegTablePoint32& point = side->Channel->TablePoints[k];
            *text += "x=";
            AppendFloat(*text, point.X);
            *text += "; f(x)=";
            AppendFloat(*text, point.Y);
        }
        p.Row(TNumbered("Точка №", k + 1), left, right);
    }
    p.Close();
}

void AITransfer(TBarePage& p, const TAI& a, const TAI& b) {
    p.Open("Передаточная функция");
    const auto choice = [](const TAI& s) { return s.Choice(); };
    if (a.Choice() || b.Choice())
        SideRow(p, "Тип", a, b, choice, [](std::string& s, const TAIC& c) { AppendInt(s, c.Function); });
    const auto range = [](const TAI& s) { return s.Choice() && s.Channel->HasScale(); };
    if (range(a) || range(b)) {
        SideRow(p, "НП", a, b, range, [](std::string& s, const TAIC& c) { AppendFixed(s, c.RangeLow); });
        SideRow(p, "ВП", a, b, range, [](std::string& s, const TAIC& c) { AppendFixed(s, c.RangeHigh); });
    }
    const auto rate = [](const TAI& s) { return s.Choice() && s.Channel->Function == 6; };
    if (rate(a) || rate(b))
        SideRow(p, "Период, сек", a, b, rate, [](std::string& s, const TAIC& c) { AppendInt(s, c.RatePeriod); });
    const auto scaled = [](const TAI& s) { return s.Channel && s.Channel->HasFunction(); };
    if (scaled(a) || scaled(b)) {
        SideRow(p, "НПИ", a, b, scaled, [](std::string& s, const TAIC& c) { AppendFixed(s, c.ScaleLow); });
        SideRow(p, "ВПИ", a, b, scaled, [](std::string& s, const TAIC& c) { AppendFixed(s, c.ScaleHigh); });
        SideRow(p, "Ед. изм.", a, b, scaled, [](std::string& s, const TAIC& c) { AppendEscaped(s, c.Units); });
        if (a.Config.Info.HasTimeUnits() || b.Config.Info.HasTimeUnits())
            SideRow(
                p, "Ед. изм. времени", a, b,
                [&scaled](const TAI& s) { return scaled(s) && s.Config.Info.HasTimeUnits(); },
                [](std::string& s, const TAIC& c) { AppendInt(s, c.TimeUnit); });
    }
    const auto expression = [](const TAI& s) {
        return s.Choice() && s.Channel->HasRatePeriod(s.Channel->GetSignalType());
    };
    if (expression(a) || expression(b))
        SideRow(p, "Выражение", a, b, expression, [](std::string& s, const TAIC& c) { Expression(s, c.Expression); });
    if (a.Table() || b.Table()) AITable(p, a, b);
    p.Close();
}

TBareEvent AIEvent(const TAI& side, unsigned e) {
    TBareEvent event{&side.Config, side.Channel != nullptr};
    if (!side.Channel) return event;
    const TRegAIEvent& stored = side.Channel->Events[e];
    event.Type = stored.Type;
    event.OnDelay = stored.OnDelay;
    event.OffDelay = stored.OffDelay;
    event.Log = stored.LogMode;
    event.Ack = stored.AckMode;
    event.Jobs = stored.Jobs.data();
    return event;
}

void AIInput(TBarePage& p, const TAI& a, const TAI& b) {
    const auto present = [](const TAI& s) { return s.Channel != nullptr; };
    SideRow(p, "Сигнал", a, b, present, [](std::string& s, const TAIC& c) {
        AppendInt(s, c.Signal);
        s += "; ";
        AppendFixed(s, c.RangeLow);
        s += " .. ";
        AppendFixed(s, c.RangeHigh);
    });
    SideRow(p, "Описание", a, b, present, [](std::string& s, const TAIC& c) { AppendEscaped(s, c.Label); });
    if (!(a.Channel && a.Channel->IsOn()) && !(b.Channel && b.Channel->IsOn())) return;

    AITransfer(p, a, b);
    SideRow(p, "Фильтр", a, b, present, [](std::string& s, const TAIC& c) {
        AppendInt(s, c.FilterType);
        s += '/';
        AppendInt(s, c.FilterPeriod);
    });
    const bool left = a.Channel != nullptr, right = b.Channel != nullptr;
    ArchiveGroup(p, left, left ? a.Channel->ArchivePeriod : 0, left ? a.Channel->ArchiveSample : 0, right,
                 right ? b.Channel->ArchivePeriod : 0, right ? b.Channel->ArchiveSample : 0);
    CanTxRow(p, a.Config.Info.HasCANTx(), left, left ? a.Channel->CANTx : 0, b.Config.Info.HasCANTx(), right,
             right ? b.Channel->CANTx : 0);
    for (unsigned e = 0; e < TRegAIConfig::EventCount; ++e) {
        p.Open(TNumbered("Уставка №", e + 1));
        const TBareEvent event1 = AIEvent(a, e), event2 = AIEvent(b, e);
        EventTypeRow(p, event1, event2);
        SideRow(p, "Значение", a, b, present,
                [e](std::string& s, const TAIC& c) { AppendFixed(s, c.Events[e].Setpoint); });
        SideRow(p, "Гистерезис", a, b, present,
                [e](std::string& s, const TAIC& c) { AppendFixed(s, c.Events[e].Hysteresis); });
        EventTailRows(p, event1, event2);
        p.Close();
    }
}

// ---- Analog outputs ----

struct TAO {
    const TRegConfig& Config;
    bool Described = false;
    const TRegAOConfig* Output = nullptr;

    const TRegAOConfig* Record() const { return Output; }
};

TAO FindAO(const TRegConfig& config, std::uint8_t kind, unsigned i) {
    TAO side{config};
    side.Described = i < config.Info.AOChannels.size() && config.Info.AOChannels[i].Kind == kind;
    if (side.Described && Loaded(config) && i < config.AO.size()) side.Output = &config.AO[i];
    return side;
}

using TAOC = TRegAOConfig;

void AOOutput(TBarePage& p, const TAO& a, const TAO& b) {
    const auto present = [](const TAO& s) { return s.Output != nullptr; };
    SideRow(p, "Сигнал", a, b, present, [](std::string& s, const TAOC& o) { AppendInt(s, o.ControlTypeIndex); });
    SideRow(
        p, "Выражение", a, b, [](const TAO& s) { return s.Output && s.Output->HasExpression(); },
        [](std::string& s, const TAOC& o) { Expression(s, o.Expression); });
    SideRow(p, "При аварии", a, b, present, [](std::string& s, const TAOC& o) {
        AppendInt(s, o.ErrorMode);
        s += "; ";
        AppendFixed(s, o.ErrorValue);
    });
    const bool left = a.Output != nullptr, right = b.Output != nullptr;
    ArchiveGroup(p, left, left ? a.Output->ArchivePeriod : 0, left ? a.Output->ArchiveSample : 0, right,
                 right ? b.Output->ArchivePeriod : 0, right ? b.Output->ArchiveSample : 0);
    CanTxRow(p, a.Config.Info.HasChannelCANTx(), left, left && a.Output->CANTx, b.Config.Info.HasChannelCANTx(), right,
             right && b.Output->CANTx);
    const auto scaled = [](const TAO& s) { return s.Output && s.Output->IsScaled(); };
    if (scaled(a) || scaled(b))
        SideRow(p, "Управление через", a, b, scaled,
                [](std::string& s, const TAOC& o) { AppendInt(s, o.ExtInterface); });
    SideRow(p, "Описание", a, b, present, [](std::string& s, const TAOC& o) { AppendEscaped(s, o.Label); });
    ChannelEventGroup(p, 1, a.Config, left ? &a.Output->Event : nullptr, b.Config, right ? &b.Output->Event : nullptr);
}

// ---- Discrete inputs and outputs ----

struct TDI {
    const TRegConfig& Config;
    const TRegDIConfig* Input = nullptr;

    bool Used() const { return Input && Input->IsUsed(); }
    bool Expression() const { return Input && Config.Info.HasDIExpression(Input->GetSignalType() != 0); }
};

void DIInput(TBarePage& p, const TDI& a, const TDI& b) {
    using TDIC = TRegDIConfig;
    RecordRow(p, "Сигнал", a.Input, b.Input, [](std::string& s, const TDIC& c) { AppendInt(s, c.ModeIndex); });
    RecordRow(p, "Описание", a.Input, b.Input, [](std::string& s, const TDIC& c) { AppendEscaped(s, c.Label); });
    if (!a.Used() && !b.Used()) return;
    if (a.Expression() || b.Expression())
        RecordRow(p, "Выражение", a.Expression() ? a.Input : nullptr, b.Expression() ? b.Input : nullptr,
                  [](std::string& s, const TDIC& c) { Expression(s, c.Expression); });
    for (unsigned e = 0; e < TRegDIConfig::EventCount; ++e)
        ChannelEventGroup(p, e + 1, a.Config, a.Input ? &a.Input->Events[e] : nullptr, b.Config,
                          b.Input ? &b.Input->Events[e] : nullptr);
}

struct TDO {
    const TRegConfig& Config;
    const TRegDOConfig* Output = nullptr;
    unsigned Index = 0;

    const TRegDOConfig* Record() const { return Output; }
    bool Polarity() const { return Output && Config.Info.HasDOPolarity(); }
    bool Expression() const { return Output && Config.Info.HasDOExpression(); }
    bool External() const { return Output && Output->IsExternal(); }
};

void DOOutput(TBarePage& p, const TDO& a, const TDO& b) {
    using TDOC = TRegDOConfig;
    const bool left = a.Output != nullptr, right = b.Output != nullptr;
    const std::string_view name1 = left ? std::string_view(a.Config.Info.DOChannels[a.Index].Name) : "";
    const std::string_view name2 = right ? std::string_view(b.Config.Info.DOChannels[b.Index].Name) : "";
    if (left) AppendEscaped(p.L, name1);
    if (right) AppendEscaped(p.R, name2);
    p.Row("Тип/номер", left, right);
    const auto present = [](const TDO& s) { return s.Output != nullptr; };
    SideRow(p, "Управление", a, b, present, [](std::string& s, const TDOC& o) { AppendInt(s, o.ControlTypeIndex); });
    if (a.Polarity() || b.Polarity()) {
        const auto polarity = [](const TDO& s) { return s.Polarity(); };
        SideRow(p, "Режим", a, b, polarity, [](std::string& s, const TDOC& o) { AppendInt(s, o.Mode); });
        SideRow(p, "Полярность", a, b, polarity, [](std::string& s, const TDOC& o) { AppendInt(s, o.Polarity); });
        SideRow(p, "При аварии", a, b, polarity, [](std::string& s, const TDOC& o) { AppendInt(s, o.AlarmState); });
    }
    if (a.Config.Info.HasDOExpression() || b.Config.Info.HasDOExpression())
        SideRow(
            p, "Выражение", a, b, [](const TDO& s) { return s.Expression(); },
            [](std::string& s, const TDOC& o) { Expression(s, o.Expression); });
    if (a.External() || b.External())
        SideRow(
            p, "Управление через", a, b, [](const TDO& s) { return s.External(); },
            [](std::string& s, const TDOC& o) { AppendInt(s, o.ExtInterface); });
    SideRow(p, "Описание", a, b, present, [](std::string& s, const TDOC& o) { AppendEscaped(s, o.Label); });
}

// ---- Display pages ----

struct TPage {
    const TRegConfig& Config;
    const TRegDisplayPageConfig* Page = nullptr;
    const TRegMSConfigPageItem* Scheme = nullptr;

    const TRegDisplayPageConfig* Record() const { return Page; }
    const TRegInfo& Info() const { return Config.Info; }
};

using TSlot = TRegDisplayPageChannelConfig;

void SlotRows(TBarePage& p, const TPage& a, const TSlot* s1, const TPage& b, const TSlot* s2) {
    if (s1) AppendRef(p.L, s1->Channel);
    if (s2) AppendRef(p.R, s2->Channel);
    p.Row("Канал", s1, s2);
    const bool scaled1 = s1 && IsScaleChannelKind(s1->Channel.Kind),
               scaled2 = s2 && IsScaleChannelKind(s2->Channel.Kind);
    if (!scaled1 && !scaled2) return;
    const auto scale = [](std::string& s, const TSlot& slot) {
        AppendFloat(s, slot.ScaleLow);
        s += " .. ";
        AppendFloat(s, slot.ScaleHigh);
    };
    if (scaled1) scale(p.L, *s1);
    if (scaled2) scale(p.R, *s2);
    p.Row("Масштаб", scaled1, scaled2);
    // The colour itself: equal indices may name different colours.
    const auto colour = [](std::string& s, const TPage& page, const TSlot& slot) {
        const auto& colours = page.Info().TrendColors;
        if (slot.Color < colours.size()) {
            AppendInt(s, colours[slot.Color]);
        } else {
            s += '{';
            AppendInt(s, slot.Color);
            s += '}';
        }
    };
    if (scaled1) colour(p.L, a, *s1);
    if (scaled2) colour(p.R, b, *s2);
    p.Row("Цвет", scaled1, scaled2);
    const bool line1 = scaled1 && IsTrendSlotKind(s1->Channel.Kind),
               line2 = scaled2 && IsTrendSlotKind(s2->Channel.Kind);
    if (!line1 && !line2) return;
    if (line1) AppendInt(p.L, s1->LineWidth);
    if (line2) AppendInt(p.R, s2->LineWidth);
    p.Row("Толщина", line1, line2);
}

void PageRows(TBarePage& p, const TPage& a, const TPage& b) {
    using TDP = TRegDisplayPageConfig;
    const auto present = [](const TPage& s) { return s.Page != nullptr; };
    const auto use = [](const TPage& s) { return s.Page && s.Info().HasDisplayPageUse(); };
    if (use(a) || use(b))
        SideRow(p, "Описание", a, b, use, [](std::string& s, const TDP& d) { AppendEscaped(s, d.Label); });
    SideRow(p, "Вид", a, b, present, [](std::string& s, const TDP& d) { AppendInt(s, d.View); });
    SideRow(p, "Тренд", a, b, present, [](std::string& s, const TDP& d) { AppendInt(s, d.TrendMode); });
    SideRow(p, "Направление", a, b, present, [](std::string& s, const TDP& d) { AppendInt(s, d.Direction); });
    SideRow(p, "Фон", a, b, present, [](std::string& s, const TDP& d) { AppendInt(s, d.Background); });
    const auto scale = [](const TPage& s) { return s.Page && s.Info().HasDisplayScale(); };
    if (scale(a) || scale(b))
        SideRow(p, "Кол-во делений на тренде", a, b, scale,
                [](std::string& s, const TDP& d) { AppendInt(s, d.Divisions); });
    const auto tape = [](const TPage& s) { return s.Page && s.Info().HasTapeScale(); };
    if (tape(a) || tape(b))
        SideRow(p, "Масштаб тренда", a, b, tape, [](std::string& s, const TDP& d) { AppendInt(s, d.TapeScale); });
    if (Option(a.Info(), 14) || Option(b.Info(), 14)) {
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
            *text += "есть ";
            AppendInt(*text, static_cast<long long>(scheme->Widgets.size()));
            *text += '/';
            AppendInt(*text, crc);
        }
        p.RowOf("Мнемосхема", left, right, a.Scheme && b.Scheme);
    }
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
    if (left) AppendEscaped(p.L, t1.Label);
    if (right) AppendEscaped(p.R, t2.Label);
    p.Row("Описание", left, right);
    if (left) AppendInt(p.L, t1.Background);
    if (right) AppendInt(p.R, t2.Background);
    p.Row("Фон", left, right);
    static const TRegChannelRef none;
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            const std::size_t i = r * 4 + c;
            const TRegChannelRef& cell1 = i < t1.Cells.size() ? t1.Cells[i] : none;
            const TRegChannelRef& cell2 = i < t2.Cells.size() ? t2.Cells[i] : none;
            if (left) AppendRef(p.L, cell1);
            if (right) AppendRef(p.R, cell2);
            char caption[32];
            const int n = std::snprintf(caption, sizeof caption, "Канал [%u, %u]", c + 1, r + 1);
            p.Row(std::string_view(caption, static_cast<std::size_t>(n)), left, right);
        }
    }
    p.Close();
}

// A section of channels matched by index: a group per index up to count,
// captioned "<prefix><number>" and anchored "<anchor>_<index>".
template <class Add>
void IndexedChannels(TBarePage& p, const char* caption, const char* anchor, const char* prefix, std::size_t count,
                     Add add) {
    p.Open(caption, anchor);
    for (unsigned i = 0; i < count; ++i) {
        p.Open(TNumbered(prefix, i + 1), anchor, static_cast<int>(i));
        add(i);
        p.Close();
    }
    p.Close();
}

}  // namespace

void EventTypeRow(TBarePage& p, const TBareEvent& a, const TBareEvent& b) {
    if (a.Present) AppendInt(p.L, a.Type);
    if (b.Present) AppendInt(p.R, b.Type);
    p.Row("Тип", a.Present, b.Present);
}

void EventLogRows(TBarePage& p, const TBareEvent& a, const TBareEvent& b) {
    const bool log1 = a.Present && a.Config->Info.HasEventLogOptions();
    const bool log2 = b.Present && b.Config->Info.HasEventLogOptions();
    if (!log1 && !log2) return;
    if (log1) AppendInt(p.L, a.Log);
    if (log2) AppendInt(p.R, b.Log);
    p.Row("Журнал", log1, log2);
    if (log1) AppendInt(p.L, a.Ack);
    if (log2) AppendInt(p.R, b.Ack);
    p.Row("Режим ПТД", log1, log2);
}

void EventTailRows(TBarePage& p, const TBareEvent& a, const TBareEvent& b) {
    const bool delays1 = a.Present && a.Config->Info.HasEventOffDelay();
    const bool delays2 = b.Present && b.Config->Info.HasEventOffDelay();
    if (delays1 || delays2) {
        // Steps of the device's own length, shown in seconds.
        const auto ms = [](const TBareEvent& e, std::uint8_t steps) {
            return static_cast<long long>(steps) * e.Config->Info.TimeStepMs;
        };
        if (delays1) AppendFixed(p.L, ms(a, a.OnDelay), 3);
        if (delays2) AppendFixed(p.R, ms(b, b.OnDelay), 3);
        p.Row("Задержка вкл", delays1, delays2);
        if (delays1) AppendFixed(p.L, ms(a, a.OffDelay), 3);
        if (delays2) AppendFixed(p.R, ms(b, b.OffDelay), 3);
        p.Row("Задержка выкл", delays1, delays2);
    }
    EventLogRows(p, a, b);
    ActionRows(p, a.Present ? a.Jobs : nullptr, b.Present ? b.Jobs : nullptr, 2);
}

void ActionRows(TBarePage& p, const TRegJob* a, const TRegJob* b, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        for (const auto& [jobs, text] : {std::pair{a, &p.L}, std::pair{b, &p.R}}) {
            if (!jobs) continue;
            AppendInt(*text, JobType(jobs[i]));
            *text += '/';
            AppendInt(*text, JobIndex(jobs[i]));
        }
        p.Row(TNumbered("Действие №", i + 1), a != nullptr, b != nullptr);
    }
}

void BareAnalogInputs(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const std::size_t count = std::max(a.Info.AIChannels.size(), b.Info.AIChannels.size());
    if (count == 0) return;
    p.Open("Аналоговые входы", "id_ai");
    for (std::size_t k = 0; k < std::size(AIKinds); ++k) {
        for (unsigned n = 0; n < count; ++n) {
            const TAI side1 = FindAI(a, AIKinds[k], n), side2 = FindAI(b, AIKinds[k], n);
            if (!side1.Description && !side2.Description) continue;
            std::string caption;
            AppendEscaped(caption, (side1.Description ? side1 : side2).Description->Name);
            p.Open(caption, AIAnchors[AIKinds[k]], static_cast<int>(n));
            AIInput(p, side1, side2);
            p.Close();
        }
    }
    p.Close();
}

void BareAnalogOutputs(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const std::size_t count = std::max(a.Info.AOChannels.size(), b.Info.AOChannels.size());
    if (count == 0) return;
    p.Open("Аналоговые выходы", "id_ao");
    for (const std::uint8_t kind : {0, 1}) {
        for (unsigned i = 0; i < count; ++i) {
            const TAO side1 = FindAO(a, kind, i), side2 = FindAO(b, kind, i);
            if (!side1.Described && !side2.Described) continue;
            std::string caption;
            AppendEscaped(caption, (side1.Described ? a : b).Info.AOChannels[i].Name);
            p.Open(caption, kind == 0 ? "id_ao_ma" : "id_ao_v", static_cast<int>(i));
            AOOutput(p, side1, side2);
            p.Close();
        }
    }
    p.Close();
}

void BareDiscreteInputs(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const std::size_t count = std::max(a.Info.DIChannels.size(), b.Info.DIChannels.size());
    if (count == 0) return;
    const auto find = [](const TRegConfig& c, unsigned i) {
        TDI side{c};
        if (Loaded(c) && i < c.Info.DIChannels.size() && i < c.DI.size()) side.Input = &c.DI[i];
        return side;
    };
    IndexedChannels(p, "Дискретные входы", "id_di", "ДВ", count,
                    [&](unsigned i) { DIInput(p, find(a, i), find(b, i)); });
}

void BareDiscreteOutputs(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const std::size_t count = std::max(a.Info.DOChannels.size(), b.Info.DOChannels.size());
    if (count == 0 || (!a.Info.HasDOChannels() && !b.Info.HasDOChannels())) return;
    const auto find = [](const TRegConfig& c, unsigned i) {
        TDO side{c};
        side.Index = i;
        if (Loaded(c) && c.Info.HasDOChannels() && i < c.Info.DOChannels.size() && i < c.DO.size())
            side.Output = &c.DO[i];
        return side;
    };
    IndexedChannels(p, "Дискретные выходы", "id_do", "Выход №", count,
                    [&](unsigned i) { DOOutput(p, find(a, i), find(b, i)); });
}

void BarePowerSupplies(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const auto& supplies1 = a.Info.PowerSupplyChannels;
    const auto& supplies2 = b.Info.PowerSupplyChannels;
    const std::size_t count = std::max(supplies1.size(), supplies2.size());
    if (count == 0) return;
    const auto event = [](const TRegConfig& c, unsigned i) -> const TRegChannelEvent* {
        return Loaded(c) && i < c.Info.PowerSupplyChannels.size() && i < c.IP.size() ? &c.IP[i].Event : nullptr;
    };
    p.Open("Источники питания ИП", "id_ip");
    for (unsigned i = 0; i < count; ++i) {
        std::string caption;
        AppendEscaped(caption, i < supplies1.size() ? supplies1[i].Name : supplies2[i].Name);
        p.Open(caption);
        ChannelEventGroup(p, 1, a, event(a, i), b, event(b, i));
        p.Close();
    }
    p.Close();
}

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
