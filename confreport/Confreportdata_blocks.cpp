// The service function and display datasets of the configuration report.
#include <string>

#include "confreport/Confightml.h"
#include "confreport/Confreportdata.h"
#include "confreport/Confreportrows.h"
#include "model/Regtagitems.h"
#include "platform/Format.h"

namespace {

using Report::TReportValue;
using namespace confreport;

// In these tables a text's position is the stored code it stands for, so reordering or inserting
// an entry changes what existing configurations print. The calls to EnumText repeat each table's
// length as a literal, which has to change along with the table.
const char* const SMWorkTexts[] = {"по событию", "постоянно"};
const char* const SMPeriodTexts[] = {"1 сек", "1 мин", "1 час"};
const char* const CounterEventTexts[] = {"В", "Н"};
const char* const TimerRepeatTexts[] = {"нет", "авто"};
const char* const TimerLogTexts[] = {"нет", "событие", "авария"};
const char* const ScheduleRepeatTexts[] = {"час", "день", "неделя", "месяц", "год"};
// Counted from zero, while the schedule stores months from 1, so the caller subtracts one before
// the lookup.
const char* const MonthTexts[] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const TagTypeTexts[] = {"нет", "текст", "список", "число"};
// The last entry catches unknown codes: the lookup clamps the alignment to 0..3, so 3 and
// everything above it print "?".
const char* const PanelAlignTexts[] = {"влево", "по центру", "вправо", "?"};
const char* const PageDirectionTexts[] = {"горизонтально", "вертикально"};
const char* const PageBackgroundTexts[] = {"черный", "белый"};

// Takes the text of a fixed-size field up to its first zero byte. The size bound comes first in
// the loop because a completely filled field has no terminator. The bytes a, b, 0, c give "ab";
// four non-zero bytes give all four.
std::string Bytes(const std::uint8_t* text, std::size_t size) {
    std::size_t n = 0;
    while (n < size && text[n] != 0) ++n;
    return RecordText(std::string(reinterpret_cast<const char*>(text), n));
}

// How the parameter text is read depends on the tag type, with the same codes as TagTypeTexts: 1
// prints it whole, 2 prints a list with one item per line, 3 prints labelled number settings. Any
// other type gives the unassigned value rather than an empty text.
TReportValue TagParams(const TRegTagFieldConfig& tag) {
    const std::string text = Bytes(tag.Params.data(), tag.Params.size());
    switch (tag.Type) {
        case 1: return TReportValue::Text(text);
        case 2: {
            std::string lines;
            // The line break goes in front of an item only once something has been collected, so
            // the result neither starts nor ends with a break for non-empty items: "a" and "b"
            // give "a", break, "b".
            for (const std::string& p : SplitTagItems(text)) lines += (lines.empty() ? "" : "\n") + p;
            return TReportValue::Text(lines);
        }
        // The items are positional: default, minimum, maximum. Missing trailing items just drop
        // their lines, so two items print the default and the minimum. Each later line can start
        // with a break because a second item implies a first. Items past the third are ignored.
        case 3: {
            const auto p = SplitTagItems(text);
            std::string lines;
            if (p.size() >= 1) lines += "по умолчанию: " + p[0];
            if (p.size() >= 2) lines += "\nминимум: " + p[1];
            if (p.size() >= 3) lines += "\nмаксимум: " + p[2];
            return TReportValue::Text(lines);
        }
        default: return {};
    }
}

// A time of day of hours and minutes, as the date-time value holds it.
TReportValue TimeOfDay(std::uint32_t hours, std::uint32_t minutes) {
    // The value is a fraction of a day, and a day has 1440 minutes: 18 hours 0 minutes is 1080 /
    // 1440 = 0.75. Durations use this too, and 24 hours or more give 1.0 and up. The floating
    // constants keep the division from truncating.
    return TReportValue::DateTime((hours * 60.0 + minutes) / 1440.0);
}

}  // namespace

// Shared by summators and counters; the two callbacks hide which array the set-points come from.
// The cursor must be a variable that outlives the dataset's use, since the handlers keep a
// reference to it, and the same holds for the master dataset.
void TConfigReportData::BindCounterEvents(const char* name, std::int32_t& cursor, Report::TCountDataset& master,
                                          std::function<const TRegCounterEvent&(std::size_t, std::int32_t)> event,
                                          std::function<std::string(std::size_t, std::int32_t)> setpoint) {
    // Neither the lookup nor the cast is checked here, so a cursor dataset of this name must
    // already be in the report data when binding runs.
    auto& e = static_cast<Report::TCursorDataset&>(*FData->FindDataset(name));
    e.SetFields({"№", "Тип", "Уставка", "Действие 1", "Действие 2", "Активно"});
    const TRegConfig& c = *FConfig;
    // The master's row is read at every call, not once at binding, which is what makes the two
    // events follow the master as it advances.
    auto row = [&master] { return static_cast<std::size_t>(master.RecNo()); };
    // A set-point counts as active when at least one of its two jobs does something. The same test
    // drives both the skipping of rows and the "Активно" column, so the two cannot disagree.
    auto active = [](const TRegCounterEvent& ev) { return IsJobUsed(ev.Jobs[0]) || IsJobUsed(ev.Jobs[1]); };
    // The count is fixed at two and the dataset is always open: whether the section prints at all
    // is left to the master.
    BindCursor(
        e, cursor, [] { return std::int64_t{2}; },
        [row, event, active](std::int32_t k) { return active(event(row(), k)); }, [] { return true; });
    // Capturing c and cursor by reference is sound although both are local names: they are
    // references themselves, so the handler reaches the configuration and the member variable
    // behind them. It stays tied to the configuration that was set at binding time.
    e.OnValue = [&c, &cursor, row, event, setpoint, active](std::string_view field) -> TReportValue {
        const TRegCounterEvent& ev = event(row(), cursor);
        // The number is the event's place in the master row, not a running count of printed rows:
        // if the first event is skipped, the second still prints 2.
        if (field == "№") return TReportValue::Int32(cursor + 1);
        if (field == "Тип") return TReportValue::Text(EnumText(ev.EventType, CounterEventTexts, 2));
        if (field == "Уставка") return TReportValue::Text(setpoint(row(), cursor));
        if (field == "Действие 1") return TReportValue::Text(c.GetEventJobTextPacked(ev.Jobs[0], false));
        if (field == "Действие 2") return TReportValue::Text(c.GetEventJobTextPacked(ev.Jobs[1], false));
        if (field == "Активно") return TReportValue::Bool(active(ev));
        return {};
    };
}

// Both masters index their arrays directly by the dataset's row, so the row counts given to them
// must not exceed the sizes of c.SM and c.CT. Each master is bound along with its own events
// dataset and its own event cursor.
void TConfigReportData::BindCounters() {
    const TRegConfig& c = *FConfig;
    auto& sm = static_cast<Report::TCountDataset&>(*FData->FindDataset("SMConfig"));
    sm.SetFields({"№", "Канал", "Источник", "Работа", "Период", "Значение", "Единицы", "Описание"});
    sm.OnValue = [&c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        const TRegSMConfig& s = c.SM[r];
        if (field == "№") return TReportValue::Int32(static_cast<std::int32_t>(r + 1));
        if (field == "Канал") return TReportValue::Text(HtmlListName(c.Info.SummatorNames, r));
        if (field == "Источник") return TReportValue::Text(HtmlListName(c.Info.AINames, s.Source));
        if (field == "Работа") return TReportValue::Text(EnumText(s.WorkMode, SMWorkTexts, 2));
        if (field == "Период") return TReportValue::Text(EnumText(s.Period, SMPeriodTexts, 3));
        if (field == "Значение") return TReportValue::Text(s.GetValueText());
        if (field == "Единицы") return TReportValue::Text(s.Units);
        if (field == "Описание") return TReportValue::Text(s.Label);
        return {};
    };
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the reference handed on by std::function would point to a destroyed temporary.
    BindCounterEvents(
        "SMConfigEvents", FSMEventIndex, sm,
        [&c](std::size_t r, std::int32_t k) -> const TRegCounterEvent& { return c.SM[r].Events[k]; },
        [&c](std::size_t r, std::int32_t k) { return c.SM[r].GetEventSetpointText(static_cast<unsigned>(k)); });

    auto& ct = static_cast<Report::TCountDataset&>(*FData->FindDataset("CTConfig"));
    ct.SetFields({"№", "Канал", "Значение", "Единицы", "Шаг", "Описание"});
    ct.OnValue = [&c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        const TRegCTConfig& t = c.CT[r];
        if (field == "№") return TReportValue::Int32(static_cast<std::int32_t>(r + 1));
        if (field == "Канал") return TReportValue::Text(HtmlListName(c.Info.CounterNames, r));
        if (field == "Значение") return TReportValue::Text(t.GetValueText());
        if (field == "Единицы") return TReportValue::Text(t.Units);
        if (field == "Шаг") return TReportValue::Text(t.GetStepText());
        if (field == "Описание") return TReportValue::Text(t.Label);
        return {};
    };
    // Counters pair with their own cursor, FCTEventIndex, so moving through their events leaves
    // the summators' position alone.
    BindCounterEvents(
        "CTConfigEvents", FCTEventIndex, ct,
        [&c](std::size_t r, std::int32_t k) -> const TRegCounterEvent& { return c.CT[r].Events[k]; },
        [&c](std::size_t r, std::int32_t k) { return c.CT[r].GetEventSetpointText(static_cast<unsigned>(k)); });
}

// Two independent masters, each with its own cursor and its own loaded flag. A section is open
// only when the user kept it and its part of the configuration was loaded.
void TConfigReportData::BindTimersAndSchedule() {
    const TRegConfig& c = *FConfig;
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("Timers"));
    d.SetFields({"№", "Канал", "Повтор", "Время", "Описание", "Журнал", "Действие 1", "Действие 2", "Действие 3",
                 "Действие 4", "Используется", "Активно"});
    // A timer has an effect of its own when it writes to the log or at least one of its four jobs
    // is used.
    auto active = [](const TRegTMRConfig& t) {
        return t.LogMode != 0 || IsJobUsed(t.Jobs[0]) || IsJobUsed(t.Jobs[1]) || IsJobUsed(t.Jobs[2]) ||
               IsJobUsed(t.Jobs[3]);
    };
    // The row count is the smaller of what the device reports and what the configuration holds, so
    // indexing c.TMR by the cursor stays inside the array. With 8 timers reported and 4 stored, 4
    // rows are offered.
    BindCursor(
        d, FTimerIndex,
        [&c] { return static_cast<std::int64_t>(std::min<std::size_t>(c.Info.TimerCount, c.TMR.size())); },
        [this, &c, active](std::int32_t i) {
            // A timer without any effect of its own is still kept when other settings refer to it;
            // otherwise the report would name a timer it does not list. The limit is tested before
            // the lookup, because at() throws when the index is out of range.
            return active(c.TMR[i]) || (i < ReferencedRowLimit && FTimerUsed.at(i));
        },
        [this, &c] { return ReportSectionIn(FSections, crsTimers) && c.TMRLoaded; });
    d.OnValue = [this, &c, active](std::string_view field) -> TReportValue {
        const std::int32_t i = FTimerIndex;
        const TRegTMRConfig& t = c.TMR[i];
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Канал") return TReportValue::Text(HtmlListName(c.Info.TimerNames, i));
        if (field == "Повтор") return TReportValue::Text(EnumText(t.Repeat, TimerRepeatTexts, 2));
        if (field == "Время") return TReportValue::Text(SecondsToHMSText(t.Time));
        if (field == "Описание") return TReportValue::Text(t.Label);
        // Devices without event log options get an unassigned value here, which keeps "not
        // applicable" apart from the real setting "нет".
        if (field == "Журнал")
            return ReportTextOrEmpty(c.Info.HasEventLogOptions(),
                                     EnumText(static_cast<int>(t.LogMode), TimerLogTexts, 3));
        // The column name is built from the job's index plus one, so "Действие 3" reads Jobs[2].
        // The number of passes has to match both the job array and the action columns listed in
        // SetFields.
        for (int k = 0; k < 4; ++k)
            if (field == rtl::Format("Действие %d", k + 1))
                return TReportValue::Text(c.GetEventJobTextPacked(t.Jobs[k], false));
        if (field == "Используется") return TReportValue::Bool(FTimerUsed.at(i));
        // Only the timer's own effect counts here. A timer kept in the report merely because
        // something refers to it answers false.
        if (field == "Активно") return TReportValue::Bool(active(t));
        return {};
    };

    auto& s = static_cast<Report::TCursorDataset&>(*FData->FindDataset("Schedule"));
    s.SetFields({"№", "Работа", "Повтор", "ЗапускВремя", "ЗапускДень", "ЗапускДеньНедели", "ЗапускДеньМесяца",
                 "ПродолжительностьЧас", "ПродолжительностьМин", "Продолжительность", "Действие 1", "Действие 2",
                 "Активно"});
    // A switched-off item still counts when one of its jobs is set, so a row may show "выкл" under
    // "Работа" and yet be true under "Активно".
    auto enabled = [](const TRegScheduleItemConfig& item) {
        return item.Enabled != 0 || IsJobUsed(item.Jobs[0]) || IsJobUsed(item.Jobs[1]);
    };
    // Unlike timers, schedule items have no set of references to consult; the item's own settings
    // alone decide whether the row is kept.
    BindCursor(
        s, FScheduleIndex,
        [&c] { return static_cast<std::int64_t>(std::min<std::size_t>(c.Info.ScheduleItemCount, c.Schedule.size())); },
        [&c, enabled](std::int32_t i) { return enabled(c.Schedule[i]); },
        [this, &c] { return ReportSectionIn(FSections, crsSchedule) && c.ScheduleLoaded; });
    s.OnValue = [this, &c, enabled](std::string_view field) -> TReportValue {
        const std::int32_t i = FScheduleIndex;
        const TRegScheduleItemConfig& item = c.Schedule[i];
        const unsigned repeat = item.Repeat;
        if (field == "№") return TReportValue::Int32(i + 1);
        if (field == "Работа") return TReportValue::Text(item.Enabled ? "вкл" : "выкл");
        if (field == "Повтор") return TReportValue::Text(EnumText(item.Repeat, ScheduleRepeatTexts, 5));
        if (field == "ЗапускВремя") return TimeOfDay(item.StartHour, item.StartMinute);
        if (field == "ПродолжительностьЧас") return TReportValue::Int32(static_cast<std::int32_t>(item.DurationHour));
        if (field == "ПродолжительностьМин")
            return TReportValue::Int32(static_cast<std::int32_t>(item.DurationMinute));
        if (field == "Продолжительность") return TimeOfDay(item.DurationHour, item.DurationMinute);
        if (field == "Действие 1") return TReportValue::Text(c.GetEventJobTextPacked(item.Jobs[0], false));
        if (field == "Действие 2") return TReportValue::Text(c.GetEventJobTextPacked(item.Jobs[1], false));
        if (field == "Активно") return TReportValue::Bool(enabled(item));
        // Codes past the last repeat text leave the day columns unassigned. Fields that do not
        // depend on the repeat kind have to be answered above this line, or they would be lost for
        // such items.
        if (repeat > 4) return {};
        const std::string day = std::to_string(item.Day);
        // The meaning of the day follows the repeat: a weekday name for weekly (2), the day number
        // for monthly (3), the day and month for yearly (4). Hourly and daily items have no day. A
        // yearly item with day 5 and month 3 looks up index 2 and prints "5 мар".
        if (field == "ЗапускДень") {
            if (repeat == 2) return TReportValue::Text(item.GetDayName());
            if (repeat == 3) return TReportValue::Text(day);
            if (repeat == 4)
                return TReportValue::Text(day + " " + EnumText(static_cast<int>(item.Month) - 1, MonthTexts, 12));
            return {};
        }
        // The next two columns split the same information for templates that place it separately.
        // The day of the month appears for both monthly and yearly items, here without the month
        // name.
        if (field == "ЗапускДеньНедели") return ReportTextOrEmpty(repeat == 2, item.GetDayName());
        if (field == "ЗапускДеньМесяца") return ReportTextOrEmpty(repeat == 3 || repeat == 4, day);
        return {};
    };
}

// Both datasets are plain counted ones without a cursor or a skip test. Their handlers index the
// arrays by row unchecked, so the row counts must stay within the stored tags and panel items.
void TConfigReportData::BindTagsAndPanels() {
    const TRegConfig& c = *FConfig;
    auto& t = static_cast<Report::TCountDataset&>(*FData->FindDataset("Tags"));
    t.SetFields({"№", "Тип", "Название", "Параметры"});
    t.OnValue = [&c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        const TRegTagFieldConfig& tag = c.TagFields[r];
        if (field == "№") return TReportValue::Int32(static_cast<std::int32_t>(r + 1));
        if (field == "Тип") return TReportValue::Text(EnumText(tag.Type, TagTypeTexts, 4));
        if (field == "Название") return TReportValue::Text(Bytes(tag.Name.data(), tag.Name.size()));
        if (field == "Параметры") return TagParams(tag);
        return {};
    };

    auto& p = static_cast<Report::TCountDataset&>(*FData->FindDataset("Tablo"));
    p.SetFields({"№", "Адрес", "Время", "Выравнивание", "Текст"});
    p.OnValue = [&c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        const TRegCPConfigItem& item = c.CP.Items[r];
        if (field == "№") return TReportValue::Int32(static_cast<std::int32_t>(r + 1));
        if (field == "Адрес") return TReportValue::Text(std::to_string(item.Address));
        if (field == "Время") return TReportValue::Text(std::to_string(item.Time));
        // Clamping keeps the index inside the four texts whatever the stored number is: -1 prints
        // "влево" and 7 prints "?".
        if (field == "Выравнивание") return TReportValue::Text(PanelAlignTexts[std::clamp(item.Align, 0, 3)]);
        if (field == "Текст") return TReportValue::Text(RecordText(item.Text));
        return {};
    };
}

// The tables are the master and their points the detail, joined only through FTableIndex: the
// points handlers look up the table that the master cursor stands on at that moment.
void TConfigReportData::BindUserTables() {
    const TRegConfig& c = *FConfig;
    const auto& tables = c.UserTables.Tables;
    // Both datasets copy this test, so the points close together with their tables when the
    // section is dropped or the channel settings are not loaded.
    auto open = [this, &c] { return c.ChannelsLoaded && ReportSectionIn(FSections, crsTableFunc); };
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("TableFunc"));
    d.SetFields({"№", "Функция", "КоличествоТочек", "Интерполяция", "Описание"});
    // A table without points is the unused case, passed over only when unused rows are excluded;
    // otherwise it prints with a point count of 0.
    BindCursor(
        d, FTableIndex, [&tables] { return static_cast<std::int64_t>(tables.size()); },
        [&tables](std::int32_t i) { return !tables[i].Points.empty(); }, open);
    d.OnValue = [this, &tables](std::string_view field) -> TReportValue {
        const std::int32_t i = FTableIndex;
        const TRegUserTable& table = tables[i];
        if (field == "№") return TReportValue::Int32(i + 1);
        // The function name comes from the table's position, while "Описание" below gives the name
        // stored in the table itself.
        if (field == "Функция") return TReportValue::Text(TRegUserTableConfig::GetTableName(static_cast<unsigned>(i)));
        if (field == "КоличествоТочек") return TReportValue::Text(std::to_string(table.Points.size()));
        if (field == "Интерполяция") return TReportValue::Bool(table.Header[2] != 0);
        if (field == "Описание") return TReportValue::Text(table.GetName());
        return {};
    };

    // The points are never skipped, and the cursor stops at the count.
    auto& p = static_cast<Report::TCursorDataset&>(*FData->FindDataset("TableFuncPoints"));
    p.SetFields({"№", "X", "Y"});
    // Gives zero once the master has moved past the last table, so the points read as ended
    // instead of indexing a table that does not exist.
    auto points = [this, &tables]() -> std::size_t {
        return static_cast<std::size_t>(FTableIndex) < tables.size() ? tables[FTableIndex].Points.size() : 0;
    };
    // The rewind is needed for every table: without it the points of the next table would start
    // where the previous one stopped.
    p.OnFirst = [this] { FTablePointIndex = 0; };
    // With three points the cursor goes 0, 1, 2, 3 and further calls leave it at 3, the value at
    // which OnEof reports the end.
    p.OnNext = [this, points] {
        if (static_cast<std::size_t>(FTablePointIndex) < points()) ++FTablePointIndex;
    };
    p.OnEof = [this, points, open] { return !open() || static_cast<std::size_t>(FTablePointIndex) >= points(); };
    p.OnValue = [this, &tables](std::string_view field) -> TReportValue {
        // Only the table index is checked here. The point index is used as it stands, so values
        // are to be read only while OnEof is false.
        if (static_cast<std::size_t>(FTableIndex) >= tables.size()) return {};
        const TRegTablePoint32& point = tables[FTableIndex].Points[FTablePointIndex];
        if (field == "№") return TReportValue::Int32(FTablePointIndex + 1);
        if (field == "X") return TReportValue::Single(point.X);
        if (field == "Y") return TReportValue::Single(point.Y);
        return {};
    };
}

// The pages are a master with the trends as detail, joined through FPageIndex; the panel cells
// stand apart and depend on neither cursor.
void TConfigReportData::BindDisplay() {
    const TRegConfig& c = *FConfig;
    const TRegInfo& info = c.Info;
    // The smaller of the device's page count and the stored pages, so a page index below it is
    // valid for the array. The handlers capture this lambda by value because it is a local that is
    // gone when binding returns.
    auto pageCount = [&c] {
        return static_cast<std::int64_t>(std::min<std::size_t>(c.Info.DisplayPageCount, c.DisplayPages.size()));
    };
    auto& d = static_cast<Report::TCursorDataset&>(*FData->FindDataset("DisplayPage"));
    d.SetFields({"Страница", "Вид", "Тренд", "Направление", "Фон", "Делений", "Масштаб", "Описание", "Используется"});
    BindCursor(
        d, FPageIndex, pageCount, [&c](std::int32_t i) { return !c.IsDisplayPageEmpty(static_cast<std::size_t>(i)); },
        [this, &c] { return ReportSectionIn(FSections, crsPages) && c.ChannelsLoaded; });
    d.OnValue = [this, &c, &info, pageCount](std::string_view field) -> TReportValue {
        const std::int32_t i = FPageIndex;
        // Guards against a read after the last page, when the cursor already stands at the count.
        if (i >= pageCount()) return {};
        const TRegDisplayPageConfig& page = c.DisplayPages[i];
        if (field == "Страница") return TReportValue::Int32(i + 1);
        if (field == "Вид") return TReportValue::Text(HtmlListName(info.DisplayPageKindNames, page.View));
        if (field == "Тренд") return TReportValue::Text(HtmlListName(info.TrendLayoutNames, page.TrendMode));
        if (field == "Направление") return TReportValue::Text(EnumText(page.Direction, PageDirectionTexts, 2));
        if (field == "Фон") return TReportValue::Text(EnumText(page.Background, PageBackgroundTexts, 2));
        if (field == "Делений")
            return info.HasDisplayScale() ? TReportValue::UInt32(static_cast<std::uint32_t>(page.Divisions))
                                          : TReportValue();
        // Devices with a tape scale keep one per page; for the others every page shows the common
        // display time scale. Both are looked up in the same list of names.
        if (field == "Масштаб")
            return TReportValue::Text(
                HtmlListName(info.CycleCountNamesC, info.HasTapeScale() ? page.TapeScale : c.DisplayTimeScale));
        if (field == "Описание") return ReportTextOrEmpty(info.HasDisplayPageUse(), page.Label);
        if (field == "Используется") return TReportValue::Bool(!c.IsDisplayPageEmpty(static_cast<std::size_t>(i)));
        return {};
    };

    auto& t = static_cast<Report::TCursorDataset&>(*FData->FindDataset("DisplayTrend"));
    t.SetFields({"Страница", "Тренд", "Канал", "Цвет", "Толщина", "Низ", "Верх", "Используется"});
    // Returns null when either the page or the trend cursor is out of range, which lets the value
    // handler answer with unassigned values instead of reading past the arrays.
    auto slot = [this, &c, pageCount]() -> const TRegDisplayPageChannelConfig* {
        if (FPageIndex >= pageCount()) return nullptr;
        const auto& slots = c.DisplayPages[FPageIndex].Channels;
        return static_cast<std::size_t>(FTrendIndex) < slots.size() ? &slots[FTrendIndex] : nullptr;
    };
    // The number of trend rows for the current page: no more than the device draws and no more
    // than are stored, and zero when the page cursor is past the end.
    auto slots = [this, &c, pageCount]() -> std::int64_t {
        if (FPageIndex >= pageCount()) return 0;
        return static_cast<std::int64_t>(
            std::min<std::size_t>(c.Info.TrendsPerPage, c.DisplayPages[FPageIndex].Channels.size()));
    };
    // The use test indexes the page and the slot unchecked, so it may be called only for positions
    // below the count from slots(). The dataset needs no section test of its own, as it follows
    // the pages.
    BindCursor(
        t, FTrendIndex, slots, [this, &c](std::int32_t k) { return !c.DisplayPages[FPageIndex].Channels[k].IsEmpty(); },
        [] { return true; });
    t.OnValue = [this, &c, &info, slot](std::string_view field) -> TReportValue {
        const TRegDisplayPageChannelConfig* s = slot();
        if (!s) return {};
        const std::uint8_t kind = s->Channel.Kind;
        const bool scaled = kind == ckAI || kind == ckAO || kind == ckTTL;
        // Line width is shown only for the kinds drawn to a scale, and only when the device offers
        // a choice: with a single width name the column stays unassigned.
        const bool thick = kind != ckNone && scaled && info.TrendNumberNames.Count() > 1;
        const bool bounds = kind != ckNone && (scaled || info.FirmwareVersion < RegVersion(1, 6, 0, 0));
        if (field == "Страница") return TReportValue::Int32(FPageIndex + 1);
        if (field == "Тренд") return TReportValue::Int32(FTrendIndex + 1);
        if (field == "Канал") return TReportValue::Text(c.GetPageChannelFullName(*s));
        if (field == "Цвет") return ReportTextOrEmpty(kind != ckNone, HtmlListName(info.TrendColorNames, s->Color));
        if (field == "Толщина") return ReportTextOrEmpty(thick, HtmlListName(info.TrendNumberNames, s->LineWidth));
        if (field == "Низ") return bounds ? TReportValue::Single(s->ScaleLow) : TReportValue();
        if (field == "Верх") return bounds ? TReportValue::Single(s->ScaleHigh) : TReportValue();
        if (field == "Используется") return TReportValue::Bool(!s->IsEmpty());
        return {};
    };

    auto& cells = static_cast<Report::TCountDataset&>(*FData->FindDataset("DisplayTablo"));
    cells.SetFields({"Строка", "Столбец", "Канал", "Используется"});
    cells.OnValue = [&c](std::int64_t row, std::string_view field) -> TReportValue {
        const auto r = static_cast<std::size_t>(row);
        // Stands in for rows beyond the stored cells, so a grid larger than the stored data still
        // prints its positions. It lives until the handler returns, which covers the reference
        // taken to it below.
        const TRegDisplayPageTabloChannelConfig empty;
        const TRegDisplayPageTabloChannelConfig& cell = r < c.Tablo.Cells.size() ? c.Tablo.Cells[r] : empty;
        // The cells are stored row by row, four to a row: index 6 is row 6 / 4 + 1 = 2 and column
        // 6 % 4 + 1 = 3.
        if (field == "Строка") return TReportValue::Int32(static_cast<std::int32_t>(r / 4 + 1));
        if (field == "Столбец") return TReportValue::Int32(static_cast<std::int32_t>(r % 4 + 1));
        if (field == "Канал") return TReportValue::Text(c.GetTabloChannelFullName(cell));
        if (field == "Используется") return TReportValue::Bool(cell.Kind != ckNone);
        return {};
    };
}
