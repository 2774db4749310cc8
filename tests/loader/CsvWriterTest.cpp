#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loader/CsvTapes.h"
#include "loader/Csvwriters.h"
#include "loader/Loaderjob.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/Regtags.h"
#include "records/Regcsvexport.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/ConsoleCapture.h"
#include "support/TapeForge.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using forge::Bytes;
using csvtapes::MemoryTape;
using csvtapes::TapeFile;

// Rows that name the tape they came from, with a header when asked.
void TaggedRows(const TRegViewTape& tape, bool header, const TCsvWindow&, TCsvTextWriter& w) {
    if (header) w.WriteLine("Дата;Время;№");
    w.WriteLine("tape " + std::to_string(tape.TapeId) + ";Ω");
}

class CsvWriterTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Job.target = dir_.string() + "/";
        Job.targetKind = tkCsvFolder;
    }
    // An index that says this loader wrote the first `size` bytes of data.csv.
    void IndexAs(std::size_t size) {
        TCsvTapeIndex index;
        index.Settings = TapeCsvSettings(Job);
        index.Size = static_cast<std::int64_t>(size);
        index.Save(TapeCsvIndexName(Job));
    }
    int Append(std::uint32_t tapeId, const TTapeCsvRows& rows = TaggedRows) {
        MemoryTape tape(TapeFile(tapeId));
        return AppendTapeCsvRows(Job, tape.S, {0, 1e6}, rows);
    }
    testsupport::ConsoleCapture Console;
    TRegSync Job;
};

// The same two rows of text in every encoding, written out by hand.
TEST_F(CsvWriterTest, MarkAndHeaderOncePerEncoding) {
    const std::string header = "Дата;Время;№";
    const struct {
        std::int32_t Encoding;
        std::string Mark;
        std::string Header;  // "Дата;Время;№"
        std::string Omega;   // "Ω"
    } cases[] = {
        {encDefault, "", header, "\xCE\xA9"},
        {encANSI, "", "\xC4\xE0\xF2\xE0;\xC2\xF0\xE5\xEC\xFF;\xB9", "?"},
        {encASCII, "", "????;?????;?", "?"},
        {encUTF8, "\xEF\xBB\xBF", header, "\xCE\xA9"},
        {encUnicode, std::string("\xFF\xFE", 2),
         std::string("\x14\x04\x30\x04\x42\x04\x30\x04;\0\x12\x04\x40\x04\x35\x04\x3C\x04\x4F\x04;\0\x16\x21", 24),
         std::string("\xA9\x03", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Encoding);
        fs::remove(Name("data.csv"));
        Job.encoding = c.Encoding;
        ASSERT_EQ(Append(7), 0);
        ASSERT_EQ(Append(8), 0);
        std::string expected = c.Mark + c.Header;
        auto add = [&](const std::string& ascii) {
            for (char ch : ascii) {
                expected += ch;
                if (c.Encoding == encUnicode) expected += '\0';
            }
        };
        add("\r\ntape 7;");
        expected += c.Omega;
        add("\r\ntape 8;");
        expected += c.Omega;
        add("\r\n");
        EXPECT_EQ(Get("data.csv"), expected);
    }
    EXPECT_EQ(Console.Err(), "");
}

TEST_F(CsvWriterTest, HeaderDecisionOnExistingFiles) {
    const struct {
        const char* Label;
        std::int32_t Encoding;
        std::string Before;
        std::string After;
    } cases[] = {
        {"empty file gets mark and header", encUTF8, "", "\xEF\xBB\xBFH\r\ntape 3\r\n"},
        {"mark alone still wants the header", encUTF8, "\xEF\xBB\xBF", "\xEF\xBB\xBFH\r\ntape 3\r\n"},
        {"rows are simply followed", encUTF8, "\xEF\xBB\xBFH\r\nold\r\n", "\xEF\xBB\xBFH\r\nold\r\ntape 3\r\n"},
        {"without a mark too", encANSI, "H\r\nold\r\n", "H\r\nold\r\ntape 3\r\n"},
        {"empty ANSI file", encANSI, "", "H\r\ntape 3\r\n"},
    };
    auto rows = [](const TRegViewTape& tape, bool header, const TCsvWindow&, TCsvTextWriter& w) {
        if (header) w.WriteLine("H");
        w.WriteLine("tape " + std::to_string(tape.TapeId));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Job.encoding = c.Encoding;
        Put("data.csv", c.Before);
        IndexAs(c.Before.size());
        EXPECT_EQ(Append(3, rows), 0);
        EXPECT_EQ(Get("data.csv"), c.After);
    }
}

TEST_F(CsvWriterTest, TapeFailuresLeaveDataCsvAlone) {
    Bytes damagedMagic = TapeFile(1);
    damagedMagic[0] ^= 0xFF;
    Bytes short_ = TapeFile(1);
    short_.resize(short_.size() / 2);
    const struct {
        const char* Label;
        Bytes Image;
        int Result;
        std::string Prefix;
    } cases[] = {
        {"damaged", damagedMagic, 54, "ERROR: incorrect data ("},
        {"cut short", short_, 53, "ERROR: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        MemoryTape tape(c.Image);
        bool called = false;
        EXPECT_EQ(AppendTapeCsvRows(Job, tape.S, {0, 1e6},
                                    [&](const TRegViewTape&, bool, const TCsvWindow&, TCsvTextWriter&) { called = true; }),
                  c.Result);
        EXPECT_FALSE(called);
        EXPECT_FALSE(fs::exists(Name("data.csv")));
        const std::string err = Console.NewErr();
        EXPECT_EQ(err.rfind(c.Prefix, 0), 0u) << err;
        EXPECT_GT(err.size(), c.Prefix.size() + 1) << "the reason is missing";
        EXPECT_EQ(err.back(), '\n');
    }
}

TEST_F(CsvWriterTest, WritingFailures) {
    // A folder that does not exist: the file cannot be created.
    Job.target = Name("missing") + "/";
    EXPECT_EQ(Append(1), 50);
    std::string err = Console.NewErr();
    EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
    EXPECT_NE(err.find("missing"), std::string::npos) << err;

    // A write the file system refuses, as a full disk does: here a limit
    // of the file's size, as no device opens as the data file. The rows
    // already there reach the limit; the captured console stays below it.
    Job.target = dir_.string() + "/";
    const std::string before(1 << 20, 'x');
    Put("data.csv", before);
    IndexAs(before.size());
    {
        const auto oldAction = ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = before.size();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int code = Append(1);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldAction);
        EXPECT_EQ(code, 51);
    }
    err = Console.NewErr();
    EXPECT_EQ(err.rfind("ERROR: ", 0), 0u) << err;
    EXPECT_NE(err.find(rtl::FileErrorReason(EFBIG)), std::string::npos) << "the error says why: " << err;
    EXPECT_EQ(Get("data.csv"), before) << "nothing of the tape is left";
    fs::remove(Name("data.csv"));

    // A failure of the rows themselves takes back what the tape wrote
    // before it, keeping the rows committed earlier.
    ASSERT_EQ(Append(2), 0);
    const std::string committed = Get("data.csv");
    EXPECT_EQ(Append(1,
                     [](const TRegViewTape&, bool, const TCsvWindow&, TCsvTextWriter& w) {
                         w.WriteLine("first");
                         throw rtl::Exception("Internal error [%d]", 220);
                     }),
              52);
    EXPECT_EQ(Console.NewErr(), "ERROR: Internal error [220]\n");
    EXPECT_EQ(Get("data.csv"), committed);
    ASSERT_EQ(Append(1), 0);
    EXPECT_EQ(Get("data.csv"), committed + "tape 1;?\r\n");
}

TEST_F(CsvWriterTest, LongOutputCrossesTheBuffer) {
    Job.encoding = encUnicode;
    const int rows = 3000;  // 3000 × 60 bytes: several buffers
    ASSERT_EQ(Append(5,
                     [&](const TRegViewTape&, bool, const TCsvWindow&, TCsvTextWriter& w) {
                         for (int i = 0; i < rows; ++i)
                             w.WriteLine("row " + std::to_string(100000 + i) + ";xxxxxxxxxxxxxxxxx");
                     }),
              0);
    const std::string file = Get("data.csv");
    ASSERT_EQ(file.size(), 2u + rows * 30u * 2u);
    EXPECT_EQ(file.substr(0, 2), std::string("\xFF\xFE", 2));
    std::string last;
    for (char ch : std::string("row 102999;xxxxxxxxxxxxxxxxx\r\n")) {
        last += ch;
        last += '\0';
    }
    EXPECT_EQ(file.substr(file.size() - last.size()), last);
}

// ---- With the export's own rows ----

std::vector<std::string> ExportedLines(const TRegSync& job, std::uint32_t tapeId, rtl::TDateTime first,
                                       rtl::TDateTime last, bool header) {
    MemoryTape tape(TapeFile(tapeId));
    tape.S.SetPosition(0);
    TRegViewTape view;
    view.LoadFromStream(tape.S);
    std::vector<std::string> lines;
    ExportTapeToCSV(view, first, last, [&](std::string_view l) { lines.emplace_back(l); }, *job.channels,
                    job.csvParams, header, job.period, job.hours);
    return lines;
}

TEST_F(CsvWriterTest, TapesThroughTheExport) {
    Job.encoding = encUTF8;
    Job.csvParams.HeaderMode = 2;
    for (std::uint32_t id : {7u, 8u}) {
        MemoryTape tape(TapeFile(id));
        ASSERT_EQ(AppendTapeCsv(Job, tape.S, 0, 1e6), 0);
    }
    std::string expected = "\xEF\xBB\xBF";
    std::size_t headers = 0, rows = 0;
    for (const auto& [id, header] : {std::pair{7u, true}, std::pair{8u, false}})
        for (const std::string& line : ExportedLines(Job, id, 0, 1e6, header)) {
            expected += line + "\r\n";
            (line.rfind("Дата;Время", 0) == 0 ? headers : rows)++;
        }
    EXPECT_EQ(headers, 1u);
    EXPECT_EQ(rows, 10u);  // ticks 0-4 of each tape
    EXPECT_EQ(Get("data.csv"), expected);
    EXPECT_EQ(Console.Err(), "");
}

TEST_F(CsvWriterTest, HoursBoundTheTapeRows) {
    Job.encoding = encANSI;
    Job.csvParams.HeaderMode = 3;  // no header rows
    MemoryTape probe(TapeFile(9));
    probe.S.SetPosition(0);
    TRegViewTape view;
    view.LoadFromStream(probe.S);
    const rtl::TDateTime first = view.SampleTime(1), last = view.SampleTime(2);

    Job.hours = 1;
    MemoryTape tape(TapeFile(9));
    ASSERT_EQ(AppendTapeCsv(Job, tape.S, first, last), 0);
    const std::string bounded = Get("data.csv");
    EXPECT_EQ(std::count(bounded.begin(), bounded.end(), '\n'), 2);  // ticks 1 and 2

    fs::remove(Name("data.csv"));
    Job.hours = 0;  // to the end of the archive
    MemoryTape again(TapeFile(9));
    ASSERT_EQ(AppendTapeCsv(Job, again.S, first, last), 0);
    const std::string open = Get("data.csv");
    EXPECT_EQ(std::count(open.begin(), open.end(), '\n'), 4);  // ticks 1 to 4
}

TEST_F(CsvWriterTest, DamagedTapeThroughTheExport) {
    Bytes image = TapeFile(1);
    image[1] ^= 0x55;
    MemoryTape tape(image);
    EXPECT_EQ(AppendTapeCsv(Job, tape.S, 0, 1e6), 54);
    EXPECT_EQ(Console.NewErr().rfind("ERROR: incorrect data (", 0), 0u);
    EXPECT_FALSE(fs::exists(Name("data.csv")));
}

TEST_F(CsvWriterTest, RecordFilesThroughTheExport) {
    Job.encoding = encUTF8;
    const std::string bom = "\xEF\xBB\xBF";
    TRegEventLog log;
    TRegistratorReport report;
    TRegTags tags;
    EXPECT_EQ(WriteCsvFile(Job, log, dir_.string(), "ev"), 0);
    EXPECT_EQ(WriteCsvFile(Job, report, dir_.string(), "rp"), 0);
    EXPECT_EQ(WriteCsvFile(Job, tags, dir_.string(), "tg"), 0);
    EXPECT_EQ(Get("ev.csv"), bom +
                                 "№;ПТД;Авария;Тип;Источник;Начало/дата;Начало/время;Начало/мсек;"
                                 "Окончание/дата;Окончание/время;Окончание/мсек;Значение;Лента\r\n");
    EXPECT_EQ(Get("rp.csv"), bom);  // a report without a version has no rows
    EXPECT_EQ(Get("tg.csv"), bom + "№;ID;дата;время\r\n");
    for (const char* tmp : {"ev.tmp", "rp.tmp", "tg.tmp"}) EXPECT_FALSE(fs::exists(Name(tmp))) << tmp;
}

// ---- Files of their own ----

TEST_F(CsvWriterTest, OwnFileReplacesTheOldOneThroughTmp) {
    Put("events.csv", "old rows\r\n");
    Job.encoding = encUTF8;
    const std::string folder = dir_.string();  // no closing delimiter
    EXPECT_EQ(WriteCsvFileRows(Job, folder, "events",
                               [&](TCsvTextWriter& w) {
                                   w.WriteLine("№;Тип");
                                   w.Flush();
                                   // Mid-way the new rows are only in ".tmp".
                                   EXPECT_EQ(Get("events.csv"), "old rows\r\n");
                                   EXPECT_EQ(Get("events.tmp"), "\xEF\xBB\xBF№;Тип\r\n");
                                   w.WriteLine("1;В");
                               }),
              0);
    EXPECT_EQ(Get("events.csv"), "\xEF\xBB\xBF№;Тип\r\n1;В\r\n");
    EXPECT_FALSE(fs::exists(Name("events.tmp")));

    // A stale ".tmp" is overwritten, not appended to.
    Put("again.tmp", "stale stale stale");
    Job.encoding = encANSI;
    EXPECT_EQ(WriteCsvFileRows(Job, folder + "/", "again", [](TCsvTextWriter& w) { w.WriteLine("x"); }), 0);
    EXPECT_EQ(Get("again.csv"), "x\r\n");
    EXPECT_EQ(Console.Err(), "");
}

TEST_F(CsvWriterTest, FailedRenameKeepsTheCompleteTmp) {
    // A folder where the file should go cannot be replaced by it.
    fs::create_directories(Name("report.csv/inside"));
    EXPECT_EQ(WriteCsvFileRows(Job, dir_.string(), "report", [](TCsvTextWriter& w) { w.WriteLine("a;b"); }), 23);
    const std::string err = Console.NewErr();
    const std::string head = "Error: can't write file \"" + Name("report.csv") + "\"\n";
    EXPECT_EQ(err.rfind(head, 0), 0u) << err;
    EXPECT_GT(err.size(), head.size() + 1) << "the system's reason is missing";
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(Get("report.tmp"), "a;b\r\n");
    EXPECT_TRUE(fs::is_directory(Name("report.csv")));
}

TEST_F(CsvWriterTest, OwnFileFailuresPassToTheCaller) {
    EXPECT_THROW(WriteCsvFileRows(Job, Name("missing"), "x", [](TCsvTextWriter&) {}), rtl::EFCreateError);
    EXPECT_THROW(WriteCsvFileRows(Job, dir_.string(), "y",
                                  [](TCsvTextWriter& w) {
                                      w.WriteLine("part");
                                      throw rtl::Exception("export failed");
                                  }),
                 rtl::Exception);
    EXPECT_FALSE(fs::exists(Name("y.csv")));
    EXPECT_EQ(Console.Err(), "");
}

}  // namespace
