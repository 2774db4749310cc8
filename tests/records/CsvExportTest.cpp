#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "records/Regtags.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "records/FixtureEventRing.h"
#include "records/Regcsvexport.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"
#include "support/TestData.h"
#include "support/DeviceBuilder.h"
#include "support/FolderForge.h"

namespace {

namespace ff = folderforge;

// Every golden file was written with these settings.
rtl::TFormatSettings Pinned() {
    rtl::TFormatSettings s;
    s.DecimalSeparator = ',';
    s.DateSeparator = '.';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "dd.MM.yyyy";
    s.ShortTimeFormat = "H:mm";
    s.LongTimeFormat = "H:mm:ss";
    return s;
}

std::string GoldenPath(const std::string& name) {
    return (testsupport::TestDataFolder() / "csv" / name).string();
}

// Lines joined by CR LF, as the loader's writer ends them.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

void ExpectGolden(const std::string& name, const std::vector<std::string>& lines) {
    const std::string actual = Joined(lines);
    if (std::getenv("RS_WRITE_GOLDEN")) std::ofstream(GoldenPath(name), std::ios::binary) << actual;
    std::ifstream in(GoldenPath(name), std::ios::binary);
    ASSERT_TRUE(in) << GoldenPath(name);
    const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(actual, golden) << name;
}

TCsvLineOutput Into(std::vector<std::string>& lines) {
    return [&lines](std::string_view l) { lines.emplace_back(l); };
}

void LoadTape(TRegViewTape& tape, const ff::Bytes& file) {
    rtl::TMemoryStream s;
    s.Write(file.data(), std::int32_t(file.size()));
    s.SetPosition(0);
    tape.LoadFromStream(s);
}

class CsvExport : public ::testing::Test {
protected:
    rtl::ScopedFormatSettings Settings{Pinned()};
};

TEST_F(CsvExport, TapeMatchesGolden) {
    TRegViewTape tape;
    LoadTape(tape, ff::TapeFile(0, ff::SerialA, 0x10, 20));
    std::vector<std::string> lines;
    rtl::TStringList none;
    // Half a second at 100 ms a tick: every fifth tick.
    ExportTapeToCSV(tape, 0, 0, Into(lines), none, TRegTapeExportToCSVParams{}, true, 0.5, 0);
    ExpectGolden("tape.csv", lines);
    EXPECT_EQ(lines.size(), 2u + 5u);  // two header lines, ticks 0, 5, 10, 15, 20
}

// A cell is the number alone, though the channel has units, so the programs
// that read the file can take it as a number.
TEST_F(CsvExport, AnalogCellsAreNumbersOrMarks) {
    TRegViewTape tape;
    LoadTape(tape, ff::TapeFile(0, ff::SerialA, 0x10, 2));
    ASSERT_FALSE(tape.Config.GetAIUnits(0).empty());
    float low = 0, high = 0;
    ASSERT_TRUE(tape.Config.GetAIDisplayRange(0, low, high));
    struct Case {
        const char* what;
        float value;
        bool off;
        std::string cell;
    };
    const Case cases[] = {
        {"in range", 12.5f, false, "12,5"},
        {"break", std::numeric_limits<float>::quiet_NaN(), false, "NAN"},
        {"overload", high + 1.0f, false, "INF"},
        {"underload", low - 1.0f, false, "INF"},
        {"input switched off", 12.5f, true, ""},
    };
    rtl::TStringList names;
    names.Add(tape.Config.Info.GetOperandName({ckAI, 0}));
    TRegTapeExportToCSVParams params;
    params.HeaderMode = 3;
    for (const auto& c : cases) {
        TRegViewTape t;
        LoadTape(t, ff::TapeFile(0, ff::SerialA, 0x10, 2));
        std::fill(t.AIData[0].Values.begin(), t.AIData[0].Values.end(), c.value);
        if (c.off) t.Config.AI[0].Signal = 0;
        std::vector<std::string> lines;
        ExportTapeToCSV(t, 0, 0, Into(lines), names, params, true, 0, 0);
        ASSERT_EQ(lines.size(), 3u) << c.what;
        EXPECT_EQ(lines[0], "06.05.2024;10:00:00,0;" + c.cell) << c.what;
    }
}

TEST_F(CsvExport, TapeRowsFollowStepBoundsAndHeaderMode) {
    TRegViewTape tape;
    LoadTape(tape, ff::TapeFile(0, ff::SerialA, 0x10, 20));
    const double base = tape.Config.Info.TimeStepMs;
    ASSERT_EQ(base, 100.0);
    struct Case {
        const char* what;
        double period;  // seconds
        int headerMode;
        bool endLimit;
        std::size_t lines;
    };
    const Case cases[] = {
        {"every tick", 0.0, 2, false, 1 + 21},
        {"step 4 of 20 ticks", 0.4, 2, false, 1 + 6},
        {"step 5", 0.5, 1, false, 1 + 5},
        {"mode 3 writes no header", 0.5, 3, false, 5},
        {"end bound at tick 10", 0.5, 3, true, 3},
    };
    const rtl::TDateTime endAt = tape.SampleTime(10);
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        TRegTapeExportToCSVParams params;
        params.HeaderMode = c.headerMode;
        rtl::TStringList none;
        ExportTapeToCSV(tape, 0, endAt, Into(lines), none, params, true, c.period, c.endLimit ? 1 : 0);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
    }
}

TEST_F(CsvExport, ChannelNamesResolveWithoutCase) {
    TRegViewTape tape;
    LoadTape(tape, ff::TapeFile(0, ff::SerialA, 0x10, 4));
    const std::string first = tape.Config.Info.GetOperandName({ckAI, 0});
    ASSERT_FALSE(first.empty());
    rtl::TStringList names;
    names.Add(rtl::AnsiLowerCase(first));
    names.Add("no such channel");
    const auto cols = BuildExportChannelList(tape.Config.Info, names);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].Name, first);
    EXPECT_EQ(cols[0].Ref, (TRegChannelRef{ckAI, 0}));
    EXPECT_EQ(cols[1].Name, "no such channel");
    EXPECT_EQ(cols[1].Ref.Kind, ckNone);

    std::vector<std::string> lines;
    TRegTapeExportToCSVParams params;
    params.HeaderMode = 2;
    ExportTapeToCSV(tape, 0, 0, Into(lines), names, params, true, 0, 0);
    ASSERT_EQ(lines.size(), 1u + 5u);
    EXPECT_EQ(lines[0], "Дата;Время;" + first + ";no such channel");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].back(), ';') << lines[i];  // the unknown column stays empty
        EXPECT_NE(lines[i].find(';', lines[i].find(';') + 1), std::string::npos);
    }
}

TEST_F(CsvExport, ColumnOutsideTheTapeRaisesBeforeAnyRow) {
    TRegViewTape tape;
    LoadTape(tape, ff::TapeFile(0, ff::SerialA, 0x10, 4));
    tape.AIData.resize(1);  // the device names two inputs
    rtl::TStringList none;
    std::vector<std::string> lines;
    TRegTapeExportToCSVParams params;
    params.HeaderMode = 3;
    try {
        ExportTapeToCSV(tape, 0, 0, Into(lines), none, params, true, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Internal error [220]");
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(CsvExport, EventLogMatchesGolden) {
    rtl::TMemoryStream s;
    const ff::Bytes file = ff::EventLogFile(ff::SerialA, 3);
    s.Write(file.data(), std::int32_t(file.size()));
    s.SetPosition(0);
    TRegEventLog log;
    log.LoadFromStream(s);
    ASSERT_EQ(log.Items.size(), 3u);
    // One event with an end and 57 hundredths at its start, one without a tape.
    log.Items[0].Begin.time = (log.Items[0].Begin.time & ~0xFFu) | 57;
    log.Items[0].End = log.Items[0].Begin;
    log.Items[0].EndDateTime = log.Items[0].BeginDateTime + 1.0 / 24;
    log.Items[1].Tape = 0xFFFFFFFF;
    std::vector<std::string> lines;
    ExportEventLogToCSV(log, Into(lines));
    ExpectGolden("eventlog.csv", lines);
    EXPECT_EQ(lines[0], "№;ПТД;Авария;Тип;Источник;Начало/дата;Начало/время;Начало/мсек;Окончание/дата;"
                        "Окончание/время;Окончание/мсек;Значение;Лента");
}

TEST_F(CsvExport, ReportMatchesGolden) {
    rtl::TMemoryStream s;
    const ff::Bytes file = ff::ReportFile(ff::SerialReport);
    s.Write(file.data(), std::int32_t(file.size()));
    s.SetPosition(0);
    TRegistratorReport report;
    report.LoadFromStream(s);
    std::vector<std::string> lines;
    ExportReportToCSV(report, Into(lines));
    ExpectGolden("report.csv", lines);
    ASSERT_EQ(lines.size(), 3u + 5u);
    // The description holding the separator is quoted; an empty cell stays
    // empty while its row is written.
    EXPECT_EQ(lines[1], "описание;;;\"flow;in\";Тепло");
    EXPECT_EQ(lines[3].substr(lines[3].rfind(';')), ";");
}

TEST_F(CsvExport, ReportBeforeItsFirstLayoutWritesNothing) {
    TRegistratorReport report;
    report.SetVersion(0x01080000);
    std::vector<std::string> lines;
    ExportReportToCSV(report, Into(lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(CsvExport, TagsMatchGolden) {
    // Six field records, two of them unnamed; items carry four values.
    TRegTags tags;
    tags.FieldCount = 6;
    tags.Fields.resize(6);
    const char* names[6] = {"\xC8\xEC\xFF", "Value", "", "Note", "Fifth", ""};  // first in code page 1251
    for (int i = 0; i < 6; ++i) {
        std::memset(&tags.Fields[i], 0, sizeof tags.Fields[i]);
        std::memcpy(tags.Fields[i].Name, names[i], std::strlen(names[i]));
    }
    const std::vector<std::vector<std::string>> values{
        {"T0", "1", "", "x"}, {"say \"hi\"", "2", "", ""}, {"a;b", "", "", "four"}};
    for (std::size_t i = 0; i < values.size(); ++i) {
        TRegTags::TRegTagItem item;
        item.Id = std::uint32_t(10 + i);
        item.DateTime = rtl::EncodeDateTime(2024, 5, 6, 10, std::uint16_t(i), 30, 0);
        item.Values = values[i];
        tags.Items.push_back(item);
    }
    std::vector<std::string> lines;
    ExportTagsToCSV(tags, Into(lines));
    ExpectGolden("tags.csv", lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "№;ID;дата;время;Имя;Value;;Note;Fifth;");
}

TEST(CsvFields, DateTimeWithMillisecondsAndFailures) {
    rtl::ScopedFormatSettings settings{Pinned()};
    const rtl::TDateTime t = rtl::EncodeDateTime(2024, 5, 6, 10, 1, 2, 0);
    EXPECT_EQ(FormatDateTimeMs(t, 57, "ddddd", "tt"), "06.05.2024;10:01:02;500");
    EXPECT_EQ(FormatDateTimeMs(t, 9, "ddddd", "tt"), "06.05.2024;10:01:02;0");
    EXPECT_EQ(FormatDateTimeMs(1e300, 0, "ddddd", "tt"), "?;?;?");
}

TEST(CsvFields, EventTypeTexts) {
    EXPECT_EQ(EventTypeText(0), "Регистратор");
    EXPECT_EQ(EventTypeText(14), "Обрыв/замык-е");
    EXPECT_EQ(EventTypeText(31), "Расп-е Авария");
    EXPECT_EQ(EventTypeText(32), "");
}

}  // namespace
