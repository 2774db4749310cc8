// The main window's exports without the window: the dialog lists, the
// choices of the save dialog, the range and the runner on its worker
// thread over the fixture archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "archivemodel/Exportctx.h"
#include "archivemodel/Recordexports.h"
#include "base/Registratortime.h"
#include "base/rdt.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "viewer/core/Exportrun.h"
#include "viewer/core/ViewerArchiveFixture.h"

namespace {

using namespace viewertest;
using Viewer::TExportListItem;
using Viewer::TExportRunner;
using Viewer::TExportState;

// Opens in binary mode, so line ends and a leading byte mark come back exactly as the export wrote
// them. A file that cannot be opened gives an empty string rather than an error.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds the date-time of the full hour h. The stamp's members run from the smallest unit up to
// the year, hence the three zeros in front. The casts are required, since a braced list refuses to
// narrow an unsigned to the smaller members.
double Day(unsigned year, unsigned month, unsigned day, unsigned h = 0) {
    return MbTimeStampToDateTime(TMbTimeStamp{0, 0, 0, static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(day),
                                              static_cast<std::uint8_t>(month), static_cast<std::uint16_t>(year)});
}

// The fixture with the archive model bound, so that the channel lists
// and their trend flags are those the main window has.
struct TBoundArchive {
    // Members are built in the order they are declared, whatever this list says: Dir before Path,
    // which asks it for a file name, and Clock before Module, which takes the clock.
    TBoundArchive() : Module(Clock.Clock()) {
        MakeViewerArchive(Path);
        Module.BindArchive(Archive);
        Module.Connection1.SetDatabase(Path);
        if (!Archive.Open(false)) throw std::runtime_error("archive not opened");
        Clock.Now += std::chrono::milliseconds(200);
        Module.PollDetails();
    }
    archivemodeltest::TTempDataHome Home;
    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::string Path = Dir.File("fixture.vtq");
    TManualClock Clock;
    Viewer::TDataModule1 Module;
    RegArchive::TRegArchive Archive;
};

// The ticks follow the archive model: switching channel 2's trend flag there is enough to untick
// it here. The list is made by walking the live channel set, so the walk must put the cursor back.
TEST(ExportLists, ChannelsOfEachExportWithTheirTrendFlags) {
    TBoundArchive a;
    ASSERT_TRUE(a.Module.qChannel.Active());
    // Channel 2 (АВ2) hidden from the trend: unticked in the list.
    ASSERT_TRUE(a.Module.qChannel.Locate("chinfo_id", 2));
    a.Archive.ToggleTrendFlag(a.Module.qChannel.FieldByName("ID").AsLargeInt());
    const auto current = a.Module.qChannel.RecNo();

    const auto values =
        Viewer::ExportChannelItems(a.Module.dsChannel, a.Archive, Viewer::TExportChannels::Measurements);
    std::vector<std::pair<std::int64_t, bool>> got;
    for (const TExportListItem& i : values) got.emplace_back(i.Id, i.Checked);
    // ch_type 0 to 3 in the set's order (ch_type, vindex).
    const std::vector<std::pair<std::int64_t, bool>> want = {{2, false}, {6, true}, {1, true}, {3, true}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(a.Module.qChannel.RecNo(), current) << "the list walk moved the current channel";

    const auto totals = Viewer::ExportChannelItems(a.Module.dsChannel, a.Archive, Viewer::TExportChannels::Totalisers);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].Id, 4);
    EXPECT_EQ(totals[1].Id, 5);
    EXPECT_TRUE(totals[0].Checked && totals[1].Checked);
    EXPECT_EQ(totals[0].Device, "Котельная");
    // A channel with a name shows it after the short name; the second
    // recorder has none and shows by serial and model.
    const TExportListItem& t1 = values[2];
    EXPECT_EQ(t1.Channel, "АВ1 (T1)");
    EXPECT_EQ(values[1].Device, "№5678 M2");
}

// The second argument is the view's id; a view that does not exist gives an empty list and no
// error. No archive model is bound here, since this list does not need one for its ticks.
TEST(ExportLists, EventRecordersAreTheViewsAndAlwaysTicked) {
    TViewerArchive a;
    auto items = Viewer::ExportDeviceItems(a.Module.Connection1, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Id, 1);
    EXPECT_TRUE(items[0].Checked);
    EXPECT_EQ(items[0].Device, "Котельная");
    items = Viewer::ExportDeviceItems(a.Module.Connection1, 2);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Device, "№5678 M2");
    EXPECT_TRUE(Viewer::ExportDeviceItems(a.Module.Connection1, 99).empty());
}

TEST(ExportChoices, FilterEncodingAndName) {
    const struct {
        int Filter, Kind;
    } filters[] = {{1, 0}, {2, 1}, {0, -1}, {3, -1}, {-1, -1}};
    // The dialog counts its filters from 1 and the separator kinds count from 0, so filter 2 gives
    // kind 1; a filter other than 1 and 2 gives -1.
    for (const auto& f : filters) EXPECT_EQ(Viewer::ExportSeparatorKind(f.Filter), f.Kind) << f.Filter;

    const struct {
        int Index;
        const TCsvEncoding* Want;
    } encodings[] = {{0, &RegArchive::ExportEncoding(0)}, {1, &RegArchive::ExportEncoding(1)},
                     {2, &RegArchive::ExportEncoding(2)}, {-1, &RegArchive::ExportEncoding(2)},
                     {3, nullptr},                       {-2, nullptr}};
    // Compared by address, because the function hands out a pointer to a shared encoding. Index -1
    // gives the same encoding as 2, while 3 and -2 give a null pointer.
    for (const auto& e : encodings) EXPECT_EQ(Viewer::ExportEncodingOfIndex(e.Index), e.Want) << e.Index;
    EXPECT_NE(&RegArchive::ExportEncoding(0), &RegArchive::ExportEncoding(2));

    EXPECT_EQ(Viewer::ExportProposedName("a/b:c"), "a_b_c");
    EXPECT_EQ(Viewer::ExportProposedName("Первый"), "Первый");
}

TEST(ExportChoices, RangeLosesTheSummerHourOnlyInSummer) {
    // The offset is shared by the whole process. It is saved here and put back on the last line,
    // which a failed EXPECT still reaches; an ASSERT in between could leave the value changed for
    // later tests.
    const int saved = rdt_dst_offset.load();
    rdt_dst_offset = 1;
    RegArchive::TExportCtx s;
    // Date-times count in days, so an hour is 1/24. With the offset at 1, midnight of 1 July
    // becomes 23:00 on 30 June, and both ends of the range move alike.
    const double hour = 1.0 / 24;
    Viewer::SetExportRange(s, Day(2024, 7, 1), Day(2024, 7, 2));
    EXPECT_NEAR(s.TBegin, Day(2024, 7, 1) - hour, 1e-9);
    EXPECT_NEAR(s.TEnd, Day(2024, 7, 2) - hour, 1e-9);
    Viewer::SetExportRange(s, Day(2024, 1, 1), Day(2024, 1, 2));
    EXPECT_DOUBLE_EQ(s.TBegin, Day(2024, 1, 1));
    EXPECT_DOUBLE_EQ(s.TEnd, Day(2024, 1, 2));
    rdt_dst_offset = 0;
    Viewer::SetExportRange(s, Day(2024, 7, 1), Day(2024, 7, 2));
    EXPECT_DOUBLE_EQ(s.TBegin, Day(2024, 7, 1));
    rdt_dst_offset = saved;
}

// --- the runner ---

struct TRunnerCase : ::testing::Test {
    TViewerArchive A;
    testsupport::TempDir Out;
    // Declared after the archive and the directory, so it is destroyed before them.
    TExportRunner Runner;
    int Finished = 0;

    TRunnerCase() {
        Runner.OnFinished = [this](TExportRunner&) { ++Finished; };
    }
    // Runs an export to its end. The settings go in by reference and stay the caller's, so a test
    // can look at them afterwards; the state is read after the wait, when the run is over.
    TExportState Run(RegArchive::TExportCtx& s, Viewer::TExportRoutine routine, bool staged) {
        EXPECT_TRUE(Runner.Start(std::move(routine), A.Module.Connection1, s, staged));
        Runner.WaitFinished();
        return Runner.State();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // The mask takes files of any extension, so a forgotten .tmp shows up as an extra name.
        for (const rtl::TSearchRec& r : rtl::FindFiles(Out.Path.string(), "*", 0)) names.push_back(r.Name);
        return names;
    }
};

TEST_F(TRunnerCase, WritesOnItsOwnConnectionAndEndsDone) {
    RegArchive::TExportEventLogCtx s;
    s.DeviceIds = {1};
    s.Encoding = Viewer::ExportEncodingOfIndex(2);
    s.FileName = Out.File("events.txt");
    Viewer::SetExportRange(s, Day(2024, 3, 10), Day(2024, 3, 12));
    A.Module.Connection1.Disconnect();  // the runner has a connection of its own
    std::string worker;
    // Wraps the real export to note what the runner hands it: the file name in the settings it
    // gets, and the connection.
    const auto routine = [&](Db::TConnection& c, const RegArchive::TExportCtx& ctx, RegArchive::TExportProgress& p,
                             const RegArchive::TExportCancel& cancel) {
        worker = ctx.FileName;
        EXPECT_NE(&c, &A.Module.Connection1);
        RegArchive::ExportArchiveEventLog(c, ctx, p, cancel);
    };
    EXPECT_EQ(Run(s, routine, true), TExportState::Done);
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(Runner.Progress(), 100);
    EXPECT_EQ(worker, Out.File("events.tmp")) << "a staged run writes the .tmp";
    EXPECT_EQ(s.FileName, Out.File("events.txt")) << "the settings keep the target";
    EXPECT_EQ(Files(), std::vector<std::string>{"events.txt"});
    // Three events of recorder 1 in the range, each a line after the header.
    const std::string text = ReadAll(Out.File("events.txt"));
    EXPECT_EQ(text,
              "\xEF\xBB\xBF"
              "№\tID\tрегистратор\tисточник\tавария\tптд\tтип\tдата\tвремя\tдата\tвремя\tзначние\r\n"
              "1\t1\tКотельная\tАВ1 (T1)\t1\t0\tВ\t10.03.2024\t00:00:00,0\t10.03.2024\t01:00:00,0\t12,5\r\n"
              // Number 2 went to recorder 2's event, which is not chosen.
              "3\t2\tКотельная\tДВ1\t0\t0\tОбрыв\t10.03.2024\t23:59:00,0\t\t\t1,000\r\n"
              "4\t3\tКотельная\t\t0\t0\tРегистратор\t11.03.2024\t00:00:00,0\t\t\t\r\n");
}

TEST_F(TRunnerCase, ErrorStateKeepsTheTargetAndRemovesTheTmp) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // run starts.
    std::ofstream(Out.File("old.txt")) << "before";
    // A .tmp of another name must survive: the runner may remove old.tmp, which belongs to its
    // target, and no other.
    std::ofstream(Out.File("other.tmp")) << "not ours";
    RegArchive::TExportCtx s;
    s.FileName = Out.File("old.txt");
    Viewer::SetExportRange(s, Day(2024, 3, 10), Day(2024, 3, 10));
    EXPECT_EQ(Run(s, RegArchive::ExportArchiveLabels, true), TExportState::Error);
    EXPECT_EQ(Runner.Error(), "Указан некорректный временной интервал");
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(ReadAll(Out.File("old.txt")), "before");

    // A routine that fails halfway through its file.
    const auto failing = [](Db::TConnection&, const RegArchive::TExportCtx& ctx, RegArchive::TExportProgress&,
                            const RegArchive::TExportCancel&) {
        // In a staged run this name is old.tmp, so the half-written text does not touch old.txt;
        // old.tmp then has to be gone after the error.
        std::ofstream(ctx.FileName) << "half";
        throw std::runtime_error("disk full");
    };
    EXPECT_EQ(Run(s, failing, true), TExportState::Error);
    EXPECT_EQ(Runner.Error(), "disk full");
    EXPECT_EQ(ReadAll(Out.File("old.txt")), "before");
    EXPECT_EQ(Files(), (std::vector<std::string>{"old.txt", "other.tmp"}));
}

TEST_F(TRunnerCase, CancelMidRunLeavesNoTargetAndNoTmp) {
    RegArchive::TExportCtx s;
    s.FileName = Out.File("cut.txt");
    std::atomic<bool> writing{false};
    // Writes the routine's own ".tmp" and waits for the cancel, as an
    // export does between rows.
    const auto routine = [&](Db::TConnection&, const RegArchive::TExportCtx& ctx, RegArchive::TExportProgress&,
                             const RegArchive::TExportCancel& cancel) {
        // The run is not staged, so ctx.FileName is cut.txt itself and the file made here is
        // cut.tmp; it has to be gone after the cancel all the same.
        std::ofstream(rtl::ChangeFileExt(ctx.FileName, ".tmp")) << "rows";
        writing = true;
        // At most 500 waits of 10 ms, about 5 s, so a lost cancel fails the test and does not hang
        // it.
        for (int i = 0; i < 500 && !cancel.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // Started directly, since Run waits for the end and the cancel has to come in the middle.
    ASSERT_TRUE(Runner.Start(routine, A.Module.Connection1, s, false));
    for (int i = 0; i < 500 && !writing.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without this the cancel could come before cut.tmp exists, and the empty directory below
    // would prove nothing.
    ASSERT_TRUE(writing.load());
    Runner.RequestCancel();
    Runner.WaitFinished();
    EXPECT_EQ(Runner.State(), TExportState::Cancelled);
    EXPECT_NE(Runner.Progress(), 100);
    EXPECT_TRUE(Files().empty());

    // The runner serves the next export after a cancel.
    RegArchive::TExportCtx next;
    next.FileName = Out.File("labels.txt");
    Viewer::SetExportRange(next, Day(2024, 3, 10), Day(2024, 3, 12));
    EXPECT_EQ(Run(next, RegArchive::ExportArchiveLabels, true), TExportState::Done);
    EXPECT_EQ(Files(), std::vector<std::string>{"labels.txt"});
}

}  // namespace

namespace {

// The fixture's three tags of 10 and 11 March through the runner, in each
// separator and encoding the save dialog offers.
TEST_F(TRunnerCase, TagsInEachSeparatorAndEncoding) {
    const std::string tab =
        "№\tдата\tвремя\tтип\tID\tрегистратор\tканал\tпользователь\tтекст\r\n"
        "1\t10.03.2024\t00:00:00,0\tИнфо\t1\tКотельная\tАВ1 (T1)\top\tпервая\r\n"
        "2\t10.03.2024\t12:00:00,0\t7\t5\tКотельная\t\t\t\r\n"
        "3\t11.03.2024\t00:00:00,0\tПредупреждение\t\t\t\t\t\r\n";
    // Works because no cell contains a tab or a semicolon of its own: the two texts differ in the
    // separator alone.
    std::string csv = tab;
    std::replace(csv.begin(), csv.end(), '\t', ';');
    const std::string utf8Mark = "\xEF\xBB\xBF";
    const struct {
        int Filter, Encoding;
        const char* Name;
        std::string Whole;   // the whole file, when given
        // The UTF-16 start contains zero bytes, so it is built with its length of 8; from the bare
        // literal the string would end at the first zero, after 5 bytes.
        std::string Start;   // else its first bytes
        // The text has 206 characters: 58 in the header line and 61, 42 and 45 in the rows, with
        // separators and CRLF counted. That makes 206 bytes in code page 1251 and 2 + 412 = 414 in
        // UTF-16.
        std::size_t Size;
    } cases[] = {
        {1, 2, "t.txt", utf8Mark + tab, {}, 0},
        {2, 2, "t.csv", utf8Mark + csv, {}, 0},
        {2, -1, "none.csv", utf8Mark + csv, {}, 0},
        // "№<TAB>дата" in code page 1251, no mark; one byte a character.
        {1, 0, "a.txt", {}, "\xB9\t\xE4\xE0\xF2\xE0", 206},
        // The mark, "№;д" in UTF-16 little-endian; two bytes a character.
        {2, 1, "w.csv", {}, std::string("\xFF\xFE\x16\x21;\0\x34\x04", 8), 2 + 2 * 206},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RegArchive::TExportCtx s;
        s.SetSeparatorKind(Viewer::ExportSeparatorKind(c.Filter));
        s.Encoding = Viewer::ExportEncodingOfIndex(c.Encoding);
        s.FileName = Out.File(c.Name);
        Viewer::SetExportRange(s, Day(2024, 3, 10), Day(2024, 3, 12));
        ASSERT_EQ(Run(s, RegArchive::ExportArchiveLabels, true), TExportState::Done);
        const std::string bytes = ReadAll(s.FileName);
        if (!c.Whole.empty()) {
            EXPECT_EQ(bytes, c.Whole);
        } else {
            EXPECT_EQ(bytes.substr(0, c.Start.size()), c.Start);
            EXPECT_EQ(bytes.size(), c.Size);
        }
    }
}

}  // namespace
