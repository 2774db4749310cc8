#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "RecordArchive.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Recordexports.h"
#include "archivemodel/Regarchive.h"
#include "platform/FormatSettings.h"
#include "support/DstOffset.h"
#include "support/TempDir.h"

using namespace RegArchive;
using archivemodeltest::ReadBytes;
using archivemodeltest::TRecordArchive;

namespace {

// A golden file of this folder, its lines ending in CR LF as the exports
// write them.
std::string Golden(const std::string& name) {
    const char* root = std::getenv("RS_SOURCE_DIR");
    const std::filesystem::path folder = root && *root ? std::filesystem::path(root) / "tests" / "archivemodel"
                                                       : std::filesystem::path(__FILE__).parent_path();
    std::ifstream in(folder / "golden" / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::string out;
    for (char c : std::string(std::istreambuf_iterator<char>(in), {})) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string Utf8Mark = "\xEF\xBB\xBF";

class RecordExports : public ::testing::Test {
protected:
    RecordExports() : Archive(OpenConnection()) {
        Locale.Settings().DecimalSeparator = ',';
        Locale.Settings().ThousandSeparator = ' ';
        Locale.Settings().ShortDateFormat = "dd.MM.yyyy";
    }

    Db::TConnection& OpenConnection() {
        Conn.SetDatabase(Dir.File("archive.vtq"));
        return Conn;
    }
    // Settings over the range of the events and labels, written as UTF-8.
    template <class T>
    T Settings(int separatorKind, const std::string& file) {
        T s;
        s.SetSeparatorKind(separatorKind);
        s.Encoding = &TCsvEncoding::UTF8();
        s.TBegin = TRecordArchive::When(2024, 1, 10);
        s.TEnd = TRecordArchive::When(2024, 1, 20);
        s.FileName = Dir.File(file);
        return s;
    }
    TExportReportCtx ReportSettings(std::int32_t reports, std::vector<std::int32_t> channels) {
        auto s = Settings<TExportReportCtx>(0, "rep.txt");
        s.TBegin = TRecordArchive::When(2024, 1, 1);
        s.TEnd = TRecordArchive::When(2024, 8, 1);
        s.HistoryId = 1;
        s.Reports = reports;
        s.ChannelIds = std::move(channels);
        return s;
    }
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Dir.Path))
            if (e.path().filename() != "archive.vtq" && e.path().extension() != ".vtq-wal" &&
                e.path().extension() != ".vtq-shm")
                out.insert(e.path().filename().string());
        return out;
    }
    static std::int32_t Id(std::int64_t v) { return static_cast<std::int32_t>(v); }

    testsupport::DstOffset Standard{0};
    rtl::ScopedFormatSettings Locale;
    testsupport::TempDir Dir;
    Db::TConnection Conn;
    TRecordArchive Archive;
    TExportProgress Progress{0};
    TExportCancel Cancel{false};
};

TEST_F(RecordExports, EventLogOfTheChosenRecorderKeepsTheNumbersOfAllEvents) {
    auto s = Settings<TExportEventLogCtx>(0, "events.txt");
    s.DeviceIds = {Id(Archive.Dev1)};
    ExportArchiveEventLog(Conn, s, Progress, Cancel);
    // Recorder 1 is in two views and still written once per event.
    EXPECT_EQ(ReadBytes(s.FileName), Utf8Mark + Golden("events-tab.txt"));
    EXPECT_EQ(Progress, 100);
}

TEST_F(RecordExports, EventLogUnderSemicolonsQuotesTheRecorderName) {
    auto s = Settings<TExportEventLogCtx>(1, "events.csv");
    s.DeviceIds = {Id(Archive.Dev2), Id(Archive.Dev1)};
    ExportArchiveEventLog(Conn, s, Progress, Cancel);
    EXPECT_EQ(ReadBytes(s.FileName), Utf8Mark + Golden("events-semicolon.txt"));
}

TEST_F(RecordExports, ReportsOfTheChosenPeriodsInOneFile) {
    testsupport::DstOffset summer(1);
    // Bits 1 and 3: hourly and monthly rows only. СМ2 has no rows.
    auto s = ReportSettings(0b1010, {Id(Archive.Sum1), Id(Archive.Sum2), Id(Archive.Gas), Id(Archive.Flow),
                                     Id(Archive.Dev2Cnt1), Id(Archive.Dev2Cnt2)});
    ExportArchiveReports(Conn, s, Progress, Cancel);
    EXPECT_EQ(ReadBytes(s.FileName), Utf8Mark + Golden("reports-tab.txt"));
    EXPECT_EQ(Progress, 100);
}

TEST_F(RecordExports, ReportsOfEveryPeriodShowTheirPeriodAndTime) {
    auto s = ReportSettings(0x1F, {Id(Archive.Sum1), Id(Archive.Gas), Id(Archive.Flow), Id(Archive.Dev2Cnt1)});
    ExportArchiveReports(Conn, s, Progress, Cancel);
    std::vector<std::string> cells;  // period and time of each row
    const std::string text = ReadBytes(s.FileName);
    std::size_t pos = text.find("\r\n") + 2;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        std::vector<std::string> row;
        for (std::size_t at = pos, tab; at <= end; at = tab + 1) {
            tab = std::min(text.find('\t', at), end);
            row.push_back(text.substr(at, tab - at));
        }
        ASSERT_EQ(row.size(), 8u);
        cells.push_back(row[3] + " " + row[5]);
        pos = end + 2;
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"час 00:00:00,0", "сутки 00:00:00,0", "час 10:00:00,0",
                                               "месяц 00:00:00,0", "<нет> 03:00:00,0", "час 05:00:00,0",
                                               "неделя 06:00:00,0", "месяц 00:00:00,0", "час 13:00:00,0"}));
}

TEST_F(RecordExports, ReportsPerChannelAreNamedByTheirOwnChannel) {
    testsupport::DstOffset summer(1);
    auto s = ReportSettings(0b1010,
                            {Id(Archive.Flow), Id(Archive.Dev2Cnt1), 9999, Id(Archive.Sum2), Id(Archive.Odd)});
    s.SeparateFiles = true;
    ExportArchiveReports(Conn, s, Progress, Cancel);
    // No file for an unknown channel nor for one that is no totaliser (its
    // name would lead into a folder); СМ2 without rows gets its own name.
    EXPECT_EQ(Files(), (std::set<std::string>{"rep_СЧ2.txt", "rep_СЧ1.txt", "rep_СМ2.txt"}));
    const std::string header = "№\tрегистратор\tканал\tпериод\tдата\tвремя\tзначние\tколичество\r\n";
    EXPECT_EQ(ReadBytes(Dir.File("rep_СЧ2.txt")),
              Utf8Mark + header + "1\tКотёл; \"А\"\tСЧ2 (Расход)\tчас\t10.07.2024\t14:00:00,0\t0,125\t3\r\n");
    EXPECT_EQ(ReadBytes(Dir.File("rep_СЧ1.txt")),
              Utf8Mark + header + "1\t№3000000000 M2\tСЧ1\tчас\t01.03.2024\t05:00:00,0\t100\t0\r\n");
    EXPECT_EQ(ReadBytes(Dir.File("rep_СМ2.txt")), Utf8Mark + header);
    EXPECT_EQ(Progress, 100);
}

TEST(RecordExportSQL, PeriodConditionFromTheBits) {
    EXPECT_NE(ReportExportSQL(0b1010).find("AND (\n(report.period=1) OR (report.period=3)\n)\n  ORDER BY report.ntime, "
                                           "report.period"),
              std::string::npos);
    EXPECT_NE(ReportExportSQL(static_cast<std::int32_t>(0x80000001u)).find("\n(report.period=0) OR (report.period=31)\n"),
              std::string::npos);
    EXPECT_NE(ReportExportSQL(1 << 4).find("\n(report.period=4)\n"), std::string::npos);
}

TEST_F(RecordExports, LabelsOfTheRange) {
    for (const auto& [kind, golden] : {std::pair{0, "labels-tab.txt"}, std::pair{1, "labels-semicolon.txt"}}) {
        // The plain settings class, as the viewer keeps for labels.
        auto s = Settings<TExportCtx>(kind, golden);
        Progress = 0;
        ExportArchiveLabels(Conn, s, Progress, Cancel);
        EXPECT_EQ(ReadBytes(s.FileName), Utf8Mark + Golden(golden)) << golden;
        EXPECT_EQ(Progress, 100);
    }
}

TEST_F(RecordExports, EveryEncodingByteForByte) {
    auto s = Settings<TExportCtx>(1, "labels.csv");
    s.Encoding = &GetAnsiEncoding();
    ExportArchiveLabels(Conn, s, Progress, Cancel);
    const std::string ansi = ReadBytes(s.FileName);
    // "№;дата;время;тип;ID;регистратор;канал;пользователь;текст", no mark.
    const std::string header =
        "\xB9;\xE4\xE0\xF2\xE0;\xE2\xF0\xE5\xEC\xFF;\xF2\xE8\xEF;ID;\xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF2\xEE\xF0;"
        "\xEA\xE0\xED\xE0\xEB;\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC;\xF2\xE5\xEA\xF1\xF2\r\n";
    ASSERT_GE(ansi.size(), header.size());
    EXPECT_EQ(ansi.substr(0, header.size()), header);
    // The first row's recorder "Котёл; "А"" quoted.
    EXPECT_NE(ansi.find(";\"\xCA\xEE\xF2\xB8\xEB; \"\"\xC0\"\"\";"), std::string::npos);

    s.Encoding = &TCsvEncoding::Unicode();
    ExportArchiveLabels(Conn, s, Progress, Cancel);
    const std::string wide = ReadBytes(s.FileName);
    EXPECT_EQ(wide.substr(0, 8), std::string("\xFF\xFE\x16\x21;\0\x34\x04", 8));  // mark, "№;д"
    // 56 characters of header after the mark, then CR LF.
    EXPECT_EQ(wide.substr(2 + 2 * 56, 4), std::string("\r\0\n\0", 4));
    EXPECT_EQ(wide.size() % 2, 0u);

    s.Encoding = &TCsvEncoding::UTF8();
    ExportArchiveLabels(Conn, s, Progress, Cancel);
    EXPECT_EQ(ReadBytes(s.FileName).substr(0, 7), "\xEF\xBB\xBF\xE2\x84\x96;");
}

TEST_F(RecordExports, RefusedSettingsLeaveNoFile) {
    struct Case {
        const char* What;
        std::function<void()> Run;
        const char* Message;
    };
    auto events = Settings<TExportEventLogCtx>(0, "out.txt");
    auto reports = ReportSettings(2, {Id(Archive.Sum1)});
    reports.FileName = events.FileName;
    auto labels = Settings<TExportCtx>(0, "out.txt");
    auto empty = [](auto s) {
        s.TEnd = s.TBegin;
        return s;
    };
    auto reversed = [](auto s) {
        std::swap(s.TBegin, s.TEnd);
        return s;
    };
    auto noPeriods = reports;
    noPeriods.Reports = 0;
    const char* range = "Указан некорректный временной интервал";
    const std::vector<Case> cases = {
        {"events with report settings", [&] { ExportArchiveEventLog(Conn, reports, Progress, Cancel); }, "?"},
        {"reports with event settings", [&] { ExportArchiveReports(Conn, events, Progress, Cancel); }, "?"},
        {"events, empty", [&] { ExportArchiveEventLog(Conn, empty(events), Progress, Cancel); }, range},
        {"events, reversed", [&] { ExportArchiveEventLog(Conn, reversed(events), Progress, Cancel); }, range},
        {"reports, empty", [&] { ExportArchiveReports(Conn, empty(reports), Progress, Cancel); }, range},
        {"reports, reversed", [&] { ExportArchiveReports(Conn, reversed(reports), Progress, Cancel); }, range},
        {"labels, empty", [&] { ExportArchiveLabels(Conn, empty(labels), Progress, Cancel); }, range},
        {"labels, reversed", [&] { ExportArchiveLabels(Conn, reversed(labels), Progress, Cancel); }, range},
        {"reports without a period", [&] { ExportArchiveReports(Conn, noPeriods, Progress, Cancel); },
         "Выберите тип(ы) отчета"},
    };
    for (const Case& c : cases) {
        try {
            c.Run();
            ADD_FAILURE() << c.What << ": nothing raised";
        } catch (const ERegArchive& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.What;
        }
        EXPECT_TRUE(Files().empty()) << c.What;
    }
    EXPECT_EQ(Progress, 0);
}

TEST_F(RecordExports, AFileThatCannotBeMadeReachesTheCaller) {
    auto events = Settings<TExportEventLogCtx>(0, "missing/events.txt");
    EXPECT_THROW(ExportArchiveEventLog(Conn, events, Progress, Cancel), rtl::Exception);
    auto labels = Settings<TExportCtx>(0, "missing/labels.txt");
    EXPECT_THROW(ExportArchiveLabels(Conn, labels, Progress, Cancel), rtl::Exception);
    auto reports = ReportSettings(2, {Id(Archive.Sum1)});
    reports.FileName = Dir.File("missing/rep.txt");
    reports.SeparateFiles = true;
    EXPECT_THROW(ExportArchiveReports(Conn, reports, Progress, Cancel), rtl::Exception);
    EXPECT_EQ(Progress, 0);
}

TEST_F(RecordExports, AClosedArchiveWritesNothing) {
    Conn.Disconnect();
    auto events = Settings<TExportEventLogCtx>(0, "out.txt");
    ExportArchiveEventLog(Conn, events, Progress, Cancel);
    ExportArchiveReports(Conn, ReportSettings(2, {Id(Archive.Sum1)}), Progress, Cancel);
    ExportArchiveLabels(Conn, events, Progress, Cancel);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Progress, 0);
    // The settings class is checked first.
    EXPECT_THROW(ExportArchiveEventLog(Conn, TExportCtx(), Progress, Cancel), ERegArchive);
}

TEST_F(RecordExports, ACancelKeepsWhatWasWrittenAndNeverReportsTheEnd) {
    Cancel = true;
    auto events = Settings<TExportEventLogCtx>(0, "events.txt");
    events.DeviceIds = {Id(Archive.Dev1)};
    ExportArchiveEventLog(Conn, events, Progress, Cancel);
    const std::string eventsHeader = Golden("events-tab.txt").substr(0, Golden("events-tab.txt").find('\n') + 1);
    EXPECT_EQ(ReadBytes(events.FileName), Utf8Mark + eventsHeader);

    auto labels = Settings<TExportCtx>(0, "labels.txt");
    ExportArchiveLabels(Conn, labels, Progress, Cancel);
    const std::string labelsHeader = Golden("labels-tab.txt").substr(0, Golden("labels-tab.txt").find('\n') + 1);
    EXPECT_EQ(ReadBytes(labels.FileName), Utf8Mark + labelsHeader);

    auto one = ReportSettings(0b1010, {Id(Archive.Sum1)});
    ExportArchiveReports(Conn, one, Progress, Cancel);
    const std::string reportsHeader = Golden("reports-tab.txt").substr(0, Golden("reports-tab.txt").find('\n') + 1);
    EXPECT_EQ(ReadBytes(one.FileName), Utf8Mark + reportsHeader);

    auto separate = ReportSettings(0b1010, {Id(Archive.Sum1), Id(Archive.Flow)});
    separate.FileName = Dir.File("per.txt");
    separate.SeparateFiles = true;
    ExportArchiveReports(Conn, separate, Progress, Cancel);
    EXPECT_EQ(Files(), (std::set<std::string>{"events.txt", "labels.txt", "rep.txt"}));
    EXPECT_EQ(Progress, 0);
}

}  // namespace
