// The bare comparison page: its frame, the recorder and general settings,
// the tables and the function blocks.

#include "Barecompare.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "base/Regdevroutines.h"
#include "base/cp1251.h"
#include "compare/Comparepage.h"
#include "compare/Comparechannels.h"
#include "compare/Comparedevices.h"
#include "model/Regconfig.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

namespace benchbare {

namespace {

// Bits count from 0 at the lowest, so bit 7 tests 0x80.
bool Option(const TRegInfo& info, unsigned bit) { return ((info.Options >> bit) & 1u) != 0; }
// Gates the general settings, program, tables and regulators. The summators, counters, totalisers,
// timers and schedule test load flags of their own.
bool Loaded(const TRegConfig& c) { return c.ChannelsLoaded != 0; }

// Writes the four bytes from the highest down as decimal numbers: 0x02010A00 becomes 2.1.10.0.
void AppendVersion(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        AppendInt(s, (v >> shift) & 0xFF);
        if (shift > 0) s += '.';
    }
}

void AppendHex8(std::string& s, std::uint32_t v) {
    char digits[8];
    // Filled from the last digit backwards, so leading zeros stay: 0x1A2B gives 00001A2B.
    for (int i = 7; i >= 0; --i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 0xF];
    s.append(digits, 8);
}

// Expressions are held as Windows-1251 bytes and must become UTF-8 before encoding; the other
// device texts on this page go to AppendHtmlEncoded as they are.
void Expression(std::string& s, const std::string& bytes) { AppendHtmlEncoded(s, cp1251_to_utf8(bytes)); }

// In this and the other text arrays the position is the code stored in the configuration, so
// entries may be added at the end but not reordered.
const char* const VisualAlarmTexts[] = {"индикатор+тренд", "индикатор"};
const char* const TrendDirectionTexts[] = {"лево  -> право", "право -> лево", "все"};
const char* const BreakDetectorTexts[] = {"выкл", "вкл"};

// A code outside the list is shown in braces instead of being used as an index: with 5 entries, 5
// gives {5} and -1 gives {-1}.
void AppendListed(std::string& s, int code, const rtl::TStringList& list) {
    if (code < 0 || code >= list.Count()) {
        s += '{';
        AppendInt(s, code);
        s += '}';
    } else {
        AppendHtmlEncoded(s, list.Strings(code));
    }
}

// A setting row of the general group, left out where neither device has it.
template <class Offered, class Text, class Value>
void SettingRow(TBarePage& p, std::string_view caption, const TRegConfig& a, const TRegConfig& b, Offered offered,
                Text text, Value value) {
    if (!offered(a) && !offered(b)) return;
    // A side shows a value when its configuration is loaded and its device offers the setting. The
    // row itself depends on the offer alone, so it also appears where the offering side is not
    // loaded.
    const bool left = Loaded(a) && offered(a), right = Loaded(b) && offered(b);
    if (left) text(p.L, a);
    if (right) text(p.R, b);
    // value is called for both sides or not at all; a setting held by one side is passed on as
    // unequal.
    p.Row(caption, left, right, left && right && value(a) == value(b));
}

bool CanOffered(const TRegInfo& info) { return info.FirmwareVersion >= 0x02000000 && Option(info, 7); }

// Works from the device information alone, which is why BareComparePage can call it even when
// neither configuration is loaded.
void Recorder(TBarePage& p, const TRegInfo& a, const TRegInfo& b) {
    p.Open("Регистратор");
    const std::string model1 = a.GetModelName(), model2 = b.GetModelName();
    AppendHtmlEncoded(p.L, model1);
    AppendHtmlEncoded(p.R, model2);
    // Both sides are passed as present here, since the two devices are known by the time this
    // runs.
    p.Row("Модель", true, true, model1 == model2);
    AppendInt(p.L, a.FactoryNumber);
    AppendInt(p.R, b.FactoryNumber);
    p.Row("Зав. номер", true, true, a.FactoryNumber == b.FactoryNumber);
    AppendVersion(p.L, a.FirmwareVersion);
    AppendVersion(p.R, b.FirmwareVersion);
    p.Row("Версия ПО", true, true, a.FirmwareVersion == b.FirmwareVersion);
    p.Close();
    // Kept for Result, which prints it as the verdict on the models. The factory number has a row
    // above but no part in this: two units of the same model and firmware still match. CAN support
    // and the number of serial ports must agree as well.
    p.ModelsMatch = model1 == model2 && a.FirmwareVersion == b.FirmwareVersion && CanOffered(a) == CanOffered(b) &&
                    a.SerialPortNames.Count() == b.SerialPortNames.Count();
}

void General(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    p.Open("Общие настройки");
    // A device whose longest allowed description is 0 has no such field, so the row is left out
    // when that holds for both.
    const auto described = [](const TRegConfig& c) { return c.Info.GetMaxDeviceDescriptionLength() != 0; };
    if (described(a) || described(b)) {
        const bool left = Loaded(a) && described(a), right = Loaded(b) && described(b);
        const std::string& d1 = a.DeviceDescription;
        const std::string& d2 = b.DeviceDescription;
        if (left) AppendHtmlEncoded(p.L, d1);
        if (right) AppendHtmlEncoded(p.R, d2);
        p.Row("Описание регистратора", left, right, DeviceTextsEqual(d1, d2));
    }
    SettingRow(
        p, "Масштаб ленты", a, b, [](const TRegConfig& c) { return !c.Info.HasTapeScale(); },
        [](std::string& s, const TRegConfig& c) {
            // The cast makes the byte signed before it is used as an index: 0xFF becomes -1 and is
            // written as {-1}, not {255}. The comparison below uses the same cast.
            AppendListed(s, static_cast<std::int8_t>(c.DisplayTimeScale), c.Info.CycleCountNamesC);
        },
        [](const TRegConfig& c) { return static_cast<std::int8_t>(c.DisplayTimeScale); });
    // Offered by each device, so this row appears whenever the section does, with text on the
    // loaded sides.
    SettingRow(
        p, "Период записи ДВ,Р", a, b, [](const TRegConfig&) { return true; },
        [](std::string& s, const TRegConfig& c) { AppendListed(s, c.DIOLogSpeed, c.Info.CycleCountNamesB); },
        [](const TRegConfig& c) { return c.DIOLogSpeed; });
    SettingRow(
        p, "Визуальная сигнализация", a, b, [](const TRegConfig& c) { return Option(c.Info, 22); },
        [](std::string& s, const TRegConfig& c) { AppendCode(s, c.VisualAlarmMode, VisualAlarmTexts); },
        [](const TRegConfig& c) { return c.VisualAlarmMode; });
    SettingRow(
        p, "Направление отрисовки тренда", a, b, [](const TRegConfig& c) { return c.Info.HasTrendDirection(); },
        [](std::string& s, const TRegConfig& c) { AppendCode(s, c.TrendDir, TrendDirectionTexts); },
        [](const TRegConfig& c) { return c.TrendDir; });
    SettingRow(
        p, "Детектор обрыва ТП/Пирометр", a, b, [](const TRegConfig& c) { return c.Info.HasThermoSignals; },
        [](std::string& s, const TRegConfig& c) { AppendCode(s, c.BurnoutDetect, BreakDetectorTexts); },
        [](const TRegConfig& c) { return c.BurnoutDetect; });
    // A group within the general settings, opened when at least one device has CAN. Its rows use
    // the same test through SettingRow, so the other side stays empty.
    if (CanOffered(a.Info) || CanOffered(b.Info)) {
        p.Open("Параметры интерфейса CAN");
        const auto can = [](const TRegConfig& c) { return CanOffered(c.Info); };
        SettingRow(
            p, "Период передачи ДВ/Р, сек", a, b, can,
            [](std::string& s, const TRegConfig& c) { s += c.Info.TimeStepsToTextOff(c.CANDITxPeriod.Value); },
            [](const TRegConfig& c) { return c.CANDITxPeriod.Value; });
        SettingRow(
            p, "Период передачи АВ/АЕ, сек", a, b, can,
            [](std::string& s, const TRegConfig& c) { s += c.Info.TimeStepsToTextOff(c.CANAITxPeriod.Value); },
            [](const TRegConfig& c) { return c.CANAITxPeriod.Value; });
        SettingRow(
            p, "Таймаут приема, сек", a, b, can,
            [](std::string& s, const TRegConfig& c) { s += c.Info.TimeStepsToTextPlain(c.CANRxTimeout.Value); },
            [](const TRegConfig& c) { return c.CANRxTimeout.Value; });
        p.Close();
    }
    p.Close();
}

void Program(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    struct TSizes {
        bool Present = false;
        std::uint32_t Code = 0, Memory = 0, Checksum = 0;
    };
    // Collects the three figures in one call to GetInfo, made only for a loaded configuration with
    // option bit 15. Otherwise Present is false and the figures stay 0.
    const auto sizes = [](const TRegConfig& c) {
        TSizes s;
        s.Present = Loaded(c) && Option(c.Info, 15);
        if (s.Present) c.KSX.GetInfo(s.Code, s.Memory, s.Checksum);
        return s;
    };
    const TSizes s1 = sizes(a), s2 = sizes(b);
    // Without a program on either side there is no section, not even an empty one.
    if (!s1.Present && !s2.Present) return;
    p.Open("Программа", "id_prog");
    // Two rows of the same shape. The zeros of an absent side are not printed, since the text
    // depends on Present.
    for (const auto& [caption, v1, v2] :
         {std::tuple{"Code", s1.Code, s2.Code}, std::tuple{"RAM", s1.Memory, s2.Memory}}) {
        if (s1.Present) AppendInt(p.L, v1);
        if (s2.Present) AppendInt(p.R, v2);
        p.Row(caption, s1.Present, s2.Present, v1 == v2);
    }
    // The checksum is shown as eight hexadecimal digits but compared as a number.
    if (s1.Present) AppendHex8(p.L, s1.Checksum);
    if (s2.Present) AppendHex8(p.R, s2.Checksum);
    p.Row("CRC", s1.Present, s2.Present, s1.Checksum == s2.Checksum);
    p.Close();
}

// ---- User tables ----

void UserTables(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const auto tables = [](const TRegConfig& c) { return Loaded(c) && Option(c.Info, 19); };
    if (!tables(a) && !tables(b)) return;
    // Null when the side has no tables, when the index passes the device's table count, or when it
    // passes the list actually held. The two limits are tested separately because they come from
    // different places.
    const auto find = [&tables](const TRegConfig& c, unsigned i) -> const TRegUserTable* {
        return tables(c) && i < c.Info.UserTableCount && i < c.UserTables.Tables.size() ? &c.UserTables.Tables[i]
                                                                                        : nullptr;
    };
    p.Open("Таблицы", "id_table");
    const unsigned count = std::max(a.Info.UserTableCount, b.Info.UserTableCount);
    // Runs to the larger count: with 4 tables against 8, groups 5 to 8 have a null table on the
    // left.
    for (unsigned i = 0; i < count; ++i) {
        p.Open(TNumbered("Таблица №", i + 1), "id_table", static_cast<int>(i));
        const TRegUserTable* t1 = find(a, i);
        const TRegUserTable* t2 = find(b, i);
        // The function exists wherever the side has tables, whether or not this one.
        const bool f1 = tables(a), f2 = tables(b);
        // The name follows from the index alone, so both sides get the same text and the row is
        // passed as equal without a comparison.
        const std::string function = TRegUserTableConfig::GetFunctionName(i);
        if (f1) AppendHtmlEncoded(p.L, function);
        if (f2) AppendHtmlEncoded(p.R, function);
        p.Row("Функция", f1, f2, true);
        RecordRow(
            p, "Описание", t1, t2, [](std::string& s, const TRegUserTable& t) { AppendHtmlEncoded(s, t.GetName()); },
            [](const TRegUserTable& x, const TRegUserTable& y) { return x.GetName() == y.GetName(); });
        // Compared as yes or no, so header bytes 1 and 2 count as the same setting.
        const auto linear = [](const TRegUserTable& t) { return t.Header[2] != 0; };
        RecordRow(
            p, "линейная интерполяция", t1, t2,
            [&](std::string& s, const TRegUserTable& t) { s += linear(t) ? "да" : "нет"; },
            [&](const TRegUserTable& x, const TRegUserTable& y) { return linear(x) == linear(y); });
        // An absent table counts as 0 points; the row below gets the presence separately, which
        // keeps it apart from a table that is there but empty.
        const std::size_t points1 = t1 ? t1->Points.size() : 0, points2 = t2 ? t2->Points.size() : 0;
        // Pairs each side's presence and count with the text buffer it belongs to, so one loop
        // body writes both, in the form points/maximum.
        for (const auto& [on, points, text] :
             {std::tuple{t1 != nullptr, points1, &p.L}, std::tuple{t2 != nullptr, points2, &p.R}}) {
            if (!on) continue;
            AppendInt(*text, static_cast<long long>(points));
            *text += '/';
            AppendInt(*text, TRegUserTableConfig::MaxTablePoints);
        }
        p.Row("Количество точек", t1, t2, points1 == points2);
        // With no points on either side the group is left out.
        if (const std::size_t points = std::max(points1, points2); points > 0) {
            p.Open("Точки");
            // Points are matched by position. With 3 points against 5, rows 4 and 5 pass null for
            // the left side.
            for (std::size_t k = 0; k < points; ++k)
                NumberRow(p, TNumbered("№", static_cast<unsigned>(k + 1)), k < points1 ? &t1->Points[k] : nullptr,
                          k < points2 ? &t2->Points[k] : nullptr, AppendPoint, PointsEqual);
            p.Close();
        }
        p.Close();
    }
    p.Close();
}

// An indexed section of blocks: a group per block up to the larger count,
// anchored "<anchor>_<index>" where anchored. A side has block i where it
// takes part and holds it.
template <class T, class Part, class Add>
void Blocks(TBarePage& p, const TRegConfig& a, const TRegConfig& b, const char* caption, const char* anchor,
            const char* prefix, bool anchored, std::uint32_t TRegInfo::*count, std::vector<T> TRegConfig::*list,
            Part part, Add add) {
    // The section appears as soon as one side takes part; the other then yields null for each
    // block.
    if (!part(a) && !part(b)) return;
    // The member pointers count and list choose the field of TRegInfo and the vector of
    // TRegConfig, so one template serves every kind of block. Both limits are tested before the
    // element's address is taken.
    const auto find = [&](const TRegConfig& c, unsigned i) -> const T* {
        return part(c) && i < c.Info.*count && i < (c.*list).size() ? &(c.*list)[i] : nullptr;
    };
    p.Open(caption, anchor);
    for (unsigned i = 0; i < std::max(a.Info.*count, b.Info.*count); ++i) {
        // The index is passed in either case; an empty anchor is how a section declines anchors
        // for its blocks, as the schedule does.
        p.Open(TNumbered(prefix, i + 1), anchored ? anchor : "", static_cast<int>(i));
        // Either pointer can be null, and both are when the lists are shorter than the device
        // counts, so add must cope with that.
        add(find(a, i), find(b, i));
        p.Close();
    }
    p.Close();
}

// ---- Regulators ----

struct TCtl {
    // A reference, so the configuration must outlive this object. Regulators builds the pair
    // afresh for a block and passes it down for that call.
    const TRegConfig& Config;
    const TRegCtlConfig* Ctl = nullptr;

    // The tests below include the null check, so the row helpers can ask them of a side that has
    // no such regulator and simply get false.
    const TRegCtlConfig* Record() const { return Ctl; }
    bool Present() const { return Ctl != nullptr; }
    // Mode 0 is off, 1 is PID and 2 drives an actuator. A mode of 3 would be Active but not
    // Regulating: it gets the setpoint and output rows but no entry under Pb or Ti.
    bool Active() const { return Ctl && Ctl->Mode != 0; }
    bool Regulating() const { return Ctl && (Ctl->Mode == 1 || Ctl->Mode == 2); }
    bool PID() const { return Ctl && Ctl->Mode == 1; }
    bool Actuator() const { return Ctl && Ctl->Mode == 2; }
};

using TCtlC = TRegCtlConfig;
using TCtlHas = bool (TCtl::*)() const;

// has is a pointer to one of the TCtl tests and decides for each side whether the row has a value
// there; text and equal then work on the record itself.
template <class Text, class Equal>
void CtlRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, TCtlHas has, Text text,
            Equal equal) {
    SideRow(
        p, caption, a, b, [has](const TCtl& s) { return (s.*has)(); }, text, equal);
}

// A fixed-point member shown trimmed; compared as a number, or by its
// stored integer where stored is set.
template <class Member>
void CtlValueRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, TCtlHas has, Member member,
                 bool stored = false) {
    CtlRow(
        p, caption, a, b, has, [member](std::string& s, const TCtlC& c) { s += (c.*member).ToTextTrimmed(); },
        [member, stored](const TCtlC& x, const TCtlC& y) {
            return stored ? (x.*member).Value == (y.*member).Value : fixed::Compare(x.*member, y.*member) == 0;
        });
}

template <class Text, class Same>
void CtlRefRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, TCtlHas has, Text text,
               Same same, bool raw = true) {
    // text and same dereference Ctl, so they run only for sides that passed has, and same only
    // when both did. raw is left true where text returns a ChannelRefHtml link and set to false
    // for the names from GetChannelFullName.
    const bool left = (a.*has)(), right = (b.*has)();
    RefRow(p, caption, left, left ? text(a) : std::string(), right, right ? text(b) : std::string(),
           left && right && same(*a.Ctl, *b.Ctl), raw);
}

// A setpoint taken from a channel makes the stored number irrelevant for display; ckNone means the
// number itself is in force.
bool SetpointShown(const TCtlC& c) { return c.SetpointSource.Kind == ckNone; }

void CtlSetpoint(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Уставка");
    CtlRefRow(
        p, "источник уставки", a, b, &TCtl::Active,
        [](const TCtl& s) { return ChannelRefHtml(s.Config, s.Ctl->SetpointSource); },
        [](const TCtlC& x, const TCtlC& y) { return x.SetpointSource == y.SetpointSource; });
    // With a channel as source the text stays empty at extra 0 and is written once extra is above
    // 0.
    SideNumberRow(
        p, "значение уставки", a, b, [](const TCtl& s) { return s.Active(); },
        [](std::string& s, const TCtlC& c, int extra) {
            if (SetpointShown(c) || extra > 0) s += c.SetpointValue.ToTextTrimmed();
        },
        [](const TCtlC& x, const TCtlC& y) {
            // The stored number counts even while it is hidden. Two regulators fed from a channel,
            // holding 10 and 20, are unequal although both texts are empty at extra 0.
            return SetpointShown(x) == SetpointShown(y) && fixed::Compare(x.SetpointValue, y.SetpointValue) == 0;
        });
    CtlValueRow(p, "SP мин.", a, b, &TCtl::Active, &TCtlC::SetpointMin);
    CtlValueRow(p, "SP макс.", a, b, &TCtl::Active, &TCtlC::SetpointMax);
    CtlValueRow(p, "ограничение скорости", a, b, &TCtl::Active, &TCtlC::SetpointRateLimit);
    // Shown through the code page conversion but compared as stored bytes.
    CtlRow(
        p, "Выражение", a, b, &TCtl::Active, [](std::string& s, const TCtlC& c) { Expression(s, c.Expression); },
        [](const TCtlC& x, const TCtlC& y) { return x.Expression == y.Expression; });
    p.Close();
}

void CtlObject(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Параметры объекта");
    // Decides which rows exist at all, while the test given to each row decides which side fills
    // it. With PID on the left and an actuator on the right, Td appears with a left value only.
    const bool pid = a.PID() || b.PID();
    CtlValueRow(p, "Pb", a, b, &TCtl::Regulating, &TCtlC::Pb);
    if (pid) CtlValueRow(p, "Td", a, b, &TCtl::PID, &TCtlC::Td);
    CtlValueRow(p, "Ti", a, b, &TCtl::Regulating, &TCtlC::Ti);
    CtlValueRow(p, "FF gain", a, b, &TCtl::Regulating, &TCtlC::FFGain);
    if (pid) {
        // The last argument has this value and the filter below compared by their stored integers
        // rather than through fixed::Compare.
        CtlValueRow(p, "Kc", a, b, &TCtl::PID, &TCtlC::Kc, true);
        CtlValueRow(p, "фильтр Td", a, b, &TCtl::PID, &TCtlC::TdFilter, true);
    }
    p.Close();
}

void CtlAntiWindup(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Интегральное насыщение");
    CtlRow(
        p, "режим", a, b, &TCtl::PID, [](std::string& s, const TCtlC& c) { s += c.AntiWindupText(); },
        [](const TCtlC& x, const TCtlC& y) { return x.AntiWindup == y.AntiWindup; });
    // Kb is shown just for anti-windup mode 1. If one side uses that mode and the other does not,
    // the row stands with one value.
    const auto back = [](const TCtl& s) { return s.PID() && s.Ctl->AntiWindup == 1; };
    if (back(a) || back(b))
        SideRow(
            p, "Kb", a, b, back, [](std::string& s, const TCtlC& c) { s += c.Kb.ToTextTrimmed(); },
            [](const TCtlC& x, const TCtlC& y) { return fixed::Compare(x.Kb, y.Kb) == 0; });
    p.Close();
}

// Steps of each device's own length, shown in seconds; equal when they
// last as long.
template <class Member>
void MeoTimeRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, Member member) {
    // The text callback sees the record but not its TCtl, so it finds the step length through the
    // record's Owner.
    SideNumberRow(
        p, caption, a, b, [](const TCtl& s) { return s.Actuator(); },
        [member](std::string& s, const TCtlC& c, int extra) {
            s += TimeStepsText(InfoOf(c.Owner), (c.*member).Value, extra);
        },
        [&](const TCtlC& x, const TCtlC& y) {
            // Compares durations, not step counts: 20 steps of 50 ms equal 10 steps of 100 ms. x
            // must come from a and y from b, as each is multiplied by its own device's step; the
            // 64-bit cast keeps the product from overflowing.
            return static_cast<std::int64_t>((x.*member).Value) * a.Config.Info.TimeStepMs ==
                   static_cast<std::int64_t>((y.*member).Value) * b.Config.Info.TimeStepMs;
        });
}

void CtlActuator(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Параметры МЭО");
    MeoTimeRow(p, "Период следования управляющих импульсов", a, b, &TCtlC::MeoCycleTime);
    MeoTimeRow(p, "Время полного хода задвижки", a, b, &TCtlC::MeoFullTravelTime);
    MeoTimeRow(p, "Миним-е время между перекл-ми", a, b, &TCtlC::MeoMinSwitchInterval);
    MeoTimeRow(p, "Время выборки люфта", a, b, &TCtlC::MeoBacklashTime);
    // Shown by name but compared by the stored reference, so two channels that happen to share a
    // name still differ.
    CtlRefRow(
        p, "Сигнал положения исп. ус-ва OPEN", a, b, &TCtl::Actuator,
        [](const TCtl& s) { return s.Config.GetChannelFullName(s.Ctl->MeoOpened); },
        [](const TCtlC& x, const TCtlC& y) { return x.MeoOpened == y.MeoOpened; }, false);
    CtlRefRow(
        p, "Сигнал положения исп. ус-ва CLOSE", a, b, &TCtl::Actuator,
        [](const TCtl& s) { return s.Config.GetChannelFullName(s.Ctl->MeoClosed); },
        [](const TCtlC& x, const TCtlC& y) { return x.MeoClosed == y.MeoClosed; }, false);
    p.Close();
}

void CtlOutput(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Выход регулятора");
    // The two output limits belong to PID and are left out when neither side uses it; the rows
    // after them apply to any active regulator.
    if (a.PID() || b.PID()) {
        CtlValueRow(p, "НП, %", a, b, &TCtl::PID, &TCtlC::OutLow, true);
        CtlValueRow(p, "ВП, %", a, b, &TCtl::PID, &TCtlC::OutHigh, true);
    }
    CtlValueRow(p, "смещение, %", a, b, &TCtl::Active, &TCtlC::OutBias, true);
    CtlValueRow(p, "Ограничение скорости, %/сек", a, b, &TCtl::Active, &TCtlC::OutRateLimit);
    CtlValueRow(p, "CPb", a, b, &TCtl::Active, &TCtlC::CPb, true);
    CtlRow(
        p, "При Аварии", a, b, &TCtl::Active,
        [](std::string& s, const TCtlC& c) { AppendHtmlEncoded(s, c.GetAlarmText()); },
        [](const TCtlC& x, const TCtlC& y) {
            // Within one mode AlarmActionEquals decides. Across modes, say 1 against 2, the row is
            // equal when both alarm texts read the same.
            return x.Mode == y.Mode ? x.AlarmActionEquals(y) : x.GetAlarmText() == y.GetAlarmText();
        });
    p.Close();
}

void CtlAccess(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Оперативный интерфейс");
    // The number selects both the text and the bit pair of OperatorAccess, so it must agree with
    // the caption beside it. The last entry is asked of Regulating because its parameters have
    // rows only in modes 1 and 2.
    for (const auto& [caption, field, has] :
         {std::tuple{"управление", 0u, &TCtl::Active}, std::tuple{"ручной режим", 1u, &TCtl::Active},
          std::tuple{"уставка", 2u, &TCtl::Active}, std::tuple{"Pb, Ti, Td", 3u, &TCtl::Regulating}}) {
        const unsigned f = field;
        CtlRow(
            p, caption, a, b, has,
            [f](std::string& s, const TCtlC& c) { AppendHtmlEncoded(s, c.GetAccessLevelText(f)); },
            [f](const TCtlC& x, const TCtlC& y) {
                return GetBitPair(x.OperatorAccess, f) == GetBitPair(y.OperatorAccess, f);
            });
    }
    p.Close();
}

// Label and mode are shown for a regulator that exists, even one switched off. The remaining
// groups follow only if at least one side is active.
void Regulator(TBarePage& p, const TCtl& a, const TCtl& b) {
    CtlRow(
        p, "Описание", a, b, &TCtl::Present, [](std::string& s, const TCtlC& c) { AppendHtmlEncoded(s, c.Label); },
        [](const TCtlC& x, const TCtlC& y) { return x.Label == y.Label; });
    CtlRow(
        p, "Режим", a, b, &TCtl::Present, [](std::string& s, const TCtlC& c) { AppendHtmlEncoded(s, c.ModeText()); },
        [](const TCtlC& x, const TCtlC& y) { return x.Mode == y.Mode; });
    if (!a.Active() && !b.Active()) return;
    CtlSetpoint(p, a, b);
    CtlRefRow(
        p, "Обратная связь", a, b, &TCtl::Active,
        [](const TCtl& s) { return ChannelRefHtmlOf(s.Config, ckAI, s.Ctl->Feedback); },
        [](const TCtlC& x, const TCtlC& y) { return x.Feedback == y.Feedback; });
    // The position feedback is a PID setting here; an actuator's own end signals are listed by
    // CtlActuator.
    CtlRefRow(
        p, "Положение исп-го устр-ва", a, b, &TCtl::PID,
        [](const TCtl& s) { return ChannelRefHtml(s.Config, s.Ctl->Actuator); },
        [](const TCtlC& x, const TCtlC& y) { return x.Actuator == y.Actuator; });
    CtlObject(p, a, b);
    // These two groups are skipped as a whole when no side has the mode they belong to, so no
    // empty heading is left. With PID against an actuator both appear, each filled on one side.
    if (a.PID() || b.PID()) CtlAntiWindup(p, a, b);
    if (a.Actuator() || b.Actuator()) CtlActuator(p, a, b);
    CtlOutput(p, a, b);
    CtlAccess(p, a, b);
}

void Regulators(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    // A count of 0 also keeps a device out, so two devices without regulators produce no empty
    // section.
    Blocks(
        p, a, b, "Регуляторы", "id_ctl", "Рег", true, &TRegInfo::RegulatorCount, &TRegConfig::Ctl,
        [](const TRegConfig& c) { return Loaded(c) && c.Info.HasRegulators() && c.Info.RegulatorCount > 0; },
        [&](const TCtlC* r1, const TCtlC* r2) { Regulator(p, TCtl{a, r1}, TCtl{b, r2}); });
}

// ---- Summators, counters, totalisers, timers, schedule ----

// A value of `digits` decimals as the model writes it, more by extra.
void AppendPrec(std::string& s, int digits, double value, int extra) { s += FloatPrecText(digits, value, extra); }

// Shared by summators and counters: T must have two Events, each with a type, a setpoint with its
// number of digits, and jobs. Either record may be null.
template <class T>
void CounterEvents(TBarePage& p, const TRegConfig& config1, const T* a, const TRegConfig& config2, const T* b) {
    for (unsigned e = 0; e < 2; ++e) {
        p.Open(TNumbered("Уставка №", e + 1));
        if (a) AppendSetpointType(p.L, a->Events[e].EventType);
        if (b) AppendSetpointType(p.R, b->Events[e].EventType);
        // The pointers convert to the two presence flags; equality is looked up only when both
        // exist.
        p.Row("Тип", a, b, a && b && a->Events[e].EventType == b->Events[e].EventType);
        NumberRow(
            p, "Значение", a, b,
            [e](std::string& s, const T& r, int extra) {
                AppendPrec(s, r.Events[e].Digits, r.Events[e].Setpoint, extra);
            },
            [e](const T& x, const T& y) { return x.Events[e].Setpoint == y.Events[e].Setpoint; });
        // A null job list stands for an absent side. An event here carries two jobs.
        ActionRows(p, config1, a ? a->Events[e].Jobs.data() : nullptr, config2, b ? b->Events[e].Jobs.data() : nullptr,
                   2);
        p.Close();
    }
}

// The member pointer lets one template show units and labels of different record types. Texts are
// compared as stored, before encoding.
template <class T>
void TextRow(TBarePage& p, std::string_view caption, const T* a, const T* b, std::string T::*member) {
    RecordRow(
        p, caption, a, b, [member](std::string& s, const T& r) { AppendHtmlEncoded(s, r.*member); },
        [member](const T& x, const T& y) { return x.*member == y.*member; });
}

// A row of a coded member, its word from texts.
template <class T, class V, std::size_t N>
void CodeRow(TBarePage& p, std::string_view caption, const T* a, const T* b, V T::*member,
             const char* const (&texts)[N]) {
    // Compares the codes, not their words, and passes texts by reference so that the array keeps
    // its length N.
    RecordRow(
        p, caption, a, b,
        [member, &texts](std::string& s, const T& r) { AppendCode(s, static_cast<int>(r.*member), texts); },
        [member](const T& x, const T& y) { return x.*member == y.*member; });
}

// Shared by the summators and the totalisers.
const char* const WorkModes[] = {"по событию", "постоянно"};
const char* const SummatorPeriods[] = {"1 сек", "1 мин", "1 час"};
const char* const TotaliserFunctions[] = {"сумма", "среднее", "минимальное", "максимальное"};

void Summators(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegSMConfig;
    // Takes part when the extras are loaded and option bit 1 is set; the counters use the same
    // load flag with bit 2.
    Blocks(
        p, a, b, "Сумматоры", "id_sm", "СМ", true, &TRegInfo::SummatorCount, &TRegConfig::SM,
        [](const TRegConfig& c) { return c.ExtrasLoaded != 0 && Option(c.Info, 1); },
        [&](const T* s1, const T* s2) {
            // The source is an analog input number and is compared as such; the link text is made
            // only for a record that exists.
            RefRow(p, "Канал", s1, s1 ? ChannelRefHtmlOf(a, ckAI, s1->Source) : std::string(), s2,
                   s2 ? ChannelRefHtmlOf(b, ckAI, s2->Source) : std::string(), s1 && s2 && s1->Source == s2->Source);
            CodeRow(p, "Работа", s1, s2, &T::WorkMode, WorkModes);
            CodeRow(p, "Период", s1, s2, &T::Period, SummatorPeriods);
            // Digits sets how the value is written, while the comparison uses the number itself,
            // so 1.5 and 1.50 are equal.
            NumberRow(
                p, "Значение", s1, s2,
                [](std::string& s, const T& r, int extra) { AppendPrec(s, r.Digits, r.Value, extra); },
                [](const T& x, const T& y) { return x.Value == y.Value; });
            TextRow(p, "Ед. изм.", s1, s2, &T::Units);
            TextRow(p, "Описание", s1, s2, &T::Label);
            CounterEvents(p, a, s1, b, s2);
        });
}

void Counters(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegCTConfig;
    Blocks(
        p, a, b, "Счетчики", "id_ct", "СЧ", true, &TRegInfo::CounterCount, &TRegConfig::CT,
        [](const TRegConfig& c) { return c.ExtrasLoaded != 0 && Option(c.Info, 2); },
        [&](const T* c1, const T* c2) {
            NumberRow(
                p, "Значение", c1, c2,
                [](std::string& s, const T& r, int extra) { AppendPrec(s, r.Digits, r.Value, extra); },
                [](const T& x, const T& y) { return x.Value == y.Value; });
            TextRow(p, "Ед. изм.", c1, c2, &T::Units);
            // The step is written with the same number of digits as the counter's value.
            NumberRow(
                p, "Шаг", c1, c2, [](std::string& s, const T& r, int extra) { AppendPrec(s, r.Digits, r.Step, extra); },
                [](const T& x, const T& y) { return x.Step == y.Step; });
            TextRow(p, "Описание", c1, c2, &T::Label);
            CounterEvents(p, a, c1, b, c2);
        });
}

void TotaliserEvents(TBarePage& p, const TRegConfig& a, const TRegTTLConfig* t1, const TRegConfig& b,
                     const TRegTTLConfig* t2) {
    // The larger of the two event counts, capped at the size of the Events array so that k cannot
    // run past it.
    const unsigned events =
        std::min<unsigned>(std::max(a.Info.GetTTLEventCount(), b.Info.GetTTLEventCount()), TRegTTLConfig::EventCount);
    for (unsigned k = 0; k < events; ++k) {
        p.Open(TNumbered("Событие №", k + 1));
        const auto side = [k](const TRegConfig& c, const TRegTTLConfig* t) {
            // Tests the side's own event count as well as the record. With 2 events against 4, the
            // third is absent on the left although the totaliser exists; it gets empty fields and
            // no jobs.
            if (!(t && k < c.Info.GetTTLEventCount())) return TwoBitEvent(c, false, 0, std::string(), 0, 0, nullptr);
            const TRegTTLEvent& e = t->Events[k];
            std::string type;
            AppendSetpointType(type, e.EventType());
            return TwoBitEvent(c, true, e.EventType(), std::move(type), e.LogMode(), e.AckMode(), e.Jobs.data());
        };
        const TBareEvent event1 = side(a, t1), event2 = side(b, t2);
        EventTypeRow(p, event1, event2);
        // Presence is taken from the event, not the totaliser, so the pointer is replaced by null
        // where the device lacks event k.
        NumberRow(
            p, "Значение", event1.Present ? t1 : nullptr, event2.Present ? t2 : nullptr,
            [k](std::string& s, const TRegTTLConfig& t, int extra) {
                AppendPrec(s, t.Events[k].Digits, t.Events[k].Setpoint, extra);
            },
            [k](const TRegTTLConfig& x, const TRegTTLConfig& y) {
                return x.Events[k].Setpoint == y.Events[k].Setpoint;
            });
        EventLogRows(p, event1, event2);
        ActionRows(p, a, event1.Jobs, b, event2.Jobs, 2);
        p.Close();
    }
}

void Totalisers(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegTTLConfig;
    // Caption and block prefix are the same as those of the summators; the anchor id_ttl is what
    // tells the two sections apart for links.
    Blocks(
        p, a, b, "Сумматоры", "id_ttl", "СМ", true, &TRegInfo::TotaliserCount, &TRegConfig::TTL,
        [](const TRegConfig& c) { return c.TTLLoaded != 0 && c.Info.HasTotaliserRecords(); },
        [&](const T* t1, const T* t2) {
            // Sources are compared by the text they produce, unlike the summators' channel
            // numbers. The text is added without encoding, so TTLSourceText has to return finished
            // HTML.
            const std::string source1 = t1 ? TTLSourceText(a, *t1) : std::string();
            const std::string source2 = t2 ? TTLSourceText(b, *t2) : std::string();
            if (t1) p.L += source1;
            if (t2) p.R += source2;
            p.Row("Источник", t1, t2, source1 == source2);
            CodeRow(p, "Работа", t1, t2, &T::WorkMode, WorkModes);
            CodeRow(p, "Функция", t1, t2, &T::Function, TotaliserFunctions);
            NumberRow(
                p, "Шаг", t1, t2, [](std::string& s, const T& r, int extra) { AppendPrec(s, r.Digits, r.Step, extra); },
                [](const T& x, const T& y) { return x.Step == y.Step; });
            TextRow(p, "Ед. изм.", t1, t2, &T::Units);
            // A device without time units passes null for its record, which keeps its side of the
            // row empty; if neither has them the row is dropped.
            const bool units1 = a.Info.HasTTLTimeUnits(), units2 = b.Info.HasTTLTimeUnits();
            if (units1 || units2)
                RecordRow(
                    p, "Ед. изм. времени", units1 ? t1 : nullptr, units2 ? t2 : nullptr,
                    [](std::string& s, const T& t) { AppendHtmlEncoded(s, TimeUnitText(t.TimeUnits)); },
                    [](const T& x, const T& y) { return x.TimeUnits == y.TimeUnits; });
            RecordRow(
                p, "Начало сут./мес. отчета, час", t1, t2,
                [](std::string& s, const T& t) { AppendInt(s, t.ReportStartHour); },
                [](const T& x, const T& y) { return x.ReportStartHour == y.ReportStartHour; });
            TextRow(p, "Описание", t1, t2, &T::Label);
            TotaliserEvents(p, a, t1, b, t2);
        });
}

const char* const TimerRepeatTexts[] = {"нет", "авто"};
const char* const TimerLogTexts[] = {"нет", "событие", "авария"};

void Timers(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegTMRConfig;
    // Gated by the timers' own load flag and option bit 3.
    Blocks(
        p, a, b, "Таймеры", "id_tmr", "Т", true, &TRegInfo::TimerCount, &TRegConfig::TMR,
        [](const TRegConfig& c) { return c.TMRLoaded != 0 && Option(c.Info, 3); },
        [&](const T* t1, const T* t2) {
            CodeRow(p, "Повтор", t1, t2, &T::Repeat, TimerRepeatTexts);
            RecordRow(
                p, "Время (ч:м:с)", t1, t2, [](std::string& s, const T& t) { s += SecondsToHMSText(t.Time); },
                [](const T& x, const T& y) { return x.Time == y.Time; });
            TextRow(p, "Описание", t1, t2, &T::Label);
            // The log setting needs both the timer and a device with event log options.
            const bool log1 = t1 && a.Info.HasEventLogOptions(), log2 = t2 && b.Info.HasEventLogOptions();
            if (log1 || log2)
                CodeRow(p, "Журнал", log1 ? t1 : nullptr, log2 ? t2 : nullptr, &T::LogMode, TimerLogTexts);
            // A timer has four jobs, against two for an event or a schedule entry.
            ActionRows(p, a, t1 ? t1->Jobs.data() : nullptr, b, t2 ? t2->Jobs.data() : nullptr, 4);
        });
}

const char* const ScheduleEnabledTexts[] = {"выкл", "вкл"};
const char* const ScheduleRepeatTexts[] = {"час", "день", "неделя", "месяц", "год"};
const char* const ScheduleMonthTexts[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                          "июл", "авг", "сен", "окт", "ноя", "дек"};

// Writes the start time and, for weekly, monthly and yearly repeats, the day in brackets. Hourly
// and daily entries, codes 0 and 1, end after the time, as do unknown codes above 4. A yearly
// entry with day 5 and month 3 adds " (5 мар)".
void AppendStart(std::string& s, const TRegScheduleItemConfig& t) {
    s += t.GetStartText();
    if (t.Repeat < 2 || t.Repeat > 4) return;
    s += " (";
    if (t.Repeat == 2) {
        s += t.GetDayName();
    } else {
        AppendInt(s, t.Day);
        if (t.Repeat == 4) {
            s += ' ';
            // Months count from 1 and the array from 0. A value outside 1-12 is shown in braces,
            // so month 0 gives {0} instead of reading before the array.
            if (t.Month >= 1 && t.Month <= std::size(ScheduleMonthTexts)) {
                s += ScheduleMonthTexts[t.Month - 1];
            } else {
                s += '{';
                AppendInt(s, t.Month);
                s += '}';
            }
        }
    }
    s += ')';
}

void Schedule(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegScheduleItemConfig;
    Blocks(
        p, a, b, "Расписание", "id_sch", "№", false, &TRegInfo::ScheduleItemCount, &TRegConfig::Schedule,
        [](const TRegConfig& c) {
            return c.ScheduleLoaded != 0 && c.Info.FirmwareVersion >= RegVersion(1, 6, 0, 0) && Option(c.Info, 0);
        },
        [&](const T* s1, const T* s2) {
            CodeRow(p, "Работа", s1, s2, &T::Enabled, ScheduleEnabledTexts);
            CodeRow(p, "Повтор", s1, s2, &T::Repeat, ScheduleRepeatTexts);
            // AppendStart already has the form the row helper calls, so it is passed directly.
            RecordRow(p, "Запуск", s1, s2, AppendStart, [](const T& x, const T& y) { return x.StartEquals(y); });
            RecordRow(
                p, "Продолжительность", s1, s2, [](std::string& s, const T& t) { s += t.GetEndText(); },
                [](const T& x, const T& y) {
                    return x.DurationHour == y.DurationHour && x.DurationMinute == y.DurationMinute;
                });
            ActionRows(p, a, s1 ? s1->Jobs.data() : nullptr, b, s2 ? s2->Jobs.data() : nullptr, 2);
        });
}

// Highlights a count other than 0, so that a reader's eye goes to the side that has extra
// parameters.
void AppendCount(std::string& s, int count) {
    if (count != 0) s += "<mark>";
    AppendInt(s, count);
    if (count != 0) s += "</mark>";
}

// Reads totals gathered in the page while the sections were written, so it must come after the
// last of them. It writes to html directly because its cells do not have the layout of a parameter
// row.
void Result(const TBarePage& p, std::string& html, bool bothLoaded) {
    constexpr std::string_view NotMatching = "<nobr><b>не совпадают</b></nobr>", Matching = "совпадают";
    html +=
        "<TR><TD class=resh COLSPAN=8><a name=\"id_cmp_result\"/>Результат сравнения</TD></TR>\n"
        "<TR><TD class=resv ROWSPAN=3></TD><TD class=vname1 COLSPAN=4>Модели регистраторов</TD>"
        "<TD class=restxt1 COLSPAN=3>";
    html += p.ModelsMatch ? Matching : NotMatching;
    html += "</TD></TR>\n<TR><TD class=vname2 COLSPAN=4>Параметры конфигурации</TD><TD class=restxt2 COLSPAN=3>";
    // Parameters found on one side are reported apart from the differing ones and do not enter
    // Diff.
    const bool oneSided = p.LeftOnly != 0 || p.RightOnly != 0;
    if (!oneSided) {
        html += Matching;
    } else {
        html += "есть в \"конфигурации&nbsp;1\", но нет в \"конфигурации&nbsp;2\": ";
        AppendCount(html, p.LeftOnly);
        html += "<BR>есть в \"конфигурации&nbsp;2\", но нет в \"конфигурации&nbsp;1\": ";
        AppendCount(html, p.RightOnly);
    }
    html += "</TD></TR>\n<TR><TD class=vname1 COLSPAN=4>Конфигурации</TD><TD class=restxt1 COLSPAN=3>";
    // With one configuration not loaded there is nothing to judge, so the last line says "н/д"
    // whatever the counts are.
    if (!bothLoaded) {
        html += "н/д";
    } else if (p.Diff <= 0) {
        // No differing value is not enough: parameters held by one side alone still make the
        // configurations unequal, here without a number.
        html += oneSided ? NotMatching : Matching;
    } else {
        // Picks the Russian plural. tens holds the last two digits, so tens / 10 is the tens
        // digit, and 1 there forces the third form: 1 and 21 take "различие", 2 and 24 "различия",
        // 5, 11 and 112 "различий".
        const int tens = p.Diff % 100, ones = p.Diff % 10;
        html += NotMatching;
        html += ", <nobr><mark>";
        AppendInt(html, p.Diff);
        html += tens / 10 != 1 && ones == 1                ? "</mark> различие</nobr>"
                : tens / 10 != 1 && ones >= 2 && ones <= 4 ? "</mark> различия</nobr>"
                                                           : "</mark> различий</nobr>";
    }
    html += "</TD></TR>\n";
}

}  // namespace

// Starts at 7 significant digits; extra adds more, so that two points that differ further along
// can be told apart.
void AppendPoint(std::string& s, const TRegTablePoint32& point, int extra) {
    s += "x=";
    rtl::AppendFloatToStrF(s, point.X, rtl::ffGeneral, 7 + extra, 0);
    s += "; f(x)=";
    rtl::AppendFloatToStrF(s, point.Y, rtl::ffGeneral, 7 + extra, 0);
}

bool PointsEqual(const TRegTablePoint32& a, const TRegTablePoint32& b) {
    // The second test compares the coordinates as numbers, so 0 and -0 are equal; a NaN cannot
    // pass it and depends on the first.
    return a == b || (a.X == b.X && a.Y == b.Y);
}

// Appends to html and does not clear it. The output parameter stands between the two source
// captions, which is easy to mix up in a call since all three are strings.
void BareComparePage(const TRegConfig& a, const TRegConfig& b, const std::string& source1, std::string& html,
                     const std::string& source2) {
    // The style sheet and title are the page's own constant text.
    html += ComparePageFrameText;
    html += '\n';
    // With an empty device on either side the page consists of the frame and the closing tags.
    if (!a.Info.Empty && !b.Info.Empty) {
        html +=
            "<TABLE id=\"t01\"><CAPTION>Сравнение конфигураций</CAPTION>"
            "<THEAD ALIGN=center VALIGN=center><TR><TH WIDTH=20% COLSPAN=5>Параметр</TH>"
            "<TH WIDTH=40%>Конфигурация&nbsp;1</TH><TH WIDTH=20>&nbsp;</TH>"
            "<TH WIDTH=40%>Конфигурация&nbsp;2</TH></TR></THEAD><TBODY>\n"
            "<TR><TD class=vname1 COLSPAN=5>Источник</TD><TD class=vleft1>";
        AppendHtmlEncoded(html, source1);
        html += "</TD><TD class=cmpre1></TD><TD class=vright1>";
        AppendHtmlEncoded(html, source2);
        html += "</TD></TR>\n";
        // Created after the source row has been written, as the sections add to the same html
        // string from here on.
        TBarePage page(html);
        Recorder(page, a.Info, b.Info);
        // One loaded configuration is enough for the sections. With none, the page ends after the
        // recorder's data and has no result.
        if (Loaded(a) || Loaded(b)) {
            General(page, a, b);
            // The order of these calls is the order of the sections on the page.
            BareAnalogInputs(page, a, b);
            BareAnalogOutputs(page, a, b);
            BareDiscreteInputs(page, a, b);
            BareDiscreteOutputs(page, a, b);
            BarePowerSupplies(page, a, b);
            BareDisplayPages(page, a, b);
            Program(page, a, b);
            UserTables(page, a, b);
            Regulators(page, a, b);
            Summators(page, a, b);
            Counters(page, a, b);
            Totalisers(page, a, b);
            Timers(page, a, b);
            Schedule(page, a, b);
            // Has to stay last, because it prints the totals of the calls above.
            Result(page, html, Loaded(a) && Loaded(b));
        }
        html += "</TBODY></TABLE>\n";
    }
    html += "</BODY></HTML>\n";
}

// Returns an empty string for equal texts, otherwise the line around the first differing byte from
// both. For "x\nab" and "x\nac" the offset is 3 and the answer is "ab" against "ac".
std::string FirstDifference(const std::string& a, const std::string& b) {
    // Given both ends, mismatch stops at the shorter text, so one string being the beginning of
    // the other counts as a difference at its end.
    const auto [at, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at == a.end() && other == b.end()) return std::string();
    const auto line = [](const std::string& s, std::size_t i) {
        // Searches from the byte before i, so that a difference lying on a line break belongs to
        // the line it ends.
        const std::size_t from = s.rfind('\n', i == 0 ? 0 : i - 1);
        const std::size_t begin = from == std::string::npos ? 0 : from + 1;
        // On a last line without a break find gives npos; the length is then larger than what is
        // left, and substr cuts it at the end.
        return s.substr(begin, s.find('\n', i) - begin);
    };
    // Everything before the mismatch is the same, so one offset fits both texts.
    const auto i = static_cast<std::size_t>(at - a.begin());
    return "\"" + line(a, i) + "\" against \"" + line(b, i) + "\"";
}

}  // namespace benchbare
