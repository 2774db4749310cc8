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
#include "model/Regconfig.h"

namespace benchbare {

namespace {

bool Option(const TRegInfo& info, unsigned bit) { return ((info.Options >> bit) & 1u) != 0; }
bool Loaded(const TRegConfig& c) { return c.ChannelsLoaded != 0; }

void AppendVersion(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        AppendInt(s, (v >> shift) & 0xFF);
        if (shift > 0) s += '.';
    }
}

void Expression(std::string& s, const std::string& bytes) { AppendEscaped(s, cp1251_to_utf8(bytes)); }

// A setting row of the general group, left out where neither device has it.
template <class Offered, class Value>
void SettingRow(TBarePage& p, std::string_view caption, const TRegConfig& a, const TRegConfig& b, Offered offered,
                Value value) {
    if (!offered(a) && !offered(b)) return;
    const bool left = Loaded(a) && offered(a), right = Loaded(b) && offered(b);
    if (left) AppendInt(p.L, value(a));
    if (right) AppendInt(p.R, value(b));
    p.Row(caption, left, right);
}

bool CanOffered(const TRegInfo& info) { return info.FirmwareVersion >= 0x02000000 && Option(info, 7); }

void Recorder(TBarePage& p, const TRegInfo& a, const TRegInfo& b) {
    p.Open("Регистратор");
    const std::string model1 = a.GetModelName(), model2 = b.GetModelName();
    AppendEscaped(p.L, model1);
    AppendEscaped(p.R, model2);
    p.Row("Модель", true, true);
    AppendInt(p.L, a.FactoryNumber);
    AppendInt(p.R, b.FactoryNumber);
    p.Row("Зав. номер", true, true);
    AppendVersion(p.L, a.FirmwareVersion);
    AppendVersion(p.R, b.FirmwareVersion);
    p.Row("Версия ПО", true, true);
    p.Close();
    p.ModelsMatch = model1 == model2 && a.FirmwareVersion == b.FirmwareVersion && CanOffered(a) == CanOffered(b) &&
                    a.SerialPortNames.Count() == b.SerialPortNames.Count();
}

void General(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    p.Open("Общие настройки");
    const auto described = [](const TRegConfig& c) { return c.Info.GetMaxDeviceDescriptionLength() != 0; };
    if (described(a) || described(b)) {
        const bool left = Loaded(a) && described(a), right = Loaded(b) && described(b);
        const std::string& d1 = a.DeviceDescription;
        const std::string& d2 = b.DeviceDescription;
        if (left) AppendEscaped(p.L, d1);
        if (right) AppendEscaped(p.R, d2);
        p.Row("Описание регистратора", left, right);
    }
    SettingRow(
        p, "Масштаб ленты", a, b, [](const TRegConfig& c) { return !c.Info.HasTapeScale(); },
        [](const TRegConfig& c) { return static_cast<std::int8_t>(c.DisplayTimeScale); });
    SettingRow(
        p, "Период записи ДВ,Р", a, b, [](const TRegConfig&) { return true; },
        [](const TRegConfig& c) { return c.DIOLogSpeed; });
    SettingRow(
        p, "Визуальная сигнализация", a, b, [](const TRegConfig& c) { return Option(c.Info, 22); },
        [](const TRegConfig& c) { return c.VisualAlarmMode; });
    SettingRow(
        p, "Направление отрисовки тренда", a, b, [](const TRegConfig& c) { return c.Info.HasTrendDirection(); },
        [](const TRegConfig& c) { return c.TrendDir; });
    SettingRow(
        p, "Детектор обрыва ТП/Пирометр", a, b, [](const TRegConfig& c) { return c.Info.HasThermoSignals; },
        [](const TRegConfig& c) { return c.BurnoutDetect; });
    if (CanOffered(a.Info) || CanOffered(b.Info)) {
        p.Open("Параметры интерфейса CAN");
        const auto can = [](const TRegConfig& c) { return CanOffered(c.Info); };
        SettingRow(p, "Период передачи ДВ/Р, сек", a, b, can,
                   [](const TRegConfig& c) { return c.CANDITxPeriod.Value; });
        SettingRow(p, "Период передачи АВ/АЕ, сек", a, b, can,
                   [](const TRegConfig& c) { return c.CANAITxPeriod.Value; });
        SettingRow(p, "Таймаут приема, сек", a, b, can, [](const TRegConfig& c) { return c.CANRxTimeout.Value; });
        p.Close();
    }
    p.Close();
}

void Program(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    struct TSizes {
        bool Present = false;
        std::uint32_t Code = 0, Memory = 0, Checksum = 0;
    };
    const auto sizes = [](const TRegConfig& c) {
        TSizes s;
        s.Present = Loaded(c) && Option(c.Info, 15);
        if (s.Present) c.KSX.GetInfo(s.Code, s.Memory, s.Checksum);
        return s;
    };
    const TSizes s1 = sizes(a), s2 = sizes(b);
    if (!s1.Present && !s2.Present) return;
    p.Open("Программа", "id_prog");
    for (const auto& [caption, v1, v2] : {std::tuple{"Code", s1.Code, s2.Code}, std::tuple{"RAM", s1.Memory, s2.Memory},
                                          std::tuple{"CRC", s1.Checksum, s2.Checksum}}) {
        if (s1.Present) AppendInt(p.L, v1);
        if (s2.Present) AppendInt(p.R, v2);
        p.Row(caption, s1.Present, s2.Present);
    }
    p.Close();
}

// ---- User tables ----

std::string_view TableName(const TRegUserTable& t) {
    const char* name = reinterpret_cast<const char*>(t.Header.data() + 4);
    return {name, strnlen(name, TRegUserTable::NameLength)};
}

void AppendPoint(std::string& s, const TRegTablePoint32& point) {
    s += "x=";
    AppendFloat(s, point.X);
    s += "; f(x)=";
    AppendFloat(s, point.Y);
}

void UserTables(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    const auto tables = [](const TRegConfig& c) { return Loaded(c) && Option(c.Info, 19); };
    if (!tables(a) && !tables(b)) return;
    const auto find = [&tables](const TRegConfig& c, unsigned i) -> const TRegUserTable* {
        return tables(c) && i < c.Info.UserTableCount && i < c.UserTables.Tables.size() ? &c.UserTables.Tables[i]
                                                                                        : nullptr;
    };
    p.Open("Таблицы", "id_table");
    const unsigned count = std::max(a.Info.UserTableCount, b.Info.UserTableCount);
    for (unsigned i = 0; i < count; ++i) {
        p.Open(TNumbered("Таблица №", i + 1), "id_table", static_cast<int>(i));
        const TRegUserTable* t1 = find(a, i);
        const TRegUserTable* t2 = find(b, i);
        // The function exists wherever the side has tables, whether or not this one.
        const bool f1 = tables(a), f2 = tables(b);
        if (f1) p.L += TNumbered("T", i + 1, "(x)");
        if (f2) p.R += TNumbered("T", i + 1, "(x)");
        p.Row("Функция", f1, f2);
        RecordRow(p, "Описание", t1, t2,
                  [](std::string& s, const TRegUserTable& t) { AppendEscaped(s, cp1251_to_utf8(TableName(t))); });
        const auto linear = [](const TRegUserTable& t) { return t.Header[2] != 0; };
        RecordRow(p, "линейная интерполяция", t1, t2,
                  [&](std::string& s, const TRegUserTable& t) { s += linear(t) ? "да" : "нет"; });
        const std::size_t points1 = t1 ? t1->Points.size() : 0, points2 = t2 ? t2->Points.size() : 0;
        for (const auto& [on, points, text] :
             {std::tuple{t1 != nullptr, points1, &p.L}, std::tuple{t2 != nullptr, points2, &p.R}}) {
            if (!on) continue;
            AppendInt(*text, static_cast<long long>(points));
            *text += '/';
            AppendInt(*text, TRegUserTableConfig::MaxTablePoints);
        }
        p.Row("Количество точек", t1, t2);
        if (const std::size_t points = std::max(points1, points2); points > 0) {
            p.Open("Точки");
            for (std::size_t k = 0; k < points; ++k) {
                const bool l = k < points1, r = k < points2;
                if (l) AppendPoint(p.L, t1->Points[k]);
                if (r) AppendPoint(p.R, t2->Points[k]);
                p.Row(TNumbered("№", static_cast<unsigned>(k + 1)), l, r);
            }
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
    if (!part(a) && !part(b)) return;
    const auto find = [&](const TRegConfig& c, unsigned i) -> const T* {
        return part(c) && i < c.Info.*count && i < (c.*list).size() ? &(c.*list)[i] : nullptr;
    };
    p.Open(caption, anchor);
    for (unsigned i = 0; i < std::max(a.Info.*count, b.Info.*count); ++i) {
        p.Open(TNumbered(prefix, i + 1), anchored ? anchor : "", static_cast<int>(i));
        add(find(a, i), find(b, i));
        p.Close();
    }
    p.Close();
}

// ---- Regulators ----

struct TCtl {
    const TRegConfig& Config;
    const TRegCtlConfig* Ctl = nullptr;

    const TRegCtlConfig* Record() const { return Ctl; }
    bool Present() const { return Ctl != nullptr; }
    bool Active() const { return Ctl && Ctl->Mode != 0; }
    bool Regulating() const { return Ctl && (Ctl->Mode == 1 || Ctl->Mode == 2); }
    bool PID() const { return Ctl && Ctl->Mode == 1; }
    bool Actuator() const { return Ctl && Ctl->Mode == 2; }
};

using TCtlC = TRegCtlConfig;
using TCtlHas = bool (TCtl::*)() const;

template <class Text>
void CtlRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, TCtlHas has, Text text) {
    SideRow(
        p, caption, a, b, [has](const TCtl& s) { return (s.*has)(); }, text);
}

template <class Member>
void CtlValueRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, TCtlHas has, Member member) {
    CtlRow(p, caption, a, b, has, [member](std::string& s, const TCtlC& c) { AppendFixed(s, c.*member); });
}

void CtlRefRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, TCtlHas has,
               TRegChannelRef TRegCtlConfig::*member) {
    CtlRow(p, caption, a, b, has, [member](std::string& s, const TCtlC& c) { AppendRef(s, c.*member); });
}

void CtlSetpoint(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Уставка");
    CtlRefRow(p, "источник уставки", a, b, &TCtl::Active, &TCtlC::SetpointSource);
    const auto shown = [](const TCtlC& c) { return c.SetpointSource.Kind == ckNone; };
    CtlRow(p, "значение уставки", a, b, &TCtl::Active, [&shown](std::string& s, const TCtlC& c) {
        if (shown(c)) AppendFixed(s, c.SetpointValue);
    });
    CtlValueRow(p, "SP мин.", a, b, &TCtl::Active, &TCtlC::SetpointMin);
    CtlValueRow(p, "SP макс.", a, b, &TCtl::Active, &TCtlC::SetpointMax);
    CtlValueRow(p, "ограничение скорости", a, b, &TCtl::Active, &TCtlC::SetpointRateLimit);
    CtlRow(p, "Выражение", a, b, &TCtl::Active, [](std::string& s, const TCtlC& c) { Expression(s, c.Expression); });
    p.Close();
}

void CtlObject(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Параметры объекта");
    const bool pid = a.PID() || b.PID();
    CtlValueRow(p, "Pb", a, b, &TCtl::Regulating, &TCtlC::Pb);
    if (pid) CtlValueRow(p, "Td", a, b, &TCtl::PID, &TCtlC::Td);
    CtlValueRow(p, "Ti", a, b, &TCtl::Regulating, &TCtlC::Ti);
    CtlValueRow(p, "FF gain", a, b, &TCtl::Regulating, &TCtlC::FFGain);
    if (pid) {
        CtlValueRow(p, "Kc", a, b, &TCtl::PID, &TCtlC::Kc);
        CtlValueRow(p, "фильтр Td", a, b, &TCtl::PID, &TCtlC::TdFilter);
    }
    p.Close();
}

void CtlAntiWindup(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Интегральное насыщение");
    CtlRow(p, "режим", a, b, &TCtl::PID, [](std::string& s, const TCtlC& c) { AppendInt(s, c.AntiWindup); });
    const auto back = [](const TCtl& s) { return s.PID() && s.Ctl->AntiWindup == 1; };
    if (back(a) || back(b)) SideRow(p, "Kb", a, b, back, [](std::string& s, const TCtlC& c) { AppendFixed(s, c.Kb); });
    p.Close();
}

// Steps of each device's own length, shown in seconds.
template <class Member>
void MeoTimeRow(TBarePage& p, std::string_view caption, const TCtl& a, const TCtl& b, Member member) {
    for (const auto& [side, text] : {std::pair{&a, &p.L}, std::pair{&b, &p.R}})
        if (side->Actuator())
            AppendFixed(*text, static_cast<long long>((side->Ctl->*member).Value) * side->Config.Info.TimeStepMs, 3);
    p.Row(caption, a.Actuator(), b.Actuator());
}

void CtlActuator(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Параметры МЭО");
    MeoTimeRow(p, "Период следования управляющих импульсов", a, b, &TCtlC::MeoCycleTime);
    MeoTimeRow(p, "Время полного хода задвижки", a, b, &TCtlC::MeoFullTravelTime);
    MeoTimeRow(p, "Миним-е время между перекл-ми", a, b, &TCtlC::MeoMinSwitchInterval);
    MeoTimeRow(p, "Время выборки люфта", a, b, &TCtlC::MeoBacklashTime);
    CtlRefRow(p, "Сигнал положения исп. ус-ва OPEN", a, b, &TCtl::Actuator, &TCtlC::MeoOpened);
    CtlRefRow(p, "Сигнал положения исп. ус-ва CLOSE", a, b, &TCtl::Actuator, &TCtlC::MeoClosed);
    p.Close();
}

void CtlOutput(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Выход регулятора");
    if (a.PID() || b.PID()) {
        CtlValueRow(p, "НП, %", a, b, &TCtl::PID, &TCtlC::OutLow);
        CtlValueRow(p, "ВП, %", a, b, &TCtl::PID, &TCtlC::OutHigh);
    }
    CtlValueRow(p, "смещение, %", a, b, &TCtl::Active, &TCtlC::OutBias);
    CtlValueRow(p, "Ограничение скорости, %/сек", a, b, &TCtl::Active, &TCtlC::OutRateLimit);
    CtlValueRow(p, "CPb", a, b, &TCtl::Active, &TCtlC::CPb);
    CtlRow(p, "При Аварии", a, b, &TCtl::Active, [](std::string& s, const TCtlC& c) {
        AppendInt(s, c.AlarmAction);
        s += "; ";
        AppendFixed(s, c.AlarmValue);
    });
    p.Close();
}

void CtlAccess(TBarePage& p, const TCtl& a, const TCtl& b) {
    p.Open("Оперативный интерфейс");
    for (const auto& [caption, field, has] :
         {std::tuple{"управление", 0u, &TCtl::Active}, std::tuple{"ручной режим", 1u, &TCtl::Active},
          std::tuple{"уставка", 2u, &TCtl::Active}, std::tuple{"Pb, Ti, Td", 3u, &TCtl::Regulating}}) {
        const unsigned f = field;
        CtlRow(p, caption, a, b, has,
               [f](std::string& s, const TCtlC& c) { AppendInt(s, GetBitPair(c.OperatorAccess, f)); });
    }
    p.Close();
}

void Regulator(TBarePage& p, const TCtl& a, const TCtl& b) {
    CtlRow(p, "Описание", a, b, &TCtl::Present, [](std::string& s, const TCtlC& c) { AppendEscaped(s, c.Label); });
    CtlRow(p, "Режим", a, b, &TCtl::Present, [](std::string& s, const TCtlC& c) { AppendInt(s, c.Mode); });
    if (!a.Active() && !b.Active()) return;
    CtlSetpoint(p, a, b);
    CtlRow(p, "Обратная связь", a, b, &TCtl::Active, [](std::string& s, const TCtlC& c) { AppendInt(s, c.Feedback); });
    CtlRefRow(p, "Положение исп-го устр-ва", a, b, &TCtl::PID, &TCtlC::Actuator);
    CtlObject(p, a, b);
    if (a.PID() || b.PID()) CtlAntiWindup(p, a, b);
    if (a.Actuator() || b.Actuator()) CtlActuator(p, a, b);
    CtlOutput(p, a, b);
    CtlAccess(p, a, b);
}

void Regulators(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    Blocks(
        p, a, b, "Регуляторы", "id_ctl", "Рег", true, &TRegInfo::RegulatorCount, &TRegConfig::Ctl,
        [](const TRegConfig& c) { return Loaded(c) && c.Info.HasRegulators() && c.Info.RegulatorCount > 0; },
        [&](const TCtlC* r1, const TCtlC* r2) {
            Regulator(p, TCtl{a, r1}, TCtl{b, r2});
        });
}

// ---- Summators, counters, totalisers, timers, schedule ----

template <class T>
void CounterEvents(TBarePage& p, const TRegConfig& config1, const T* a, const TRegConfig& config2, const T* b) {
    for (unsigned e = 0; e < 2; ++e) {
        p.Open(TNumbered("Уставка №", e + 1));
        TBareEvent event1{&config1, a != nullptr}, event2{&config2, b != nullptr};
        if (a) event1.Type = a->Events[e].EventType;
        if (b) event2.Type = b->Events[e].EventType;
        EventTypeRow(p, event1, event2);
        RecordRow(p, "Значение", a, b, [e](std::string& s, const T& r) { AppendFloat(s, r.Events[e].Setpoint); });
        ActionRows(p, a ? a->Events[e].Jobs.data() : nullptr, b ? b->Events[e].Jobs.data() : nullptr, 2);
        p.Close();
    }
}

template <class T>
void TextRow(TBarePage& p, std::string_view caption, const T* a, const T* b, std::string T::*member) {
    RecordRow(p, caption, a, b, [member](std::string& s, const T& r) { AppendEscaped(s, r.*member); });
}

template <class T, class V>
void NumberRow(TBarePage& p, std::string_view caption, const T* a, const T* b, V T::*member) {
    RecordRow(p, caption, a, b, [member](std::string& s, const T& r) {
        if constexpr (std::is_floating_point_v<V>)
            AppendFloat(s, r.*member);
        else
            AppendInt(s, static_cast<long long>(r.*member));
    });
}

void Summators(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegSMConfig;
    Blocks(
        p, a, b, "Сумматоры", "id_sm", "СМ", true, &TRegInfo::SummatorCount, &TRegConfig::SM,
        [](const TRegConfig& c) { return c.ExtrasLoaded != 0 && Option(c.Info, 1); },
        [&](const T* s1, const T* s2) {
            NumberRow(p, "Канал", s1, s2, &T::Source);
            NumberRow(p, "Работа", s1, s2, &T::WorkMode);
            NumberRow(p, "Период", s1, s2, &T::Period);
            NumberRow(p, "Значение", s1, s2, &T::Value);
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
            NumberRow(p, "Значение", c1, c2, &T::Value);
            TextRow(p, "Ед. изм.", c1, c2, &T::Units);
            NumberRow(p, "Шаг", c1, c2, &T::Step);
            TextRow(p, "Описание", c1, c2, &T::Label);
            CounterEvents(p, a, c1, b, c2);
        });
}

void TotaliserEvents(TBarePage& p, const TRegConfig& a, const TRegTTLConfig* t1, const TRegConfig& b,
                     const TRegTTLConfig* t2) {
    const unsigned events =
        std::min<unsigned>(std::max(a.Info.GetTTLEventCount(), b.Info.GetTTLEventCount()), TRegTTLConfig::EventCount);
    for (unsigned k = 0; k < events; ++k) {
        p.Open(TNumbered("Событие №", k + 1));
        const auto side = [k](const TRegConfig& c, const TRegTTLConfig* t) {
            TBareEvent event{&c, t && k < c.Info.GetTTLEventCount()};
            if (!event.Present) return event;
            event.Type = t->Events[k].EventType();
            event.Log = t->Events[k].LogMode();
            event.Ack = t->Events[k].AckMode();
            event.Jobs = t->Events[k].Jobs.data();
            return event;
        };
        const TBareEvent event1 = side(a, t1), event2 = side(b, t2);
        EventTypeRow(p, event1, event2);
        RecordRow(p, "Значение", event1.Present ? t1 : nullptr, event2.Present ? t2 : nullptr,
                  [k](std::string& s, const TRegTTLConfig& t) { AppendFloat(s, t.Events[k].Setpoint); });
        EventLogRows(p, event1, event2);
        ActionRows(p, event1.Jobs, event2.Jobs, 2);
        p.Close();
    }
}

void Totalisers(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegTTLConfig;
    Blocks(
        p, a, b, "Сумматоры", "id_ttl", "СМ", true, &TRegInfo::TotaliserCount, &TRegConfig::TTL,
        [](const TRegConfig& c) { return c.TTLLoaded != 0 && c.Info.TotaliserCount > 0; },
        [&](const T* t1, const T* t2) {
            RecordRow(p, "Источник", t1, t2, [](std::string& s, const T& t) {
                AppendInt(s, t.SourceType);
                s += '/';
                AppendInt(s, t.SourceChannel);
                if (!t.Expression.empty()) s += "; ";
                Expression(s, t.Expression);
            });
            NumberRow(p, "Работа", t1, t2, &T::WorkMode);
            NumberRow(p, "Функция", t1, t2, &T::Function);
            NumberRow(p, "Шаг", t1, t2, &T::Step);
            TextRow(p, "Ед. изм.", t1, t2, &T::Units);
            const bool units1 = a.Info.HasTTLTimeUnits(), units2 = b.Info.HasTTLTimeUnits();
            if (units1 || units2)
                NumberRow(p, "Ед. изм. времени", units1 ? t1 : nullptr, units2 ? t2 : nullptr, &T::TimeUnits);
            NumberRow(p, "Начало сут./мес. отчета, час", t1, t2, &T::ReportStartHour);
            TextRow(p, "Описание", t1, t2, &T::Label);
            TotaliserEvents(p, a, t1, b, t2);
        });
}

void AppendClock(std::string& s, std::uint32_t hours, std::uint32_t minutes) {
    if (hours < 10) s += '0';
    AppendInt(s, hours);
    s += ':';
    if (minutes < 10) s += '0';
    AppendInt(s, minutes);
}

void Timers(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegTMRConfig;
    Blocks(
        p, a, b, "Таймеры", "id_tmr", "Т", true, &TRegInfo::TimerCount, &TRegConfig::TMR,
        [](const TRegConfig& c) { return c.TMRLoaded != 0 && Option(c.Info, 3); },
        [&](const T* t1, const T* t2) {
            NumberRow(p, "Повтор", t1, t2, &T::Repeat);
            RecordRow(p, "Время (ч:м:с)", t1, t2, [](std::string& s, const T& t) {
                AppendClock(s, t.Time / 3600, t.Time / 60 % 60);
                s += ':';
                if (t.Time % 60 < 10) s += '0';
                AppendInt(s, t.Time % 60);
            });
            TextRow(p, "Описание", t1, t2, &T::Label);
            const bool log1 = t1 && a.Info.HasEventLogOptions(), log2 = t2 && b.Info.HasEventLogOptions();
            if (log1 || log2) NumberRow(p, "Журнал", log1 ? t1 : nullptr, log2 ? t2 : nullptr, &T::LogMode);
            ActionRows(p, t1 ? t1->Jobs.data() : nullptr, t2 ? t2->Jobs.data() : nullptr, 4);
        });
}

void Schedule(TBarePage& p, const TRegConfig& a, const TRegConfig& b) {
    using T = TRegScheduleItemConfig;
    Blocks(
        p, a, b, "Расписание", "id_sch", "№", false, &TRegInfo::ScheduleItemCount, &TRegConfig::Schedule,
        [](const TRegConfig& c) {
            return c.ScheduleLoaded != 0 && c.Info.FirmwareVersion >= RegVersion(1, 6, 0, 0) && Option(c.Info, 0);
        },
        [&](const T* s1, const T* s2) {
            NumberRow(p, "Работа", s1, s2, &T::Enabled);
            NumberRow(p, "Повтор", s1, s2, &T::Repeat);
            RecordRow(p, "Запуск", s1, s2, [](std::string& s, const T& t) {
                AppendClock(s, t.StartHour, t.StartMinute);
                if (t.Repeat >= 2) {
                    s += " (";
                    AppendInt(s, t.Repeat == 2 ? t.Weekday : t.Day);
                    if (t.Repeat == 4) {
                        s += '.';
                        AppendInt(s, t.Month);
                    }
                    s += ')';
                }
            });
            RecordRow(p, "Продолжительность", s1, s2,
                      [](std::string& s, const T& t) { AppendClock(s, t.DurationHour, t.DurationMinute); });
            ActionRows(p, s1 ? s1->Jobs.data() : nullptr, s2 ? s2->Jobs.data() : nullptr, 2);
        });
}

void AppendCount(std::string& s, int count) {
    if (count != 0) s += "<mark>";
    AppendInt(s, count);
    if (count != 0) s += "</mark>";
}

void Result(const TBarePage& p, std::string& html, bool bothLoaded) {
    constexpr std::string_view NotMatching = "<nobr><b>не совпадают</b></nobr>", Matching = "совпадают";
    html +=
        "<TR><TD class=resh COLSPAN=8><a name=\"id_cmp_result\"/>Результат сравнения</TD></TR>\n"
        "<TR><TD class=resv ROWSPAN=3></TD><TD class=vname1 COLSPAN=4>Модели регистраторов</TD>"
        "<TD class=restxt1 COLSPAN=3>";
    html += p.ModelsMatch ? Matching : NotMatching;
    html += "</TD></TR>\n<TR><TD class=vname2 COLSPAN=4>Параметры конфигурации</TD><TD class=restxt2 COLSPAN=3>";
    if (p.LeftOnly == 0 && p.RightOnly == 0) {
        html += Matching;
    } else {
        html += "есть в \"конфигурации&nbsp;1\", но нет в \"конфигурации&nbsp;2\": ";
        AppendCount(html, p.LeftOnly);
        html += "<BR>есть в \"конфигурации&nbsp;2\", но нет в \"конфигурации&nbsp;1\": ";
        AppendCount(html, p.RightOnly);
    }
    html += "</TD></TR>\n<TR><TD class=vname1 COLSPAN=4>Конфигурации</TD><TD class=restxt1 COLSPAN=3>";
    if (!bothLoaded) {
        html += "н/д";
    } else if (p.Diff <= 0) {
        html += Matching;
    } else {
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

void BareComparePage(const TRegConfig& a, const TRegConfig& b, const std::string& source1, std::string& html,
                     const std::string& source2) {
    // The style sheet and title are the page's own constant text.
    html += ComparePageFrameText;
    html += '\n';
    if (!a.Info.Empty && !b.Info.Empty) {
        html +=
            "<TABLE id=\"t01\"><CAPTION>Сравнение конфигураций</CAPTION>"
            "<THEAD ALIGN=center VALIGN=center><TR><TH WIDTH=20% COLSPAN=5>Параметр</TH>"
            "<TH WIDTH=40%>Конфигурация&nbsp;1</TH><TH WIDTH=20>&nbsp;</TH>"
            "<TH WIDTH=40%>Конфигурация&nbsp;2</TH></TR></THEAD><TBODY>\n"
            "<TR><TD class=vname1 COLSPAN=5>Источник</TD><TD class=vleft1>";
        AppendEscaped(html, source1);
        html += "</TD><TD class=cmpre1></TD><TD class=vright1>";
        AppendEscaped(html, source2);
        html += "</TD></TR>\n";
        TBarePage page(html);
        Recorder(page, a.Info, b.Info);
        if (Loaded(a) || Loaded(b)) {
            General(page, a, b);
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
            Result(page, html, Loaded(a) && Loaded(b));
        }
        html += "</TBODY></TABLE>\n";
    }
    html += "</BODY></HTML>\n";
}

std::string PageSkeleton(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t cell = html.find("<TD class=v", at);
        if (cell == std::string::npos) break;
        const std::size_t open = html.find('>', cell);
        const std::string_view cls(html.data() + cell + 10, open - cell - 10);
        const bool value = cls.starts_with("vleft") || cls.starts_with("vright");
        const std::size_t close = value ? html.find("</TD>", open) : open + 1;
        out.append(html, at, open + 1 - at);
        at = value ? close : open + 1;
    }
    out.append(html, at);
    return out;
}

}  // namespace benchbare
