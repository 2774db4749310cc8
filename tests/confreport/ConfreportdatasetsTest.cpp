// The report datasets walked as the engine walks them: rows left out with
// the exclusion box, details under their master row, and the values of
// the columns whose rules are easy to get wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "confreport/Confreportdata.h"
#include "support/ConfigBuilder.h"

using Report::TReportDataset;
using Report::TReportValue;
using testsupport::ConfigBuilder;

namespace {

std::unique_ptr<TRegConfig> Loaded(std::unique_ptr<TRegConfig> c) {
    c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = 1;
    c->ScheduleLoaded = c->TagFieldsLoaded = c->CPLoaded = 1;
    return c;
}

std::vector<int> AllSections() {
    std::vector<int> all;
    for (int s = 0; s < ConfigReportSectionCount; ++s) all.push_back(s);
    return all;
}

// One dataset's column over its rows, the details' column after each row
// ("row: detail, detail").
std::vector<std::string> Walk(TConfigReportData& r, const char* name, const char* field, const char* detail = nullptr,
                              const char* detailField = nullptr) {
    TReportDataset& d = *r.Data().FindDataset(name);
    std::vector<std::string> rows;
    d.Open();
    for (d.First(); !d.Eof(); d.Next()) {
        std::string line = d.Value(field).ToText();
        if (detail) {
            TReportDataset& e = *r.Data().FindDataset(detail);
            line += ":";
            for (e.First(); !e.Eof(); e.Next()) line += " " + e.Value(detailField).ToText();
        }
        rows.push_back(line);
    }
    d.Close();
    return rows;
}

// The value of a column in the first row.
TReportValue First(TConfigReportData& r, const char* name, const char* field) {
    TReportDataset& d = *r.Data().FindDataset(name);
    d.First();
    EXPECT_FALSE(d.Eof()) << name;
    return d.Value(field);
}

struct TFixture {
    std::unique_ptr<TRegConfig> Config;
    TConfigReportData Data;
    explicit TFixture(std::unique_ptr<TRegConfig> c) : Config(std::move(c)) {
        Data.SetConfig(Config.get(), "");
        Data.OfferSections();
    }
    TConfigReportData& Build(bool exclude) {
        Data.Build(AllSections(), exclude);
        return Data;
    }
};

TEST(ConfReportDatasets, ExclusionLeavesOutWhatNothingUses) {
    ConfigBuilder b(RegVersion(2, 1, 151));
    b.AI(3).AO(2).Totalisers(3).Timers(2).Pages(1, 2).Device().Signals({0, 1});
    auto config = Loaded(b.Make());
    TRegConfig& k = *config;
    // Inputs: 0 on; 1 off but shown on a page; 2 off and unused.
    k.AI[0].Signal = 1;
    k.AI[1].Signal = 0;
    k.AI[2].Signal = 0;
    k.DisplayPages[0].Channels.resize(2);
    k.DisplayPages[0].Channels[0].Channel = {ckAI, 1};
    // Output events: only the second output's logs.
    k.AO[1].Event.Flags = 0x10;
    // Totalisers: 0 by event and unused, 1 always on, 2 the target of a job.
    k.TTL[1].WorkMode = 1;
    k.AI[0].Events[0].Jobs[0] = MakeJob(20, 2);
    // Timers: 0 plain, 1 logs.
    k.TMR[1].LogMode = 1;

    TFixture r(std::move(config));
    TConfigReportData& all = r.Build(false);
    EXPECT_EQ(Walk(all, "AIConfig", "№").size(), 3u);
    EXPECT_EQ(Walk(all, "AOConfig", "№", "AOConfigEvents", "№"), (std::vector<std::string>{"1: 1", "2: 1"}));
    EXPECT_EQ(Walk(all, "TTLConfig", "№").size(), 3u);
    EXPECT_EQ(Walk(all, "Timers", "№").size(), 2u);

    TConfigReportData& used = r.Build(true);
    EXPECT_EQ(Walk(used, "AIConfig", "№"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Walk(used, "AIConfig", "Активен"), (std::vector<std::string>{"да", "нет"}));
    EXPECT_EQ(Walk(used, "AIConfig", "Используется"), (std::vector<std::string>{"нет", "да"}));
    // Outputs always print; their idle events do not.
    EXPECT_EQ(Walk(used, "AOConfig", "№", "AOConfigEvents", "№"), (std::vector<std::string>{"1:", "2: 1"}));
    EXPECT_EQ(Walk(used, "TTLConfig", "№"), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(Walk(used, "Timers", "№"), (std::vector<std::string>{"2"}));
}

TEST(ConfReportDatasets, ColumnNamesMatchExactly) {
    TFixture r(Loaded(ConfigBuilder(RegVersion(2, 1, 151)).AI(1).Make()));
    TConfigReportData& d = r.Build(false);
    EXPECT_FALSE(First(d, "AIConfig", "Канал").IsEmpty());
    for (const char* name : {"канал", "Канал ", " Канал", "Kанал"}) EXPECT_TRUE(First(d, "AIConfig", name).IsEmpty()) << name;
}

TEST(ConfReportDatasets, EventColumnsFollowTypeAndFirmware) {
    const struct {
        std::uint32_t Firmware;
        bool Logs, Delays;
    } cases[] = {{RegVersion(2, 1, 151), true, true}, {RegVersion(1, 10, 8, 0), false, false}};
    for (const auto& k : cases) {
        auto c = Loaded(ConfigBuilder(k.Firmware).AI(1).DI(1).Make());
        c->AI[0].Events[0].Type = 6;  // a break has no set-point
        c->AI[0].Events[1].Type = 0;
        c->DI[0].Events[0].Flags = 0xF0;  // log and acknowledgement modes 3
        TFixture r(std::move(c));
        TConfigReportData& d = r.Build(false);
        TReportDataset& ai = *d.Data().FindDataset("AIConfig");
        TReportDataset& events = *d.Data().FindDataset("AIConfigEvents");
        ai.First();
        events.First();
        EXPECT_EQ(events.Value("Тип").ToText(), "Обрыв");
        EXPECT_TRUE(events.Value("Уставка").IsEmpty());
        EXPECT_TRUE(events.Value("Гистерезис").IsEmpty());
        EXPECT_EQ(events.Value("Журнал").IsEmpty(), !k.Logs) << k.Firmware;
        EXPECT_EQ(events.Value("Задержка вкл").IsEmpty(), !k.Delays) << k.Firmware;
        events.Next();
        EXPECT_FALSE(events.Value("Уставка").IsEmpty());

        TReportDataset& di = *d.Data().FindDataset("DIConfig");
        TReportDataset& dev = *d.Data().FindDataset("DIConfigEvents");
        di.First();
        dev.First();
        if (k.Logs) {
            EXPECT_EQ(dev.Value("Журнал").ToText(), "нет");
            EXPECT_EQ(dev.Value("Режим ПТД").ToText(), "нет");
        } else {
            EXPECT_TRUE(dev.Value("Журнал").IsEmpty());
        }
    }
}

TEST(ConfReportDatasets, ScheduleDays) {
    auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 151)).Schedule(3).Make());
    c->Schedule[0] = {};
    c->Schedule[0].Repeat = 4;
    c->Schedule[0].Day = 15;
    c->Schedule[0].Month = 3;
    c->Schedule[0].StartHour = 7;
    c->Schedule[0].StartMinute = 30;
    c->Schedule[1] = {};
    c->Schedule[1].Repeat = 1;
    c->Schedule[2] = {};
    c->Schedule[2].Repeat = 3;
    c->Schedule[2].Day = 9;
    TFixture r(std::move(c));
    TConfigReportData& d = r.Build(false);
    EXPECT_EQ(Walk(d, "Schedule", "ЗапускДень"), (std::vector<std::string>{"15 мар", "", "9"}));
    EXPECT_EQ(Walk(d, "Schedule", "ЗапускДеньМесяца"), (std::vector<std::string>{"15", "", "9"}));
    const TReportValue start = First(d, "Schedule", "ЗапускВремя");
    EXPECT_EQ(start.Kind(), Report::TValueKind::DateTime);
    EXPECT_EQ(start.ToText("hh:mm"), "07:30");
    // With the box ticked, disabled items without jobs go.
    EXPECT_TRUE(Walk(r.Build(true), "Schedule", "№").empty());
}

TEST(ConfReportDatasets, TagParametersPanelsAndTabloCells) {
    auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 151)).TagFields(3).Tablo().Make());
    c->Info.Options |= 1u << 10;
    auto set = [](TRegTagFieldConfig& t, std::uint8_t type, const char* params) {
        t.Type = type;
        std::copy(params, params + std::strlen(params), t.Params.begin());
    };
    set(c->TagFields[0], 2, "a;b;c");
    set(c->TagFields[1], 3, "5;1");
    set(c->TagFields[2], 0, "x");
    c->CP.Items.resize(1);
    c->CP.Items[0].Align = 7;
    TFixture r(std::move(c));
    TConfigReportData& d = r.Build(false);
    const auto params = Walk(d, "Tags", "Параметры");
    EXPECT_EQ(params, (std::vector<std::string>{"a\nb\nc", "по умолчанию: 5\nминимум: 1", ""}));
    EXPECT_EQ(Walk(d, "Tablo", "Выравнивание"), (std::vector<std::string>{"?"}));
    const auto rows = Walk(d, "DisplayTablo", "Строка"), columns = Walk(d, "DisplayTablo", "Столбец");
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[4] + "," + columns[4], "2,1");  // cell 5 counted from 1
    EXPECT_EQ(rows[5] + "," + columns[5], "2,2");
    EXPECT_EQ(rows[31] + "," + columns[31], "8,4");
}

TEST(ConfReportDatasets, TimerTextsOutsideTheirLists) {
    auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 151)).Timers(1).Make());
    c->TMR[0].Repeat = 2;
    c->TMR[0].LogMode = 3;
    c->TMR[0].Time = 3725;
    TFixture r(std::move(c));
    TConfigReportData& d = r.Build(false);
    EXPECT_EQ(First(d, "Timers", "Повтор").ToText(), "{2}");
    EXPECT_EQ(First(d, "Timers", "Журнал").ToText(), "{3}");
    EXPECT_EQ(First(d, "Timers", "Время").ToText(), "01:02:05");
}

TEST(ConfReportDatasets, TablesAndTheirPoints) {
    auto c = Loaded(ConfigBuilder(RegVersion(2, 1, 151)).UserTables(2).Make());
    c->UserTables.Tables[0].Points = {{0.0f, 1.0f}, {2.5f, 3.0f}};
    TFixture r(std::move(c));
    TConfigReportData& d = r.Build(false);
    EXPECT_EQ(Walk(d, "TableFunc", "КоличествоТочек", "TableFuncPoints", "X"),
              (std::vector<std::string>{"2: 0 2,5", "0:"}));  // numbers as the user writes them
    EXPECT_EQ(First(d, "TableFunc", "КоличествоТочек").Kind(), Report::TValueKind::Text);
    EXPECT_EQ(Walk(r.Build(true), "TableFunc", "Функция"), (std::vector<std::string>{"tb1"}));
}

}  // namespace
