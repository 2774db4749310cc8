#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "TrendArchive.h"
#include "archive/Lzoblob.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Measurementexport.h"
#include "archivemodel/Regarchive.h"
#include "platform/DateTime.h"
#include "support/DstOffset.h"

namespace {

using namespace archivemodeltest;
using RegArchive::TExportValueCtx;
namespace fs = std::filesystem;

const double T0 = rtl::EncodeDateTime(2024, 5, 6, 10, 0, 0, 0);
double Sec(double s) { return T0 + s / 86400.0; }

// Recorder 1 ("Рег;1", serial 4660) with tapes at 10:00:00-10:00:10,
// 10:00:20-10:00:30 and 10:00:40-10:00:45 (its blobs damaged); recorder 2
// ("Рег2") one tape 10:00:00-10:00:30. Ticks of 100 ms; the analog rows
// read code - 1 as their value, so sample t of input ch is 7 t + ch.
// View 1 holds АВ1 and ДВ3 of recorder 1 and АВ2 of recorder 2, and АВ2 of
// recorder 1, which the exports leave out.
class MeasurementExport : public ::testing::Test {
protected:
    void SetUp() override {
        Path = Dir.File("m.vtq");
        {
            TTrendArchiveWriter w(Path, TrendConfig(2, 0, 3, 0));
            Dev1 = w.AddRecorder(4660);
            Dev2 = w.AddRecorder(4661);
            ASSERT_TRUE(w.AddTape(Dev1, 1, Sec(0), 100));
            ASSERT_TRUE(w.AddTape(Dev1, 2, Sec(20), 100));
            ASSERT_TRUE(w.AddTape(Dev1, 3, Sec(40), 50));
            ASSERT_TRUE(w.AddTape(Dev2, 1, Sec(0), 300));
        }
        const std::string d1 = std::to_string(Dev1), d2 = std::to_string(Dev2);
        Exec("UPDATE device SET name='Рег;1' WHERE id=" + d1 + "; UPDATE device SET name='Рег2' WHERE id=" + d2 + ";"
             "UPDATE chinfo SET s_type=0, s_index=ch_index WHERE ch_type=0;"
             "UPDATE chinfo SET name='ch' || ch_type || ch_index || device_id;"
             "UPDATE data SET vmin=0, vmax=65532, vfmt=0 WHERE ch_type=0;"
             "UPDATE data SET tdata=x'ffff0000' || substr(tdata, 5) WHERE tape_id=(SELECT id FROM tape WHERE"
             " device_id=" + d1 + " AND tape_id=3);"
             "INSERT INTO history (id, name, trenddirection) VALUES (1, 'Вид', 0);");
        Chan11 = ViewChannel(Dev1, 0, 0, "°C");
        Chan13 = ViewChannel(Dev1, 2, 2, "");
        Chan22 = ViewChannel(Dev2, 0, 1, "bar");
        ViewChannel(Dev1, 0, 1, "");
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Path);
        Conn.Connect();
    }
    void Exec(const std::string& sql) { ExecOn(Path, sql); }
    std::int32_t ViewChannel(std::int64_t dev, int type, int index, const std::string& units) {
        return static_cast<std::int32_t>(AddViewChannel(Path, 1, dev, type, index, units));
    }
    TExportValueCtx Settings() const {
        TExportValueCtx s;
        s.SetSeparatorKind(1);
        s.Encoding = &TCsvEncoding::Default();
        s.DateFmt = "dd.mm.yyyy";
        s.TimeFmt = "hh:nn:ss";
        s.NoDataStr = "нет";
        s.Discrete0Str = "off";
        s.Discrete1Str = "on";
        s.HistoryId = 1;
        s.ViewName = "Вид";
        s.ChannelIds = {Chan11, Chan13, Chan22};
        s.ChannelFormat = "%c";
        s.TBegin = Sec(0);
        s.TEnd = Sec(14);
        s.Period = 20;
        s.FileName = Dir.File("out.csv");
        return s;
    }
    // Runs the whole export; the progress value it leaves.
    std::int32_t Run(const TExportValueCtx& s, bool cancelled = false) {
        std::atomic<std::int32_t> progress{-1};
        std::atomic<bool> cancel{cancelled};
        RegArchive::ExportMeasurements(Conn, s, &progress, &cancel);
        return progress.load();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir.Path))
            if (e.path().filename() != "m.vtq" && e.path().filename().string().rfind("m.vtq", 0) != 0)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Out(const std::string& name) const { return ReadBytes(Dir.File(name)); }

    testsupport::DstOffset NoSummerTime{0};
    testsupport::TempDir Dir;
    std::string Path;
    Db::TConnection Conn;
    std::int64_t Dev1 = 0, Dev2 = 0;
    std::int32_t Chan11 = 0, Chan13 = 0, Chan22 = 0;
};

TEST_F(MeasurementExport, TheFourRowLayouts) {
    struct Case {
        bool Separate, Number;
        std::vector<std::pair<std::string, std::string>> Files;
    };
    const std::vector<Case> cases = {
        {false, true,
         {{"out.csv",
           "№;дата;время;АВ1;АВ2;ДВ3\r\n"
           "1;06.05.2024;10:00:00;0;1;off\r\n"
           "2;06.05.2024;10:00:02;140;141;on\r\n"
           "3;06.05.2024;10:00:04;280;281;off\r\n"
           "4;06.05.2024;10:00:06;420;421;on\r\n"
           "5;06.05.2024;10:00:08;560;561;off\r\n"
           "6;06.05.2024;10:00:10;700;701;on\r\n"
           "7;06.05.2024;10:00:12;нет;841;нет\r\n"}}},
        {false, false,
         {{"out.csv",
           "дата;время;АВ1;АВ2;ДВ3\r\n"
           "06.05.2024;10:00:00;0;1;off\r\n"
           "06.05.2024;10:00:02;140;141;on\r\n"
           "06.05.2024;10:00:04;280;281;off\r\n"
           "06.05.2024;10:00:06;420;421;on\r\n"
           "06.05.2024;10:00:08;560;561;off\r\n"
           "06.05.2024;10:00:10;700;701;on\r\n"
           "06.05.2024;10:00:12;нет;841;нет\r\n"}}},
        {true, true,
         {{"out_АВ1.csv",
           "№;дата;время;АВ1\r\n1;06.05.2024;10:00:00;0\r\n2;06.05.2024;10:00:02;140\r\n"
           "3;06.05.2024;10:00:04;280\r\n4;06.05.2024;10:00:06;420\r\n5;06.05.2024;10:00:08;560\r\n"
           "6;06.05.2024;10:00:10;700\r\n7;06.05.2024;10:00:12;нет\r\n"},
          {"out_АВ2.csv",
           "№;дата;время;АВ2\r\n1;06.05.2024;10:00:00;1\r\n2;06.05.2024;10:00:02;141\r\n"
           "3;06.05.2024;10:00:04;281\r\n4;06.05.2024;10:00:06;421\r\n5;06.05.2024;10:00:08;561\r\n"
           "6;06.05.2024;10:00:10;701\r\n7;06.05.2024;10:00:12;841\r\n"},
          {"out_ДВ3.csv",
           "№;дата;время;ДВ3\r\n1;06.05.2024;10:00:00;off\r\n2;06.05.2024;10:00:02;on\r\n"
           "3;06.05.2024;10:00:04;off\r\n4;06.05.2024;10:00:06;on\r\n5;06.05.2024;10:00:08;off\r\n"
           "6;06.05.2024;10:00:10;on\r\n7;06.05.2024;10:00:12;нет\r\n"}}},
        {true, false,
         {{"out_АВ1.csv",
           "дата;время;АВ1\r\n06.05.2024;10:00:00;0\r\n06.05.2024;10:00:02;140\r\n06.05.2024;10:00:04;280\r\n"
           "06.05.2024;10:00:06;420\r\n06.05.2024;10:00:08;560\r\n06.05.2024;10:00:10;700\r\n"
           "06.05.2024;10:00:12;нет\r\n"},
          {"out_АВ2.csv",
           "дата;время;АВ2\r\n06.05.2024;10:00:00;1\r\n06.05.2024;10:00:02;141\r\n06.05.2024;10:00:04;281\r\n"
           "06.05.2024;10:00:06;421\r\n06.05.2024;10:00:08;561\r\n06.05.2024;10:00:10;701\r\n"
           "06.05.2024;10:00:12;841\r\n"},
          {"out_ДВ3.csv",
           "дата;время;ДВ3\r\n06.05.2024;10:00:00;off\r\n06.05.2024;10:00:02;on\r\n06.05.2024;10:00:04;off\r\n"
           "06.05.2024;10:00:06;on\r\n06.05.2024;10:00:08;off\r\n06.05.2024;10:00:10;on\r\n"
           "06.05.2024;10:00:12;нет\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Separate ? "per channel" : "one file") + (c.Number ? ", numbered" : ""));
        for (const auto& f : Files()) fs::remove(Dir.File(f));
        TExportValueCtx s = Settings();
        s.SeparateFiles = c.Separate;
        s.PrintNumber = c.Number;
        EXPECT_EQ(Run(s), 100);
        std::vector<std::string> names;
        for (const auto& [name, text] : c.Files) {
            names.push_back(name);
            EXPECT_EQ(Out(name), text) << name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Files(), names);  // no .tmp left
    }
}

TEST_F(MeasurementExport, RowsOfTheGridAndTheHeader) {
    struct Case {
        const char* Name;
        double Begin, End;
        std::int32_t Period;
        std::size_t Lines;  // with the header
        const char* First;
        const char* Last;
    };
    const std::vector<Case> cases = {
        {"an hour by minutes", Sec(0), Sec(3600), 600, 61, "1;06.05.2024;10:00:00;", "60;06.05.2024;10:59:00;"},
        {"shorter than a step", Sec(0), Sec(50), 600, 1, nullptr, nullptr},
        {"a step of a tenth", Sec(0), Sec(0.5), 1, 6, "1;06.05.2024;10:00:00;0;1;off", "5;06.05.2024;10:00:00;28;29;on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TExportValueCtx s = Settings();
        s.TBegin = c.Begin;
        s.TEnd = c.End;
        s.Period = c.Period;
        ASSERT_EQ(Run(s), 100);
        const std::string text = Out("out.csv");
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        ASSERT_EQ(lines.size(), c.Lines);
        EXPECT_EQ(lines[0], "№;дата;время;АВ1;АВ2;ДВ3");
        if (c.First) {
            EXPECT_EQ(lines[1].rfind(c.First, 0), 0u) << lines[1];
            EXPECT_EQ(lines.back().rfind(c.Last, 0), 0u) << lines.back();
        }
    }
}

TEST_F(MeasurementExport, GapsDamagedTapesAndOverloadsAsTexts) {
    // Tape 2 of АВ1 gets the codes +overload, -overload, break, 11 in turn.
    std::vector<std::uint16_t> codes;
    for (int i = 0; i < 101; ++i) codes.push_back(std::array<std::uint16_t, 4>{0xFFFE, 0, 0xFFFF, 11}[i % 4]);
    ReplaceSamples(Path, AnalogRowOf(Dev1, 2, 0), codes);

    TExportValueCtx s = Settings();
    s.ChannelIds = {Chan11};
    s.PrintNumber = false;
    s.ShowHeader = false;
    s.BreakStr = "обрыв";
    s.TBegin = Sec(20);
    s.TEnd = Sec(20.4);
    s.Period = 1;
    ASSERT_EQ(Run(s), 100);
    EXPECT_EQ(Out("out.csv"), "06.05.2024;10:00:20;65532\r\n06.05.2024;10:00:20;0\r\n06.05.2024;10:00:20;обрыв\r\n"
                              "06.05.2024;10:00:20;10\r\n");
    s.OverloadAsString = true;
    s.PosOverloadStr = "+OVL";
    s.NegOverloadStr = "-OVL";
    ASSERT_EQ(Run(s), 100);
    EXPECT_EQ(Out("out.csv"), "06.05.2024;10:00:20;+OVL\r\n06.05.2024;10:00:20;-OVL\r\n06.05.2024;10:00:20;обрыв\r\n"
                              "06.05.2024;10:00:20;10\r\n");

    // The damaged tape has its piece, and every cell over it reads NoDataStr.
    s.TBegin = Sec(38);
    s.TEnd = Sec(48);
    s.Period = 20;
    ASSERT_EQ(Run(s), 100);
    EXPECT_EQ(Out("out.csv"), "06.05.2024;10:00:38;нет\r\n06.05.2024;10:00:40;нет\r\n06.05.2024;10:00:42;нет\r\n"
                              "06.05.2024;10:00:44;нет\r\n06.05.2024;10:00:46;нет\r\n");
    RegArchive::TMeasurementExport job(Conn, s, nullptr);
    job.LoadChannels();
    ASSERT_EQ(job.Items.size(), 1u);
    EXPECT_EQ(job.Items[0]->Pieces.size(), 1u);
}

TEST_F(MeasurementExport, HeaderAndFileNamePatterns) {
    TExportValueCtx s = Settings();
    RegArchive::TMeasurementExport job(Conn, s, nullptr);
    job.LoadChannels();
    ASSERT_EQ(job.Items.size(), 3u);
    const auto& an = *job.Items[0];  // АВ1 of "Рег;1"
    const auto& dn = *job.Items[2];  // ДВ3
    struct Case {
        int Separator;
        const char* Pattern;
        const RegArchive::TRegChannelItem* Item;
        std::string Header;
        std::string FileName;
    };
    const std::vector<Case> cases = {
        {1, "%d,%c,%e,%u", &an, "\"Рег;1,АВ1,ch001,°C\"", "Рег;1,АВ1,ch001,°C"},
        {0, "%d,%c,%e,%u", &an, "Рег;1,АВ1,ch001,°C", "Рег;1,АВ1,ch001,°C"},
        {1, "%v %t [%l..%h]", &an, "Вид описание [-5,0..95,5]", "Вид описание [-5,0..95,5]"},
        {1, "%c %u%l%h|", &dn, "ДВ3 |", "ДВ3 |"},
        {1, "a%xb%%c%", &an, "ab%c", "ab%c"},
        {1, "%f_%c", &an, "_АВ1", "out_АВ1"},
        {1, "", &an, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        s.SetSeparatorKind(c.Separator);
        s.ChannelFormat = s.FileNameFormat = c.Pattern;
        EXPECT_EQ(RegArchive::FormatChannelHeader(s, *c.Item), c.Header);
        EXPECT_EQ(RegArchive::FormatChannelFileName(s, *c.Item, "out"), c.FileName);
    }
}

TEST_F(MeasurementExport, PerChannelFilesGoThroughTmpAndGetValidNames) {
    Exec("UPDATE device SET name='a/b:c' WHERE id=" + std::to_string(Dev1));
    TExportValueCtx s = Settings();
    s.SeparateFiles = true;
    s.FileNameFormat = "%f_%c_%d";
    RegArchive::TMeasurementExport job(Conn, s, nullptr);
    job.LoadChannels();
    // The folder as each row saw it, each state once.
    std::vector<std::vector<std::string>> seen;
    job.OnRow = [&](const RegArchive::TMeasurementExport&) {
        if (seen.empty() || seen.back() != Files()) seen.push_back(Files());
    };
    ASSERT_TRUE(job.Write());
    using L = std::vector<std::string>;
    EXPECT_EQ(seen, (std::vector<L>{{"out_АВ1_a_b_c.tmp"},
                                    {"out_АВ1_a_b_c.csv", "out_АВ2_Рег2.tmp"},
                                    {"out_АВ1_a_b_c.csv", "out_АВ2_Рег2.csv", "out_ДВ3_a_b_c.tmp"}}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"out_АВ1_a_b_c.csv", "out_АВ2_Рег2.csv", "out_ДВ3_a_b_c.csv"}));
}

TEST_F(MeasurementExport, SummerTimeShowsInTheTextsWhileTheGridStaysStandard) {
    testsupport::DstOffset summer(1);
    TExportValueCtx s = Settings();
    s.ChannelIds = {Chan11};
    s.TEnd = Sec(4);
    ASSERT_EQ(Run(s), 100);
    EXPECT_EQ(Out("out.csv"), "№;дата;время;АВ1\r\n1;06.05.2024;11:00:00;0\r\n2;06.05.2024;11:00:02;140\r\n");
}

TEST_F(MeasurementExport, AtMostOnePieceOfAChannelHoldsSamples) {
    TExportValueCtx s = Settings();
    s.TEnd = Sec(60);
    s.Period = 5;
    RegArchive::TMeasurementExport job(Conn, s, nullptr);
    job.LoadChannels();
    ASSERT_EQ(job.Items[0]->Pieces.size(), 3u);
    std::size_t rows = 0, withSamples = 0;
    job.OnRow = [&](const RegArchive::TMeasurementExport& j) {
        ++rows;
        for (const auto& item : j.Items) {
            std::size_t loaded = 0;
            for (const auto& p : item->Pieces) loaded += p->Loaded;
            EXPECT_LE(loaded, 1u) << item->ShortName << " at row " << rows;
            withSamples += loaded;
        }
    };
    ASSERT_TRUE(job.Write());
    EXPECT_EQ(rows, 120u);
    EXPECT_GT(withSamples, 0u);
    for (const auto& item : job.Items)
        for (const auto& p : item->Pieces) EXPECT_FALSE(p->Loaded);
}

TEST_F(MeasurementExport, CancelLeavesTheCurrentTmpAndTheFinishedFiles) {
    // Before anything: the one file stays a .tmp and progress is not set.
    EXPECT_EQ(Run(Settings(), true), -1);
    EXPECT_EQ(Files(), std::vector<std::string>{"out.tmp"});
    fs::remove(Dir.File("out.tmp"));

    // In the second channel's file of a per-channel export.
    TExportValueCtx s = Settings();
    s.SeparateFiles = true;
    std::atomic<bool> cancel{false};
    RegArchive::TMeasurementExport job(Conn, s, &cancel);
    job.LoadChannels();
    int rows = 0;
    job.OnRow = [&](const RegArchive::TMeasurementExport&) {
        if (++rows == 10) cancel = true;
    };
    EXPECT_FALSE(job.Write());
    EXPECT_EQ(Files(), (std::vector<std::string>{"out_АВ1.csv", "out_АВ2.tmp"}));
    EXPECT_EQ(Out("out_АВ2.tmp").find("\r\n4;"), std::string::npos);  // the writer stopped in the middle
}

TEST_F(MeasurementExport, AFailedRenameRaisesTheSystemsErrorAndKeepsTheTmp) {
    fs::create_directory(Dir.File("out.csv"));
    fs::create_directory(Dir.File("out.csv") + "/inside");
    EXPECT_THROW(Run(Settings()), rtl::EOSError);
    EXPECT_TRUE(fs::exists(Dir.File("out.tmp")));
    EXPECT_TRUE(fs::is_directory(Dir.File("out.csv")));
}

TEST_F(MeasurementExport, RefusedSettingsWriteNothing) {
    struct Case {
        const char* Name;
        std::function<void(TExportValueCtx&)> Change;
        const char* Message;  // a part of it
    };
    const std::vector<Case> cases = {
        {"a reversed range", [](TExportValueCtx& s) { std::swap(s.TBegin, s.TEnd); },
         "Указан некорректный временной интервал"},
        {"an empty range", [](TExportValueCtx& s) { s.TEnd = s.TBegin; }, "Указан некорректный временной интервал"},
        {"a step of 0", [](TExportValueCtx& s) { s.Period = 0; }, "шаг"},
        {"two channels to one file", [](TExportValueCtx& s) {
             s.SeparateFiles = true;
             s.FileNameFormat = "%f";
         }, "Каналы АВ1 (Рег;1) и АВ2 (Рег2) выгружаются в один файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TExportValueCtx s = Settings();
        c.Change(s);
        try {
            Run(s);
            ADD_FAILURE() << "no error";
        } catch (const RegArchive::ERegArchive& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
        EXPECT_TRUE(Files().empty());
    }
    RegArchive::TExportCtx plain;
    std::atomic<std::int32_t> progress{-1};
    EXPECT_THROW(RegArchive::ExportMeasurements(Conn, plain, &progress, nullptr), RegArchive::ERegArchive);
    Conn.Disconnect();
    RegArchive::ExportMeasurements(Conn, Settings(), &progress, nullptr);
    EXPECT_EQ(progress.load(), -1);
    EXPECT_TRUE(Files().empty());
}

}  // namespace
