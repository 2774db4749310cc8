// The demo plant's archive read back by the library's own readers: tapes of
// an hour of seconds around the day's power cut, events that match the
// recorded signals, totaliser reports that total the recorded flow, and a
// whole download of it into an archive database.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "archivemodel/Regcfgimp.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"
#include "records/Regeventlog.h"
#include "records/Regtags.h"
#include "records/Regtape.h"
#include "support/EmulatorSession.h"
#include "support/ProgramProcess.h"
#include "sync/Syncdevice.h"
#include "SyncRun.h"
#include "tools/recorder-emulator/DemoPlant.h"

namespace {

using emulator::PlantOptions;

constexpr std::int64_t PlantHour = 3600;
// A code step of the widest input's coded range (its scale of 0 to 160 with
// 15 % of overload beyond either end), and a little more.
constexpr double CodeStep = 1.3 * 160.0 / 65532 + 1e-6;

std::int64_t SecondOf(rtl::TDateTime t) { return std::llround(t * 86400); }

PlantOptions TwoDays() {
    PlantOptions o;
    o.Days = 2;
    o.End = rtl::EncodeDateTime(2024, 5, 10, 15, 30, 0, 0);
    return o;
}

std::unique_ptr<TRegViewTape> ReadTape(const emulator::EmulatedTape& t) {
    auto tape = std::make_unique<TRegViewTape>();
    rtl::TMemoryStream s;
    s.WriteBuffer(t.Data.data(), static_cast<std::int32_t>(t.Data.size()));
    s.SetPosition(0);
    tape->LoadFromStream(s);
    return tape;
}

// Each tape once, decoded; the profile built once for the suite.
class PlantArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Profile = std::make_unique<emulator::RecorderProfile>(emulator::MakePlantProfile(TwoDays()));
        for (const auto& t : Profile->Archive.Tapes) Tapes.push_back(ReadTape(t));
    }
    static void TearDownTestSuite() {
        Tapes.clear();
        Profile.reset();
    }
    // The decoded sample of the second, and whether a tape holds it.
    static const TRegViewTape* TapeAt(std::int64_t second, std::uint32_t& tick) {
        for (const auto& t : Tapes) {
            const std::int64_t first = SecondOf(t->StartTime), last = SecondOf(t->StopTime);
            if (second >= first && second <= last) {
                tick = static_cast<std::uint32_t>((second - first) * 10);
                return t.get();
            }
        }
        return nullptr;
    }
    static inline std::unique_ptr<emulator::RecorderProfile> Profile;
    static inline std::vector<std::unique_ptr<TRegViewTape>> Tapes;
};

TEST_F(PlantArchive, TheSameSeedGivesTheSameBytesAndAnotherSeedOtherSignals) {
    const auto again = emulator::MakePlantProfile(TwoDays());
    ASSERT_EQ(again.Archive.Tapes.size(), Profile->Archive.Tapes.size());
    for (std::size_t i = 0; i < again.Archive.Tapes.size(); ++i)
        EXPECT_EQ(again.Archive.Tapes[i].Data, Profile->Archive.Tapes[i].Data) << i;
    EXPECT_EQ(again.Archive.EventRecords, Profile->Archive.EventRecords);
    EXPECT_EQ(again.Archive.ReportData, Profile->Archive.ReportData);

    PlantOptions other = TwoDays();
    other.Seed += 1;
    other.Days = 1;
    const auto changed = emulator::MakePlantProfile(other);
    EXPECT_NE(emulator::PlantAt(other.Seed, 1000).SupplyC, emulator::PlantAt(TwoDays().Seed, 1000).SupplyC);
    EXPECT_NE(changed.Archive.EventRecords, Profile->Archive.EventRecords);
}

// Hour tapes, one after another a second apart, split only where the
// power was off; the end is the last whole hour before the moment given.
TEST_F(PlantArchive, TapesAreHoursOfSecondsSplitByThePowerCut) {
    const std::int64_t end = SecondOf(rtl::EncodeDateTime(2024, 5, 10, 15, 0, 0, 0));
    const std::int64_t begin = end - 2 * 86400;
    std::int64_t expect = begin;
    unsigned cuts = 0;
    for (std::size_t i = 0; i < Tapes.size(); ++i) {
        SCOPED_TRACE(i);
        const TRegViewTape& t = *Tapes[i];
        const std::int64_t first = SecondOf(t.StartTime), last = SecondOf(t.StopTime);
        EXPECT_EQ(t.TapeId, Profile->Archive.Tapes[i].Id);
        EXPECT_EQ(t.SampleCount, (last - first) * 10);
        EXPECT_EQ(first / PlantHour, last / PlantHour) << "a tape within one clock hour";
        if (first != expect) {
            const auto [off, on] = emulator::PlantOutage(TwoDays().Seed, expect);
            EXPECT_EQ(expect, off);
            EXPECT_EQ(first, on + 1);
            ++cuts;
        }
        expect = last + 1;
    }
    EXPECT_EQ(expect, end);
    EXPECT_EQ(cuts, 2u) << "one cut a day";
    EXPECT_EQ(Tapes.size(), 48u + cuts);
}

TEST_F(PlantArchive, TheTapesHoldTheSignalsOfEachSecond) {
    const std::uint64_t seed = TwoDays().Seed;
    const TRegViewTape& t = *Tapes[5];
    const std::int64_t first = SecondOf(t.StartTime);
    ASSERT_EQ(t.AIData.size(), 4u);
    std::map<int, int> pump;
    for (std::uint32_t s = 0; s * 10 <= t.SampleCount; s += 7) {
        const auto v = emulator::PlantAt(seed, first + s);
        const double expected[] = {v.SupplyC, v.ReturnC, v.Pressure, v.Flow};
        for (std::size_t ch = 0; ch < 4; ++ch) EXPECT_NEAR(t.AIValue(ch, s * 10), expected[ch], CodeStep) << s;
        EXPECT_EQ(t.DIState(0, s * 10), v.Pump ? 1 : 0) << s;
        EXPECT_EQ(t.DIState(1, s * 10), v.Door ? 1 : 0) << s;
        ++pump[t.DIState(0, s * 10)];
    }
    // Signals that move: temperatures about their day's curve, the pressure at its set points.
    double low = 1e9, high = -1e9;
    for (const auto& tape : Tapes)
        for (std::uint32_t k = 0; k <= tape->SampleCount; k += 600) {
            low = std::min<double>(low, tape->AIValue(0, k));
            high = std::max<double>(high, tape->AIValue(0, k));
            const double p = tape->AIValue(2, k);
            EXPECT_TRUE(std::abs(p - 4.2) < 0.05 || std::abs(p - 5.0) < 0.05 || std::abs(p - 5.6) < 0.05 ||
                        std::abs(p - 6.1) < 0.05)
                << p;
        }
    EXPECT_LT(low, 66.0);
    EXPECT_GT(high, emulator::SupplyHighLimit);
}

// The inputs as a view shows them, from the configuration a tape carries:
// in the units the plant measures in, on a scale that holds every value
// recorded, so that no trend runs along the top of its picture.
TEST_F(PlantArchive, TheViewsInputsCarryThePlantsUnitsAndHoldItsValues) {
    RegArchive::TRegCfgImp importer(nullptr);
    importer.BuildGroups(Tapes.front()->Config);
    const RegArchive::TRegCfgImp::TChannelGroup* inputs = nullptr;
    for (const auto& g : importer.Groups)
        if (g->Kind == 0) inputs = g.get();
    ASSERT_NE(inputs, nullptr);
    const char* const units[] = {"°C", "°C", "кгс/см2", "м3/ч"};
    ASSERT_EQ(inputs->Channels.size(), std::size(units));
    for (std::size_t ch = 0; ch < std::size(units); ++ch) {
        const auto& r = inputs->Channels[ch];
        SCOPED_TRACE(r.Label);
        EXPECT_EQ(r.Units, units[ch]);
        double low = 1e9, high = -1e9;
        for (const auto& tape : Tapes)
            for (std::uint32_t k = 0; k <= tape->SampleCount; k += 600) {
                low = std::min<double>(low, tape->AIValue(ch, k));
                high = std::max<double>(high, tape->AIValue(ch, k));
            }
        EXPECT_LE(r.LowValue, low);
        EXPECT_GE(r.HighValue, high);
    }
}

// The tags as the library decodes the ring: the operators' shift handovers
// at 08:00 and 20:00 of the archive's days, each with who took the shift,
// so that the viewer's page "Метки" shows them on their day.
TEST_F(PlantArchive, TagsMarkTheShiftHandoversOfTheArchivesDays) {
    TRegTags tags;
    tags.ReadHeader(Profile->Archive.TagsHeader.data(), static_cast<int>(Profile->Archive.TagsHeader.size()));
    tags.DecodeItems(Profile->Archive.TagsData.data(), static_cast<int>(Profile->Archive.TagsData.size()));
    EXPECT_EQ(tags.FieldCount, 2u);
    const std::int64_t first = SecondOf(Tapes.front()->StartTime), last = SecondOf(Tapes.back()->StopTime);
    std::vector<std::int64_t> expected;
    for (std::int64_t s = first / 43200 * 43200 + 28800; s <= last; s += 43200)
        if (s >= first) expected.push_back(s);
    std::vector<std::int64_t> times;
    for (const auto& item : tags.Items) {
        SCOPED_TRACE(item.TimeText);
        times.push_back(SecondOf(item.DateTime));
        ASSERT_GE(item.Values.size(), 2u);
        EXPECT_FALSE(item.Values[0].empty());
        EXPECT_EQ(item.Values[1], "Смена принята");
    }
    EXPECT_EQ(times, expected);
}

// The events as the library decodes the ring, against the tapes' own samples.
TEST_F(PlantArchive, EventsAreTheLimitCrossingsAndPowerCutsOfTheTapes) {
    TRegEventLog log;
    log.SetHeaderFromDevice(Profile->Archive.EventHeader.data(), Profile->Archive.EventHeader.size());
    log.SetRecordsFromDevice(Profile->Archive.EventRecords.data(), Profile->Archive.EventRecords.size());
    ASSERT_FALSE(log.Items.empty());
    std::map<int, int> kinds;
    for (std::size_t i = 0; i < log.Items.size(); ++i) {
        const auto& e = log.Items[i];
        SCOPED_TRACE(e.EventId);
        if (i > 0) {
            EXPECT_GT(e.EventId, log.Items[i - 1].EventId) << "ids rise with time";
        }
        ++kinds[e.Type];
        const std::int64_t at = SecondOf(e.BeginDateTime);
        std::uint32_t tick = 0;
        const TRegViewTape* tape = TapeAt(at, tick);
        if (e.Type == 18) {  // off: the second no tape holds
            EXPECT_EQ(tape, nullptr);
            EXPECT_NE(TapeAt(at - 1, tick), nullptr);
            continue;
        }
        ASSERT_NE(tape, nullptr);
        EXPECT_EQ(tape->TapeId, e.Tape);
        if (e.Type == 19) {  // on: the first second of a tape
            EXPECT_EQ(tick, 0u);
            continue;
        }
        const bool high = e.Type == 3;
        const std::size_t ch = high ? 0 : 2;
        EXPECT_EQ(e.SrcType, 0);
        EXPECT_EQ(e.SrcChannel, ch);
        EXPECT_NEAR(e.Value, tape->AIValue(ch, tick), 0.01);
        const double limit = high ? emulator::SupplyHighLimit : emulator::PressureLowLimit;
        // The record keeps the value's upper 24 bits: a thousandth here.
        EXPECT_TRUE(high ? e.Value > limit - 0.002 : e.Value < limit + 0.002) << e.Value;
        EXPECT_EQ(tape->DOState(0, tick), 1) << "the alarm output is on";
        if (e.HasEnd()) {
            std::uint32_t endTick = 0;
            const TRegViewTape* back = TapeAt(SecondOf(e.EndDateTime), endTick);
            ASSERT_NE(back, nullptr);
            const double v = back->AIValue(ch, endTick);
            EXPECT_TRUE(high ? v < limit - emulator::LimitHysteresis : v > limit + emulator::LimitHysteresis) << v;
        }
    }
    EXPECT_EQ(kinds[18], 2);
    EXPECT_EQ(kinds[19], 2);
    EXPECT_GT(kinds[3], 0);
    EXPECT_GT(kinds[1], 0);
}

// The first totaliser totals the flow (m3/h) of every recorded second:
// the hours, the days and the month, read from the raw block's layout.
TEST_F(PlantArchive, ReportsTotalTheFlowTheTapesRecord) {
    const auto& raw = Profile->Archive.ReportData;
    struct Row {
        std::uint32_t Time, Count;
        double Value;
    };
    const auto row = [&](std::size_t index) {
        Row r{};
        const std::uint8_t* p = raw.data() + 4 + index * 196;
        std::memcpy(&r.Time, p, 4);
        std::memcpy(&r.Count, p + 4, 4);
        std::memcpy(&r.Value, p + 8, 8);
        return r;
    };
    std::map<std::int64_t, std::pair<std::uint32_t, double>> hours, days;
    for (const auto& t : Tapes) {
        const std::int64_t first = SecondOf(t->StartTime);
        for (std::uint32_t k = 0; k <= t->SampleCount; k += 10) {
            const std::int64_t s = first + k / 10;
            const double v = t->AIValue(3, k) / 3600.0;
            for (auto& cell : {&hours[s / PlantHour], &days[s / 86400]}) {
                ++cell->first;
                cell->second += v;
            }
        }
    }
    const auto packed = [](std::int64_t second) {
        int y, mo, d, h, mi, se, ms;
        rtl::DecodeDateTime(static_cast<double>(second) / 86400, y, mo, d, h, mi, se, ms);
        return std::uint32_t(y) << 20 | std::uint32_t(mo) << 16 | std::uint32_t(d) << 11 | std::uint32_t(h) << 6 | std::uint32_t(mi);
    };
    // 48 hours recorded: the 48 newest hourly rows, newest first, the rest empty.
    auto hour = hours.rbegin();
    for (std::size_t i = 1; i <= 72; ++i) {
        const Row r = row(i);
        if (i > 48) {
            EXPECT_EQ(r.Time, 0u) << i;
            continue;
        }
        ASSERT_NE(hour, hours.rend());
        EXPECT_EQ(r.Time, packed(hour->first * PlantHour)) << i;
        EXPECT_EQ(r.Count, hour->second.first) << i;
        EXPECT_NEAR(r.Value, hour->second.second, 0.01) << i;
        ++hour;
    }
    // Days: 8 to 10 May, partly recorded at both ends; the current row is the running day.
    ASSERT_EQ(days.size(), 3u);
    auto day = days.rbegin();
    for (std::size_t i = 73; i < 76; ++i, ++day) {
        const Row r = row(i);
        EXPECT_EQ(r.Time, packed(day->first * 86400)) << i;
        EXPECT_EQ(r.Count, day->second.first) << i;
        EXPECT_NEAR(r.Value, day->second.second, 0.05) << i;
    }
    EXPECT_EQ(row(76).Time, 0u);
    EXPECT_EQ(row(0).Count, days.rbegin()->second.first);
    // The month of May so far: every recorded second.
    const Row month = row(81);
    EXPECT_EQ(month.Time, packed(SecondOf(rtl::EncodeDate(2024, 5, 1))));
    std::uint32_t seconds = 0;
    for (const auto& [d, cell] : days) seconds += cell.first;
    EXPECT_EQ(month.Count, seconds);
    EXPECT_EQ(row(82).Time, 0u);
}

// The plant downloads whole through the real wire path: every tape, event
// and report row lands in the archive.
class PlantDownload : public synctest::ArchiveRunTest {
protected:
    // The plant's day up to 10 May 2024 15:00 in the fixture's archive.
    emulator::RecorderProfile Download() {
        PlantOptions o;
        o.End = rtl::EncodeDateTime(2024, 5, 10, 15, 30, 0, 0);
        auto profile = emulator::MakePlantProfile(o);
        testsupport::ArchiveSession rec(profile, testsupport::Link::Tcp, 3, "plant");
        auto& d = synctest::AddTcpRecorder(Run.List, rec.Emulator().TcpPort(), 3, 1000);
        d.EventLog = d.Report = true;
        d.Tags = false;
        Run.List.BuildHosts();
        Run.Sync->Start(Run.List);
        EXPECT_TRUE(Run.RunToEnd());
        return profile;
    }
};

TEST_F(PlantDownload, EveryTapeEventAndReportRowReachesTheArchive) {
    const auto profile = Download();
    ASSERT_FALSE(HasFailure());
    TRegEventLog log;
    log.SetHeaderFromDevice(profile.Archive.EventHeader.data(), profile.Archive.EventHeader.size());
    log.SetRecordsFromDevice(profile.Archive.EventRecords.data(), profile.Archive.EventRecords.size());
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM tape"), static_cast<std::int64_t>(profile.Archive.Tapes.size()));
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM eventlog"), static_cast<std::int64_t>(log.Items.size()));
    // 24 hours, the two days they touch and the month; the archive keeps no current row.
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM report"), 24 + 2 + 1);
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM report WHERE period = 1 AND counter = 3600"), 23);
}

// The view ./run demo adds with demo-archive: the inputs in their units, the
// discrete inputs, the event log, and the flow's totaliser, whose report
// rows the viewer's page "Сумматоры" then lists.
TEST_F(PlantDownload, TheDemosViewShowsTheInputsEventsAndTheFlowsTotals) {
    Download();
    ASSERT_FALSE(HasFailure());
    Conn.Disconnect();
    const std::string file = Dir.File("archive.vtq"), out = Dir.File("out.txt"), err = Dir.File("err.txt");
    const char* build = std::getenv("RS_BINARY_DIR");
    ASSERT_NE(build, nullptr) << "run by ctest, which names the build folder";
    const pid_t pid =
        testsupport::StartProgram(std::string(build) + "/tools/recorder-emulator/demo-archive", {"view", file}, out, err);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadFile(err);
    Conn.Connect();
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM history"), 1);
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM history_event"), 1);
    Db::TQuery q(&Conn);
    q.SetSQL("SELECT chinfo.ch_type, chinfo.ch_index, history_ch.units FROM history_ch "
             "JOIN chinfo ON chinfo.ID = history_ch.chinfo_id ORDER BY history_ch.vindex");
    q.Open();
    std::vector<std::string> shown;
    for (; !q.Eof(); q.Next())
        shown.push_back(std::to_string(q.Fields(0).AsLargeInt()) + "." + std::to_string(q.Fields(1).AsLargeInt()) +
                        " " + q.Fields(2).AsString());
    EXPECT_EQ(shown, (std::vector<std::string>{"0.0 °C", "0.1 °C", "0.2 кгс/см2", "0.3 м3/ч", "2.0 ", "2.1 ",
                                               "4.0 м3"}));
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM report JOIN history_ch ON "
                                     "history_ch.chinfo_id = report.chinfo_id"),
              24 + 2 + 1);
}

}  // namespace
