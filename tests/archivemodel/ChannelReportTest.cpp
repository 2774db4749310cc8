#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "TrendArchive.h"
#include "archive/Lzoblob.h"
#include "archivemodel/Channelreport.h"
#include "archivemodel/Regarchive.h"
#include "base/Mbtimestamp.h"
#include "platform/DateTime.h"

namespace {

using namespace archivemodeltest;
using RegArchive::TRegReport;
using RegArchive::TRegReportChannel;

const double B = rtl::EncodeDateTime(2024, 5, 6, 10, 0, 0, 0);
double Min(double m) { return B + m / 1440.0; }

TEST(ReportPeriods, CutFromTheExactSpan) {
    struct Case {
        const char* Name;
        double End;
        std::int32_t Step;
        std::vector<std::pair<std::int64_t, std::int64_t>> Periods;  // ms from B
    };
    const std::vector<Case> cases = {
        {"2 h 30 min by 60", Min(150), 60, {{0, 3600000}, {3600000, 7200000}, {7200000, 9000000}}},
        {"45 min by 60", Min(45), 60, {{0, 2700000}}},
        {"2 h by 60", Min(120), 60, {{0, 3600000}, {3600000, 7200000}}},
        {"step 0", Min(150), 0, {{0, 9000000}}},
        {"90 min 20 s by 30", Min(90) + 20 / 86400.0, 30,
         {{0, 1800000}, {1800000, 3600000}, {3600000, 5400000}, {5400000, 5420000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegReport r;
        r.Channels.emplace_back(1);
        r.Channels.emplace_back(2);
        r.Channels[0].Periods.resize(7);  // stale periods go
        r.Channels[0].Periods[0].Count = 5;
        r.SetPeriods(B, c.End, c.Step);
        EXPECT_EQ(r.PeriodCount, static_cast<std::int32_t>(c.Periods.size()));
        EXPECT_DOUBLE_EQ(r.Begin, B);
        EXPECT_DOUBLE_EQ(r.End, c.End);
        for (const TRegReportChannel& ch : r.Channels) {
            ASSERT_EQ(ch.Periods.size(), c.Periods.size());
            for (std::size_t i = 0; i < c.Periods.size(); ++i) {
                EXPECT_EQ(rtl::MilliSecondsBetween(ch.Periods[i].Begin, B), c.Periods[i].first) << i;
                EXPECT_EQ(rtl::MilliSecondsBetween(ch.Periods[i].End, B), c.Periods[i].second) << i;
                EXPECT_EQ(ch.Periods[i].Count, 0);
            }
            EXPECT_DOUBLE_EQ(ch.Periods.back().End, c.End);
        }
    }
}

// Exactly the sum of the doubles, in fixed point of 2^-70 (every value
// here is a multiple of it and the sum stays below 2^56).
struct TExactSum {
    __int128 Units = 0;
    void Add(double v) { Units += static_cast<__int128>(std::ldexp(v, 70)); }
    double Value() const { return std::ldexp(static_cast<double>(Units), -70); }
};

// Two recorders (serials 4660 and 4661) written by the archive writer, one
// tape of 1200 ticks of 100 ms from 10:00 each, recorder 1 a second tape of
// 600 ticks from 10:05. Analog rows read code - 1 as their value. View 1:
// АВ1 and АВ2 of recorder 1, АВ1 of recorder 2 and a discrete input; view
// 2 only the discrete input.
class ChannelReport : public ::testing::Test {
protected:
    void SetUp() override {
        Path = Dir.File("r.vtq");
        {
            TTrendArchiveWriter w(Path, TrendConfig(2, 0, 1, 0));
            Dev1 = w.AddRecorder(4660);
            Dev2 = w.AddRecorder(4661);
            ASSERT_TRUE(w.AddTape(Dev1, 1, B, 1200));
            ASSERT_TRUE(w.AddTape(Dev1, 2, Min(5), 600));
            ASSERT_TRUE(w.AddTape(Dev2, 1, B, 1200));
        }
        Exec("UPDATE chinfo SET s_type=0, s_index=ch_index WHERE ch_type=0;"
             "UPDATE data SET vmin=0, vmax=65532, vfmt=0 WHERE ch_type=0;"
             "INSERT INTO history (id, name, trenddirection) VALUES (1, 'v', 0), (2, 'dn', 0);");
        A11 = ViewChannel(1, Dev1, 0, 0);
        A12 = ViewChannel(1, Dev1, 0, 1);
        A21 = ViewChannel(1, Dev2, 0, 0);
        D11 = ViewChannel(1, Dev1, 2, 0);
        ViewChannel(2, Dev1, 2, 0);
        // Recorder 1's АВ1, tape 1: ticks 0-299 the ramp 0-299, 300-399
        // breaks, 400-499 overloads of both kinds, 500-599 the value 7,
        // then breaks to the end. Tape 2: the value 5.
        std::vector<std::uint16_t> codes(1201, RegArchive::CodeBreak);
        for (int t = 0; t < 300; ++t) codes[t] = static_cast<std::uint16_t>(t + 1);
        for (int t = 400; t < 500; ++t) codes[t] = t % 2 ? RegArchive::CodePosOverload : RegArchive::CodeNegOverload;
        for (int t = 500; t < 600; ++t) codes[t] = 8;
        SetBlob(Dev1, 1, 0, codes);
        SetBlob(Dev1, 2, 0, std::vector<std::uint16_t>(601, 6));
        // Recorder 2's АВ1: a sample every 4 ticks, the ramp 0-300.
        std::vector<std::uint16_t> ramp(301);
        for (int i = 0; i <= 300; ++i) ramp[i] = static_cast<std::uint16_t>(i + 1);
        SetBlob(Dev2, 1, 0, ramp, 4);
        // Recorder 1's АВ2, tape 1: a damaged blob.
        Exec("UPDATE data SET tdata=x'ffff0000' || substr(tdata, 5) WHERE " + Row(Dev1, 1, 1));
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Path);
        Conn.Connect();
    }
    void Exec(const std::string& sql) { ExecOn(Path, sql); }
    std::string Row(std::int64_t dev, std::uint32_t tape, int chIndex) const { return AnalogRowOf(dev, tape, chIndex); }
    void SetBlob(std::int64_t dev, std::uint32_t tape, int chIndex, const std::vector<std::uint16_t>& codes,
                 int mcnt = 1) {
        ReplaceSamples(Path, Row(dev, tape, chIndex), codes, mcnt);
    }
    std::int64_t ViewChannel(int view, std::int64_t dev, int type, int index) {
        return AddViewChannel(Path, view, dev, type, index, "V", 9);
    }
    TRegReport Report(std::vector<std::int64_t> chinfo, double end, std::int32_t step, int view = 1) {
        TRegReport r;
        for (std::int64_t id : chinfo) r.Channels.emplace_back(id);
        r.SetPeriods(B, end, step);
        r.Load(Conn, B, end, view);
        return r;
    }

    testsupport::TempDir Dir;
    std::string Path;
    Db::TConnection Conn;
    std::int64_t Dev1 = 0, Dev2 = 0, A11 = 0, A12 = 0, A21 = 0, D11 = 0;
};

TEST_F(ChannelReport, ValuesBreaksAndOverloadsPerPeriod) {
    const TRegReport r = Report({A11}, Min(10), 1);
    ASSERT_EQ(r.PeriodCount, 10);
    const auto& p = r.Channels[0].Periods;
    // Minute 1: the ramp, breaks, overloads and the value 7.
    EXPECT_EQ(p[0].Count, 400);
    EXPECT_DOUBLE_EQ(p[0].Sum, 299 * 300 / 2 + 7 * 100);
    EXPECT_DOUBLE_EQ(p[0].Min, 0);
    EXPECT_DOUBLE_EQ(p[0].Max, 299);
    EXPECT_EQ(p[0].BreakCount, 100);
    EXPECT_EQ(p[0].OverloadCount, 100);
    EXPECT_DOUBLE_EQ(p[0].ValueTime, 400 * 100.0);
    EXPECT_DOUBLE_EQ(p[0].BreakTime, 100 * 100.0);
    EXPECT_DOUBLE_EQ(p[0].OverloadTime, 100 * 100.0);
    // Minute 2: breaks only; its closing sample lies on the tape's stop.
    EXPECT_EQ(p[1].Count, 0);
    EXPECT_EQ(p[1].OverloadCount, 0);
    EXPECT_EQ(p[1].BreakCount, 600);
    EXPECT_DOUBLE_EQ(p[1].BreakTime, 600 * 100.0);
    // The gap, then the second tape.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(p[i].Count + p[i].BreakCount + p[i].OverloadCount, 0) << i;
    EXPECT_EQ(p[5].Count, 600);
    EXPECT_DOUBLE_EQ(p[5].Sum, 5 * 600);
    EXPECT_EQ(p[6].Count, 0);

    const TRegReportChannel& ch = r.Channels[0];
    EXPECT_EQ(ch.ChType, 0);
    EXPECT_EQ(ch.ShortName, "АВ1");
    EXPECT_EQ(ch.Key, "АВ1");
    EXPECT_EQ(ch.Prec, 6);  // stored 9
    EXPECT_EQ(ch.Units, "V");
    EXPECT_EQ(ch.Description, "описание");
    EXPECT_EQ(ch.ZeroText, "0,000000");
    EXPECT_EQ(r.Serials, (std::vector<std::string>{"4660", "4661"}));
    EXPECT_EQ(r.Models.size(), 2u);
}

TEST_F(ChannelReport, RangesClipThePiecesAndSamplesCountPerTick) {
    // Half a minute into the tape to half a minute before its stop.
    TRegReport r;
    r.Channels.emplace_back(A11);
    r.Channels.emplace_back(A21);
    r.Channels.emplace_back(A12);
    r.SetPeriods(Min(0.5), Min(1.5), 0);
    r.Load(Conn, Min(0.5), Min(1.5), 1);
    const auto& a = r.Channels[0].Periods[0];
    EXPECT_EQ(a.Count, 100);  // ticks 300-899: breaks, overloads, the 7s, breaks
    EXPECT_EQ(a.OverloadCount, 100);
    EXPECT_EQ(a.BreakCount, 400);
    EXPECT_DOUBLE_EQ(a.Sum, 7 * 100);
    // Mcnt 4: ticks 300-899 read samples 75-224, each four times.
    const auto& b = r.Channels[1].Periods[0];
    EXPECT_EQ(b.Count, 600);
    EXPECT_DOUBLE_EQ(b.Sum, 4.0 * (224 * 225 / 2 - 74 * 75 / 2));
    EXPECT_DOUBLE_EQ(b.ValueTime, 600 * 100.0);
    EXPECT_DOUBLE_EQ(b.Min, 75);
    EXPECT_DOUBLE_EQ(b.Max, 224);
    // The damaged blob: texts, no statistics.
    const TRegReportChannel& c = r.Channels[2];
    EXPECT_EQ(c.ShortName, "АВ2");
    EXPECT_EQ(c.Periods[0].Count + c.Periods[0].BreakCount + c.Periods[0].OverloadCount, 0);
}

TEST_F(ChannelReport, TheSameChannelOfTwoRecordersGetsTwoKeys) {
    const TRegReport r = Report({A11, A21}, Min(2), 0);
    ASSERT_EQ(r.Channels.size(), 2u);
    EXPECT_EQ(r.Channels[0].ShortName, r.Channels[1].ShortName);
    EXPECT_EQ(r.Channels[0].Key, "АВ1");
    EXPECT_EQ(r.Channels[1].Key, "АВ1-4661");
    EXPECT_EQ(r.Channels[1].DevSerial, 4661);
    ASSERT_EQ(r.FindChannel("АВ1"), &r.Channels[0]);
    ASSERT_EQ(r.FindChannel("АВ1-4661"), &r.Channels[1]);
    EXPECT_EQ(r.FindChannel("АВ3"), nullptr);
    EXPECT_NE(r.FindChannel("АВ1")->Periods[0].Sum, r.FindChannel("АВ1-4661")->Periods[0].Sum);
}

TEST_F(ChannelReport, ViewsAndChannelsWithoutAnalogRowsGatherNothing) {
    // Only the discrete input: no recorder, untouched channels.
    TRegReport dn = Report({D11}, Min(10), 0, 2);
    EXPECT_TRUE(dn.Models.empty());
    EXPECT_TRUE(dn.Serials.empty());
    EXPECT_TRUE(dn.DeviceNames.empty());
    EXPECT_EQ(dn.Channels[0].ChType, 8);
    EXPECT_EQ(dn.Channels[0].Periods[0].Count, 0);

    // A discrete channel added to an analog view, and analog rows of a
    // channel not added: nothing of theirs arrives.
    TRegReport r = Report({D11, A21}, Min(2), 0);
    EXPECT_EQ(r.Channels[0].ChType, 8);
    EXPECT_EQ(r.Channels[0].Periods[0].Count, 0);
    EXPECT_EQ(r.Channels[1].Periods[0].Count, 1200);

    // A closed connection or a reversed range leave everything as it was.
    const std::vector<std::string> serials = r.Serials;
    EXPECT_THROW(r.Load(Conn, Min(2), B, 1), RegArchive::ERegArchive);
    EXPECT_EQ(r.Serials, serials);
    EXPECT_EQ(r.Channels[1].Periods[0].Count, 1200);
    Conn.Disconnect();
    r.SetPeriods(B, Min(2), 0);
    r.Load(Conn, B, Min(2), 1);
    EXPECT_EQ(r.Channels[1].Periods[0].Count, 0);
    EXPECT_EQ(r.Serials, serials);
}

TEST_F(ChannelReport, SumsOverTenMillionTicksStayExact) {
    // Recorder 2's tape becomes 10^7 ticks with a sample every 10 ticks.
    constexpr std::uint32_t Ticks = 10000000, Mcnt = 10;
    std::mt19937 gen(118);
    std::uniform_int_distribution<int> code(1, 0xFFFD);
    std::vector<std::uint16_t> codes(Ticks / Mcnt + 1);
    for (auto& c : codes) c = static_cast<std::uint16_t>(code(gen));
    SetBlob(Dev2, 1, 0, codes, Mcnt);
    const double end = B + Ticks * 0.1 / 86400.0;
    Exec("UPDATE data SET vmax=100 WHERE " + Row(Dev2, 1, 0) + ";"
         "UPDATE tape SET gmc=" + std::to_string(Ticks) + ", tstop=" +
         std::to_string(RegArchive::ArchiveTime(MbTimeStampFromDateTime(end)).ColumnValue()) +
         " WHERE device_id=" + std::to_string(Dev2));
    const TRegReport r = Report({A21}, end, 0);
    const auto& p = r.Channels[0].Periods[0];
    ASSERT_EQ(p.Count, Ticks);

    RegArchive::TRegAnChannelData values;
    values.VMin = 0;
    values.VMax = 100;
    values.TStart = values.TStop = RegArchive::ArchiveTime(MbTimeStampFromDateTime(B));
    values.Prepare();
    TExactSum exact;
    double plain = 0;
    for (std::uint32_t t = 0; t < Ticks; ++t) {
        const double v = values.CodeValue(codes[t / Mcnt]);
        exact.Add(v);
        plain += v;
    }
    const double ulp = std::nextafter(exact.Value(), INFINITY) - exact.Value();
    EXPECT_LE(std::fabs(p.Sum - exact.Value()), 2 * ulp);
    EXPECT_GT(std::fabs(plain - exact.Value()), 2 * ulp);  // where a plain sum drifts
    EXPECT_DOUBLE_EQ(p.ValueTime, Ticks * 100.0);
}

}  // namespace
