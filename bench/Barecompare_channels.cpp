// The channel and display sections of the bare comparison page.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <tuple>

#include "Barecompare.h"
#include "base/cp1251.h"
#include "base/Htmlutils.h"
#include "compare/Comparechannels.h"
#include "model/Regconfig.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

namespace benchbare {

namespace {

// A configuration without loaded channels still has its device description, so the finders below
// gate only the stored records on this. Such a side can supply a caption, while its cells are
// written as absent.
bool Loaded(const TRegConfig& c) { return c.ChannelsLoaded != 0; }

// The stored bytes are in code page 1251 and have to become UTF-8 before they are escaped into the
// page. Rows of expressions compare the stored bytes, so this conversion has no part in the
// verdict.
void Expression(std::string& s, const std::string& bytes) { AppendHtmlEncoded(s, cp1251_to_utf8(bytes)); }

// The type words differ between kinds of channel, so the caller supplies them. The event must be a
// real object even when present is false, since its codes are read either way. The result keeps a
// pointer to the event's jobs, not a copy, so the event has to outlive it.
TBareEvent ChannelEvent(const TRegConfig& config, bool present, const TRegChannelEvent& e, std::string typeText) {
    TBareEvent event = TwoBitEvent(config, present, e.EventType(), std::move(typeText), e.LogMode(), e.AckMode(),
                                   e.Jobs.data());
    event.OnDelay = e.OnDelay;
    event.OffDelay = e.OffDelay;
    return event;
}

// A group "Уставка №<number>" of a channel event.
void ChannelEventGroup(TBarePage& p, unsigned number, const TBareEvent& a, const TBareEvent& b) {
    p.Open(TNumbered("Уставка №", number));
    EventTypeRow(p, a, b);
    EventTailRows(p, a, b);
    p.Close();
}

// The lines of a value, each escaped, joined by line breaks.
void AppendLines(std::string& s, const rtl::TStringList& lines) { s += HtmlJoinLines(lines); }

// A row of line lists, compared where both sides have them.
void LinesRow(TBarePage& p, std::string_view caption, bool left, const rtl::TStringList& lines1, bool right,
              const rtl::TStringList& lines2, bool equal) {
    // The texts must be in L and R before Row is called, because Row writes them out and then
    // clears both for the next row.
    if (left) AppendLines(p.L, lines1);
    if (right) AppendLines(p.R, lines2);
    p.Row(caption, left, right, equal);
}

// Indexed by the stored sampling code: 0 reads "текущее" and 3 "максимальное". A code of 4 would
// be written as "{4}" by AppendCode.
const char* const SampleTexts[] = {"текущее", "среднее", "минимальное", "максимальное"};

// "Запись в архив": the period from the side's own list, the sampling word.
void ArchiveGroup(TBarePage& p, const TRegConfig& a, bool left, unsigned period1, unsigned sample1,
                  const TRegConfig& b, bool right, unsigned period2, unsigned sample2) {
    // The period word comes from each side's own list, while equality is decided on the stored
    // index. Callers pass 0 for a side without a record; that zero has no effect, since Row
    // ignores the verdict unless both sides are present.
    p.Open("Запись в архив");
    if (left) AppendHtmlEncoded(p.L, a.Info.CycleCountNames.Strings(static_cast<int>(period1)));
    if (right) AppendHtmlEncoded(p.R, b.Info.CycleCountNames.Strings(static_cast<int>(period2)));
    p.Row("Период", left, right, period1 == period2);
    if (left) AppendCode(p.L, static_cast<int>(sample1), SampleTexts);
    if (right) AppendCode(p.R, static_cast<int>(sample2), SampleTexts);
    p.Row("Выборка", left, right, sample1 == sample2);
    p.Close();
}

// The row is dropped only when neither device offers the option. If just one does, the other side
// is written as absent rather than "выкл": offered on the left with flag 1 and not offered on the
// right gives "вкл" against an empty cell, counted as left only.
void CanTxRow(TBarePage& p, bool offered1, bool left, unsigned flag1, bool offered2, bool right, unsigned flag2) {
    if (!offered1 && !offered2) return;
    left = left && offered1;
    right = right && offered2;
    if (left) p.L += flag1 != 0 ? "вкл" : "выкл";
    if (right) p.R += flag2 != 0 ? "вкл" : "выкл";
    p.Row("CAN Tx", left, right, flag1 == flag2);
}

// ---- Analog inputs ----

constexpr std::uint8_t AIKinds[] = {0, 1, 4, 2, 3};
// Indexed by the kind itself, not by its place in AIKinds. The third kind visited is 4, for
// example, and takes "id_aip", the last entry. A new kind needs an entry in both arrays.
constexpr std::string_view AIAnchors[] = {"id_ai", "id_ap", "id_fi", "id_mi", "id_aip"};

// One configuration's side of an analog input. Description can be set while Channel is null, when
// the device has the input but no record was loaded for it. Both pointers lead into the
// configuration, which must stay unchanged while the side is in use.
struct TAI {
    const TRegConfig& Config;
    const TRegInfo::TRegAIChannelInfo* Description = nullptr;
    const TRegAIConfig* Channel = nullptr;
    unsigned Position = 0;

    const TRegAIConfig* Record() const { return Channel; }
    // This and the two tests below include the null check of Channel, so code that has seen one of
    // them return true may use the record directly.
    bool Choice() const { return Channel && Channel->HasFunctionChoice(); }
    bool Table() const { return Choice() && Channel->Function == 5; }
    unsigned TablePoints() const {
        // The stored count is capped at the limit, so that a larger value in the record cannot
        // lead the loop in AITable past the points a record may hold. Without a table the count is
        // 0 and no point is read.
        return Table() ? std::min<unsigned>(Channel->TablePointCount, TRegAIConfig::TablePointLimit) : 0;
    }
};

// Inputs are paired by kind and number, not by their place in the list, so two devices that list
// the same input at different places still share one group. The first match ends the search.
TAI FindAI(const TRegConfig& config, std::uint8_t kind, unsigned number) {
    TAI side{config};
    const auto& list = config.Info.AIChannels;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].Kind != kind || list[i].Number != number) continue;
        side.Description = &list[i];
        // Records run parallel to the description list, so the place found there also selects the
        // record. The list may be longer than the stored records; the side then keeps its
        // description alone.
        if (Loaded(config) && i < config.AI.size()) {
            side.Channel = &config.AI[i];
            side.Position = static_cast<unsigned>(i);
        }
        break;
    }
    return side;
}

using TAIC = TRegAIConfig;

// Rows run to the longer of the two tables. With 5 points on the left and 3 on the right, points 1
// to 3 are compared and points 4 and 5 are written and counted as left only.
void AITable(TBarePage& p, const TAI& a, const TAI& b) {
    p.Open("Таблица");
    const auto math = [](const TAI& s) { return s.Table() && s.Channel->GetSignalType() == 8; };
    if (math(a) || math(b)) {
        // Each side's source channel is read only after its own test has passed, because the other
        // side may have no record at all. The verdict needs the same channel index here and,
        // inside RefRow, the same shown text.
        const bool left = math(a), right = math(b);
        RefRow(p, "Канал-источник", left, left ? ChannelRefHtmlOf(a.Config, ckAI, a.Channel->TableChannel) : "",
                right, right ? ChannelRefHtmlOf(b.Config, ckAI, b.Channel->TableChannel) : "",
                left && right && a.Channel->TableChannel == b.Channel->TableChannel);
    }
    const unsigned points1 = a.TablePoints(), points2 = b.TablePoints();
    for (unsigned k = 0; k < std::max(points1, points2); ++k)
        NumberRow(p, TNumbered("Точка №", k + 1), k < points1 ? &a.Channel->TablePoints[k] : nullptr,
                  k < points2 ? &b.Channel->TablePoints[k] : nullptr, AppendPoint, PointsEqual);
    p.Close();
}

// The verdict comes from the stored numbers and not from their texts. NumberRow depends on that to
// notice two values that differ although their usual texts agree.
bool SameFixed(const fixed::TValBase<std::int32_t>& x, const fixed::TValBase<std::int32_t>& y) {
    return fixed::Compare(x, y) == 0;
}

// Each condition is tested twice for a reason: the outer test leaves out a row that neither side
// has, and the same test passed to SideRow blanks the one side that lacks it. Removing the outer
// tests would add rows with two absent cells.
void AITransfer(TBarePage& p, const TAI& a, const TAI& b) {
    p.Open("Передаточная функция");
    const auto choice = [](const TAI& s) { return s.Choice(); };
    if (a.Choice() || b.Choice())
        SideRow(
            p, "Тип", a, b, choice, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.GetFunctionText()); },
            [](const TAIC& x, const TAIC& y) { return x.Function == y.Function; });
    const auto range = [](const TAI& s) { return s.Choice() && s.Channel->HasScale(); };
    if (range(a) || range(b)) {
        SideRow(
            p, "НП", a, b, range, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.RangeLowText()); },
            [](const TAIC& x, const TAIC& y) {
                // A bound counts as equal only under the same signal type. The same stored number
                // on two different signals is therefore marked as a difference, and the upper
                // bound below follows the same rule.
                return x.GetSignalType() == y.GetSignalType() && SameFixed(x.RangeLow, y.RangeLow);
            });
        SideRow(
            p, "ВП", a, b, range, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.RangeHighText()); },
            [](const TAIC& x, const TAIC& y) {
                return x.GetSignalType() == y.GetSignalType() && SameFixed(x.RangeHigh, y.RangeHigh);
            });
    }
    const auto rate = [](const TAI& s) { return s.Choice() && s.Channel->Function == 6; };
    if (rate(a) || rate(b))
        SideRow(
            p, "Период, сек", a, b, rate,
            [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.GetRatePeriodText()); },
            [](const TAIC& x, const TAIC& y) { return x.RatePeriod == y.RatePeriod; });
    // The scale rows depend on HasFunction and not on Choice, so they are decided separately from
    // the type and range rows above.
    const auto scaled = [](const TAI& s) { return s.Channel && s.Channel->HasFunction(); };
    if (scaled(a) || scaled(b)) {
        SideRow(
            p, "НПИ", a, b, scaled, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.GetScaleLowText()); },
            [](const TAIC& x, const TAIC& y) { return SameFixed(x.ScaleLow, y.ScaleLow); });
        SideRow(
            p, "ВПИ", a, b, scaled, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.GetScaleHighText()); },
            [](const TAIC& x, const TAIC& y) { return SameFixed(x.ScaleHigh, y.ScaleHigh); });
        SideRow(
            p, "Ед. изм.", a, b, scaled, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.Units); },
            [](const TAIC& x, const TAIC& y) { return x.Units == y.Units; });
        // The time unit depends on the device as well as on the record. Where only one device has
        // such units, the other side's cell is written as absent even though its record exists.
        if (a.Config.Info.HasTimeUnits() || b.Config.Info.HasTimeUnits())
            SideRow(
                p, "Ед. изм. времени", a, b,
                [&scaled](const TAI& s) { return scaled(s) && s.Config.Info.HasTimeUnits(); },
                [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, TimeUnitText(c.TimeUnit)); },
                [](const TAIC& x, const TAIC& y) { return x.TimeUnit == y.TimeUnit; });
    }
    const auto expression = [](const TAI& s) {
        return s.Choice() && s.Channel->HasRatePeriod(s.Channel->GetSignalType());
    };
    if (expression(a) || expression(b))
        SideRow(
            p, "Выражение", a, b, expression, [](std::string& s, const TAIC& c) { Expression(s, c.Expression); },
            [](const TAIC& x, const TAIC& y) { return x.Expression == y.Expression; });
    // The table is a group nested in this one, so it has to be opened and closed before the Close
    // below; the page counts its rows into the height of this group's indent strip.
    if (a.Table() || b.Table()) AITable(p, a, b);
    p.Close();
}

// The log and acknowledgement modes are taken as stored and worded by routines of their own,
// without the folding of code 3 that TwoBitEvent does. Config is set even for an absent side,
// because EventTailRows dereferences it regardless; Jobs then stays null, which marks the actions
// as absent.
TBareEvent AIEvent(const TAI& side, unsigned e) {
    TBareEvent event{&side.Config, side.Channel != nullptr};
    if (!side.Channel) return event;
    const TRegAIEvent& stored = side.Channel->Events[e];
    event.Type = stored.Type;
    event.TypeText = AIEventTypeText(stored.Type);
    event.OnDelay = stored.OnDelay;
    event.OffDelay = stored.OffDelay;
    event.Log = stored.LogMode;
    event.Ack = stored.AckMode;
    event.LogText = AIEventLogModeText(stored.LogMode);
    event.AckText = AIEventAckModeText(stored.AckMode);
    event.Jobs = stored.Jobs.data();
    return event;
}

// DescribeAI finds the input by its position in the configuration, so this may be called only for
// a side whose Channel was found, when Position is meaningful.
void AppendSignal(std::string& s, const TAI& side, int extra) {
    rtl::TStringList lines;
    DescribeAI(side.Config, side.Position, lines, true, true, extra);
    AppendLines(s, lines);
}

// This repeats the scheme of NumberRow, since the text needs the configuration and the position
// and not just a record. If unequal signals read alike at extra 0, both are rewritten with 1, 2
// and so on until they part. If they still agree after 9, the row is marked different with equal
// texts.
void AISignal(TBarePage& p, const TAI& a, const TAI& b) {
    const bool left = a.Channel != nullptr, right = b.Channel != nullptr;
    bool equal = false;
    if (left && right) {
        // The expression of a math input has a row of its own.
        TRegAIConfig other = *b.Channel;
        // Only a local copy of the right record takes the left expression, so the configuration
        // stays untouched. Inputs that differ in nothing but the expression are then equal here,
        // and the difference is counted once, in its own row.
        other.Expression = a.Channel->Expression;
        equal = a.Channel->SignalParamsEqual(other);
    }
    if (left) AppendSignal(p.L, a, 0);
    if (right) AppendSignal(p.R, b, 0);
    // The texts are compared through ShownText and not as markup, so the digits grow until the
    // difference can be seen on the page. The buffers are cleared on each pass because
    // AppendSignal only appends.
    for (int extra = 1; left && right && !equal && ShownText(p.L) == ShownText(p.R) && extra <= 9; ++extra) {
        p.L.clear();
        p.R.clear();
        AppendSignal(p.L, a, extra);
        AppendSignal(p.R, b, extra);
    }
    p.Row("Сигнал", left, right, equal);
}

void AIInput(TBarePage& p, const TAI& a, const TAI& b) {
    const auto present = [](const TAI& s) { return s.Channel != nullptr; };
    AISignal(p, a, b);
    SideRow(
        p, "Описание", a, b, present, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.Label); },
        [](const TAIC& x, const TAIC& y) { return x.Label == y.Label; });
    // One input switched on is enough to write the remaining rows for both sides. The other side's
    // stored settings are then shown too, even if it is switched off, since most of the rows ask
    // only whether a record exists.
    if (!(a.Channel && a.Channel->IsOn()) && !(b.Channel && b.Channel->IsOn())) return;

    AITransfer(p, a, b);
    SideRow(
        p, "Фильтр", a, b, present, [](std::string& s, const TAIC& c) { AppendHtmlEncoded(s, c.GetFilterText()); },
        [](const TAIC& x, const TAIC& y) { return x.FilterEquals(y); });
    const bool left = a.Channel != nullptr, right = b.Channel != nullptr;
    ArchiveGroup(p, a.Config, left, left ? a.Channel->ArchivePeriod : 0, left ? a.Channel->ArchiveSample : 0, b.Config,
                 right, right ? b.Channel->ArchivePeriod : 0, right ? b.Channel->ArchiveSample : 0);
    CanTxRow(p, a.Config.Info.HasCANTx(), left, left ? a.Channel->CANTx : 0, b.Config.Info.HasCANTx(), right,
             right ? b.Channel->CANTx : 0);
    for (unsigned e = 0; e < TRegAIConfig::EventCount; ++e) {
        p.Open(TNumbered("Уставка №", e + 1));
        const TBareEvent event1 = AIEvent(a, e), event2 = AIEvent(b, e);
        EventTypeRow(p, event1, event2);
        SideNumberRow(
            p, "Значение", a, b, present,
            [e](std::string& s, const TAIC& c, int extra) {
                // The longer text is the same for each extra above 0, so it either tells two set
                // points apart on the first retry or not at all. The hysteresis below works the
                // same way.
                s += extra == 0 ? c.Events[e].GetSetpointText() : c.Events[e].Setpoint.ToTextFixed();
            },
            [e](const TAIC& x, const TAIC& y) { return SameFixed(x.Events[e].Setpoint, y.Events[e].Setpoint); });
        SideNumberRow(
            p, "Гистерезис", a, b, present,
            [e](std::string& s, const TAIC& c, int extra) {
                s += extra == 0 ? c.Events[e].GetHysteresisText() : c.Events[e].Hysteresis.ToTextFixed();
            },
            [e](const TAIC& x, const TAIC& y) { return SameFixed(x.Events[e].Hysteresis, y.Events[e].Hysteresis); });
        // The value and hysteresis rows stand between the type and the delays, which is why this
        // group is built here and not by ChannelEventGroup.
        EventTailRows(p, event1, event2);
        p.Close();
    }
}

// ---- Analog outputs ----

struct TAO {
    const TRegConfig& Config;
    bool Described = false;
    const TRegAOConfig* Output = nullptr;
    unsigned Position = 0;

    const TRegAOConfig* Record() const { return Output; }
};

// Outputs are paired by position, and the kind only filters. If position 2 is of kind 0 on the
// left and kind 1 on the right, it gets two groups, one under each kind, each described by one
// side only.
TAO FindAO(const TRegConfig& config, std::uint8_t kind, unsigned i) {
    TAO side{config};
    side.Position = i;
    side.Described = i < config.Info.AOChannels.size() && config.Info.AOChannels[i].Kind == kind;
    if (side.Described && Loaded(config) && i < config.AO.size()) side.Output = &config.AO[i];
    return side;
}

using TAOC = TRegAOConfig;

// Lists of a single word: event code 0 gets the word, and another code is written as a number in
// braces.
const char* const OutputEventTexts[] = {"Обрыв"};
const char* const SupplyEventTexts[] = {"замыкание"};

std::string CodeText(int code, const char* const* texts, int count) {
    std::string s;
    AppendCode(s, code, texts, count);
    return s;
}

TBareEvent CodedChannelEvent(const TRegConfig& config, bool present, const TRegChannelEvent* stored,
                             const char* const* texts, int count) {
    // An absent side still needs an event to read codes from, and this empty one stands in for it.
    // The stored pointer is followed only when present is true, so it may be null otherwise.
    static const TRegChannelEvent none;
    const TRegChannelEvent& e = present ? *stored : none;
    return ChannelEvent(config, present, e, CodeText(e.EventType(), texts, count));
}

void AOOutput(TBarePage& p, const TAO& a, const TAO& b) {
    const auto present = [](const TAO& s) { return s.Output != nullptr; };
    const bool left = a.Output != nullptr, right = b.Output != nullptr;
    rtl::TStringList lines1, lines2;
    if (left) DescribeAO(a.Config, a.Position, lines1, true, true);
    if (right) DescribeAO(b.Config, b.Position, lines2, true, true);
    LinesRow(p, "Сигнал", left, lines1, right, lines2, left && right && a.Output->ControlParamsEqual(*b.Output));
    // There is no outer test here, unlike for the analog inputs: the row is written even when
    // neither output has an expression. Both cells are then absent and no counter moves.
    SideRow(
        p, "Выражение", a, b, [](const TAO& s) { return s.Output && s.Output->HasExpression(); },
        [](std::string& s, const TAOC& o) { Expression(s, o.Expression); },
        [](const TAOC& x, const TAOC& y) { return x.Expression == y.Expression; });
    SideRow(
        p, "При аварии", a, b, present, [](std::string& s, const TAOC& o) { AppendHtmlEncoded(s, o.GetErrorText()); },
        [](const TAOC& x, const TAOC& y) { return x.ErrorValueEquals(y); });
    ArchiveGroup(p, a.Config, left, left ? a.Output->ArchivePeriod : 0, left ? a.Output->ArchiveSample : 0, b.Config,
                 right, right ? b.Output->ArchivePeriod : 0, right ? b.Output->ArchiveSample : 0);
    // The conjunction turns the stored flag into 0 or 1 and keeps a missing record from being
    // read. Outputs ask the device for HasChannelCANTx, where the inputs ask for HasCANTx.
    CanTxRow(p, a.Config.Info.HasChannelCANTx(), left, left && a.Output->CANTx, b.Config.Info.HasChannelCANTx(), right,
             right && b.Output->CANTx);
    const auto scaled = [](const TAO& s) { return s.Output && s.Output->IsScaled(); };
    if (scaled(a) || scaled(b))
        SideRow(
            p, "Управление через", a, b, scaled,
            [](std::string& s, const TAOC& o) { AppendHtmlEncoded(s, o.GetExternalTargetText()); },
            [](const TAOC& x, const TAOC& y) { return x.ExternalTargetEquals(y); });
    SideRow(
        p, "Описание", a, b, present, [](std::string& s, const TAOC& o) { AppendHtmlEncoded(s, o.Label); },
        [](const TAOC& x, const TAOC& y) { return x.Label == y.Label; });
    ChannelEventGroup(p, 1,
                      CodedChannelEvent(a.Config, left, left ? &a.Output->Event : nullptr, OutputEventTexts, 1),
                      CodedChannelEvent(b.Config, right, right ? &b.Output->Event : nullptr, OutputEventTexts, 1));
}

// ---- Discrete inputs and outputs ----

struct TDI {
    const TRegConfig& Config;
    const TRegDIConfig* Input = nullptr;
    unsigned Index = 0;

    bool Used() const { return Input && Input->IsUsed(); }
    // Whether an expression applies is up to the device and depends on whether the input's signal
    // type is zero, so two records of the same type can differ here between devices.
    bool Expression() const { return Input && Config.Info.HasDIExpression(Input->GetSignalType() != 0); }
};

// The type words come from the mode names of this very channel in the device description. Index is
// known to be inside that list whenever Input is set, as the finder in BareDiscreteInputs checks
// both. An absent input gets an empty event and no words.
TBareEvent DIEvent(const TDI& side, unsigned e) {
    static const TRegChannelEvent none;
    if (!side.Input) return ChannelEvent(side.Config, false, none, std::string());
    const TRegChannelEvent& event = side.Input->Events[e];
    const std::string type = side.Config.Info.DIChannels[side.Index].GetModeName(event.EventType());
    return ChannelEvent(side.Config, true, event, type);
}

void DIInput(TBarePage& p, const TDI& a, const TDI& b) {
    using TDIC = TRegDIConfig;
    const bool left = a.Input != nullptr, right = b.Input != nullptr;
    rtl::TStringList lines1, lines2;
    if (left) DescribeDI(a.Config, a.Index, lines1, true, true, false);
    if (right) DescribeDI(b.Config, b.Index, lines2, true, true, false);
    LinesRow(p, "Сигнал", left, lines1, right, lines2, left && right && a.Input->SignalParamsEqual(*b.Input));
    RecordRow(
        p, "Описание", a.Input, b.Input, [](std::string& s, const TDIC& c) { AppendHtmlEncoded(s, c.Label); },
        [](const TDIC& x, const TDIC& y) { return x.Label == y.Label; });
    // The signal and the description are written for unused inputs too. The expression and the
    // events follow only if at least one side is in use.
    if (!a.Used() && !b.Used()) return;
    if (a.Expression() || b.Expression())
        RecordRow(
            p, "Выражение", a.Expression() ? a.Input : nullptr, b.Expression() ? b.Input : nullptr,
            [](std::string& s, const TDIC& c) { Expression(s, c.Expression); },
            [](const TDIC& x, const TDIC& y) { return x.Expression == y.Expression; });
    for (unsigned e = 0; e < TRegDIConfig::EventCount; ++e) ChannelEventGroup(p, e + 1, DIEvent(a, e), DIEvent(b, e));
}

struct TDO {
    const TRegConfig& Config;
    const TRegDOConfig* Output = nullptr;
    unsigned Index = 0;

    const TRegDOConfig* Record() const { return Output; }
    // The device decides whether polarity and expression exist, while the record decides whether
    // the output is external. Each test also requires a record, so a true result allows Output to
    // be used.
    bool Polarity() const { return Output && Config.Info.HasDOPolarity(); }
    bool Expression() const { return Output && Config.Info.HasDOExpression(); }
    bool External() const { return Output && Output->IsExternal(); }
};

const char* const PolarityTexts[] = {"прямая", "обратная"};

void DOOutput(TBarePage& p, const TDO& a, const TDO& b) {
    using TDOC = TRegDOConfig;
    const bool left = a.Output != nullptr, right = b.Output != nullptr;
    // The name is viewed in place in the device description. A set Output guarantees that Index is
    // inside the list; for a missing one the view is empty and Row ignores the comparison.
    const std::string_view name1 = left ? std::string_view(a.Config.Info.DOChannels[a.Index].Name) : "";
    const std::string_view name2 = right ? std::string_view(b.Config.Info.DOChannels[b.Index].Name) : "";
    if (left) AppendHtmlEncoded(p.L, name1);
    if (right) AppendHtmlEncoded(p.R, name2);
    p.Row("Тип/номер", left, right, name1 == name2);
    rtl::TStringList lines1, lines2;
    if (left) DescribeDO(a.Config, a.Index, lines1, true);
    if (right) DescribeDO(b.Config, b.Index, lines2, true);
    bool control = false;
    if (left && right) {
        const TDOC& x = *a.Output;
        const TDOC& y = *b.Output;
        // Where the mode, the polarity and the failure state have rows of
        // their own, each counts there alone.
        control = x.ControlParamsEqual(y);
        // With polarity rows on both sides, only the control code counts here, plus the regulator
        // index when the code is doctRegulator. An index left in a record under another code
        // therefore makes no difference. If just one side has those rows, the full comparison
        // above stands.
        if (a.Polarity() && b.Polarity())
            control = x.ControlCode() == y.ControlCode() &&
                      (x.ControlCode() != doctRegulator || x.RegulatorIndex == y.RegulatorIndex);
    }
    LinesRow(p, "Управление", left, lines1, right, lines2, control);
    if (a.Polarity() || b.Polarity()) {
        rtl::TStringList modes1, modes2;
        if (a.Polarity()) a.Output->AppendDescription(modes1, true, true);
        if (b.Polarity()) b.Output->AppendDescription(modes2, true, true);
        LinesRow(p, "Режим", a.Polarity(), modes1, b.Polarity(), modes2,
                 a.Polarity() && b.Polarity() && a.Output->PWMParamsEqual(*b.Output));
        // The polarity is read as a signed byte before it is looked up, so a stored 255 falls
        // below the list and is written as "{-1}".
        const auto polarity = [](const TDO& s) { return s.Polarity(); };
        SideRow(
            p, "Полярность", a, b, polarity,
            [](std::string& s, const TDOC& o) { AppendCode(s, static_cast<std::int8_t>(o.Polarity), PolarityTexts); },
            [](const TDOC& x, const TDOC& y) { return x.Polarity == y.Polarity; });
        SideRow(
            p, "При аварии", a, b, polarity,
            [](std::string& s, const TDOC& o) { AppendHtmlEncoded(s, o.GetAlarmText()); },
            [](const TDOC& x, const TDOC& y) {
                // Failure parameters are compared as stored only under the same mode. Between
                // different modes the row is equal when both failure states read alike.
                return x.Mode == y.Mode ? x.AlarmParamsEqual(y) : x.GetAlarmText() == y.GetAlarmText();
            });
    }
    // This condition asks the devices and not the records, so the row also appears when a device
    // has output expressions but no record was found, with that side's cell absent.
    if (a.Config.Info.HasDOExpression() || b.Config.Info.HasDOExpression())
        SideRow(
            p, "Выражение", a, b, [](const TDO& s) { return s.Expression(); },
            [](std::string& s, const TDOC& o) { Expression(s, o.Expression); },
            [](const TDOC& x, const TDOC& y) { return x.Expression == y.Expression; });
    if (a.External() || b.External())
        SideRow(
            p, "Управление через", a, b, [](const TDO& s) { return s.External(); },
            [](std::string& s, const TDOC& o) { AppendHtmlEncoded(s, o.GetExternalTargetText()); },
            [](const TDOC& x, const TDOC& y) { return x.ExternalTargetEquals(y); });
    SideRow(
        p, "Описание", a, b, [](const TDO& s) { return s.Output != nullptr; },
        [](std::string& s, const TDOC& o) { AppendHtmlEncoded(s, o.Label); },
        [](const TDOC& x, const TDOC& y) { return x.Label == y.Label; });
}

// A section of channels matched by index: a group per index up to count,
// captioned "<prefix><number>" and anchored "<anchor>_<index>".
template <class Add>
void IndexedChannels(TBarePage& p, const char* caption, const char* anchor, const char* prefix, std::size_t count,
                     Add add) {
    // The section and its channels share one anchor stem, with captions counted from 1 and anchors
    // from 0. For the discrete inputs the section is "id_di" and its first channel is "ДВ1" at
    // "id_di_0". The callback must close each group it opens, or the Close after it would end the
    // wrong one.
    p.Open(caption, anchor);
    for (unsigned i = 0; i < count; ++i) {
        p.Open(TNumbered(prefix, i + 1), anchor, static_cast<int>(i));
        add(i);
        p.Close();
    }
    p.Close();
}

}  // namespace

TBareEvent TwoBitEvent(const TRegConfig& config, bool present, int type, std::string typeText, unsigned log,
                       unsigned ack, const TRegJob* jobs) {
    static const char* const LogTexts[] = {"нет", "событие", "авария", "нет"};
    static const char* const AckTexts[] = {"нет", "авто", "ручн.", "нет"};
    TBareEvent event{&config, present};
    event.Type = type;
    event.TypeText = std::move(typeText);
    // The recorder takes the fourth code for none, as the first.
    event.Log = log == 3 ? 0 : static_cast<int>(log);
    event.Ack = ack == 3 ? 0 : static_cast<int>(ack);
    // The words are looked up by the code as stored, and the fields compared later hold the folded
    // one. Codes 0 and 3 thus both read "нет" and both compare as 0, so the row is equal.
    AppendCode(event.LogText, static_cast<int>(log), LogTexts);
    AppendCode(event.AckText, static_cast<int>(ack), AckTexts);
    // A caller may pass the jobs of its empty substitute event for an absent side. Dropping them
    // here lets the action rows show that side as absent.
    event.Jobs = present ? jobs : nullptr;
    return event;
}

// Negative codes and codes past the end are never used as an index. With two texts, code 1 gives
// the second one and code 5 gives "{5}", so an unexpected stored value stays visible on the page.
void AppendCode(std::string& s, int code, const char* const* texts, int count) {
    if (code >= 0 && code < count) {
        AppendHtmlEncoded(s, texts[code]);
        return;
    }
    s += '{';
    AppendInt(s, code);
    s += '}';
}

void AppendSetpointType(std::string& s, int type) {
    static const char* const Types[] = {"В", "Н"};
    AppendCode(s, type, Types);
}

// The stored type codes decide equality, not the words, which may come from each device's own
// names.
void EventTypeRow(TBarePage& p, const TBareEvent& a, const TBareEvent& b) {
    if (a.Present) AppendHtmlEncoded(p.L, a.TypeText);
    if (b.Present) AppendHtmlEncoded(p.R, b.TypeText);
    p.Row("Тип", a.Present, b.Present, a.Type == b.Type);
}

// Each side takes part only if its own device has these options. With one such device both rows
// are written with the other side absent; with none they are left out.
void EventLogRows(TBarePage& p, const TBareEvent& a, const TBareEvent& b) {
    const bool log1 = a.Present && a.Config->Info.HasEventLogOptions();
    const bool log2 = b.Present && b.Config->Info.HasEventLogOptions();
    if (!log1 && !log2) return;
    if (log1) AppendHtmlEncoded(p.L, a.LogText);
    if (log2) AppendHtmlEncoded(p.R, b.LogText);
    p.Row("Журнал", log1, log2, a.Log == b.Log);
    if (log1) AppendHtmlEncoded(p.L, a.AckText);
    if (log2) AppendHtmlEncoded(p.R, b.AckText);
    p.Row("Режим ПТД", log1, log2, a.Ack == b.Ack);
}

// Both Config pointers must be set even for an absent event, because the action rows at the end
// dereference them without looking at Present.
void EventTailRows(TBarePage& p, const TBareEvent& a, const TBareEvent& b) {
    const bool delays1 = a.Present && a.Config->Info.HasEventOffDelay();
    const bool delays2 = b.Present && b.Config->Info.HasEventOffDelay();
    if (delays1 || delays2) {
        // Steps of the device's own length: the time the recorder waits decides.
        for (const auto& [caption, steps1, steps2] :
             {std::tuple{"Задержка вкл", a.OnDelay, b.OnDelay}, std::tuple{"Задержка выкл", a.OffDelay, b.OffDelay}}) {
            const std::uint8_t x = steps1, y = steps2;
            // The number of steps means nothing without the device that sets their length, so the
            // two travel together as the record NumberRow works on.
            struct TDelay {
                const TRegInfo* Info;
                std::uint8_t Steps;
            };
            const TDelay d1{delays1 ? &a.Config->Info : nullptr, x}, d2{delays2 ? &b.Config->Info : nullptr, y};
            NumberRow(
                p, caption, delays1 ? &d1 : nullptr, delays2 ? &d2 : nullptr,
                [](std::string& s, const TDelay& d, int extra) { s += TimeStepsText(*d.Info, d.Steps, extra); },
                [](const TDelay& l, const TDelay& r) {
                    // Delays are equal by duration: 10 steps of 100 ms match 1 step of 1000 ms.
                    // The steps are widened to 64 bits before the multiplication, so the product
                    // is not formed in a narrower type.
                    return static_cast<std::int64_t>(l.Steps) * l.Info->TimeStepMs ==
                           static_cast<std::int64_t>(r.Steps) * r.Info->TimeStepMs;
                });
        }
    }
    EventLogRows(p, a, b);
    // Events here have two actions, so a job list that is not null must hold at least two entries.
    ActionRows(p, *a.Config, a.Present ? a.Jobs : nullptr, *b.Config, b.Present ? b.Jobs : nullptr, 2);
}

void RefRow(TBarePage& p, std::string_view caption, bool left, const std::string& text1, bool right,
            const std::string& text2, bool sameChannel, bool raw) {
    for (const auto& [on, text, out] : {std::tuple{left, &text1, &p.L}, std::tuple{right, &text2, &p.R}}) {
        if (!on) continue;
        if (raw)
            *out += *text;
        else
            AppendHtmlEncoded(*out, *text);
    }
    // The same channel index is not enough: if the two configurations show it under different
    // texts, the row is marked as different. Likewise, equal texts of different channels do not
    // make the row equal.
    p.Row(caption, left, right, sameChannel && ShownText(text1) == ShownText(text2));
}

// The number of rows depends only on count. Two null lists still give that many rows, with both
// cells absent, and a list that is given must have at least count jobs.
void ActionRows(TBarePage& p, const TRegConfig& config1, const TRegJob* a, const TRegConfig& config2,
                const TRegJob* b, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (a) p.L += EventJobHtml(config1, a[i]);
        if (b) p.R += EventJobHtml(config2, b[i]);
        p.Row(TNumbered("Действие №", i + 1), a != nullptr, b != nullptr, a && b && a[i] == b[i]);
    }
}

void BareAnalogInputs(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const std::size_t count = std::max(a.Info.AIChannels.size(), b.Info.AIChannels.size());
    if (count == 0) return;
    p.Open("Аналоговые входы", "id_ai");
    for (std::size_t k = 0; k < std::size(AIKinds); ++k) {
        // The number runs up to the size of the longer list for every kind, and pairs that neither
        // device describes are skipped before a group is opened, so no empty heading appears.
        for (unsigned n = 0; n < count; ++n) {
            const TAI side1 = FindAI(a, AIKinds[k], n), side2 = FindAI(b, AIKinds[k], n);
            if (!side1.Description && !side2.Description) continue;
            std::string caption;
            // The left device names the group where it has the input; the right one does so only
            // for inputs the left lacks.
            AppendHtmlEncoded(caption, (side1.Description ? side1 : side2).Description->Name);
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
            // Reading the name at this position is within bounds, because Described is set only
            // after the index was checked against that side's list.
            AppendHtmlEncoded(caption, (side1.Described ? a : b).Info.AOChannels[i].Name);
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
        side.Index = i;
        // The input must be in the device description as well as among the stored records, since
        // DIEvent later uses the same index in the description list.
        if (Loaded(c) && i < c.Info.DIChannels.size() && i < c.DI.size()) side.Input = &c.DI[i];
        return side;
    };
    IndexedChannels(p, "Дискретные входы", "id_di", "ДВ", count,
                    [&](unsigned i) { DIInput(p, find(a, i), find(b, i)); });
}

void BareDiscreteOutputs(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const std::size_t count = std::max(a.Info.DOChannels.size(), b.Info.DOChannels.size());
    // Descriptions alone do not produce the section: at least one device must also report that it
    // has discrete outputs. A device that does not is treated by the finder below as having no
    // record.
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
    // The supply's event is the only part of its record shown, so this returns the event itself,
    // or null where the configuration, the description or the record is missing. The null also
    // serves as the test for presence below.
    const auto event = [](const TRegConfig& c, unsigned i) -> const TRegChannelEvent* {
        return Loaded(c) && i < c.Info.PowerSupplyChannels.size() && i < c.IP.size() ? &c.IP[i].Event : nullptr;
    };
    p.Open("Источники питания ИП", "id_ip");
    for (unsigned i = 0; i < count; ++i) {
        std::string caption;
        // When the left list has ended, the right one must still hold this index, because count is
        // the larger of the two sizes.
        AppendHtmlEncoded(caption, i < supplies1.size() ? supplies1[i].Name : supplies2[i].Name);
        p.Open(caption);
        ChannelEventGroup(p, 1, CodedChannelEvent(a, event(a, i) != nullptr, event(a, i), SupplyEventTexts, 1),
                          CodedChannelEvent(b, event(b, i) != nullptr, event(b, i), SupplyEventTexts, 1));
        p.Close();
    }
    p.Close();
}

}  // namespace benchbare
