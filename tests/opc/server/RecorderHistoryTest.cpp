// The recorder's history reads over forged tapes and reports: which tape
// serves a time or a span, the tick found, the value, quality and stamp of
// each sample, the results at the limits, and reads beside a refresh.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "opc/server/DeviceBase.h"
#include "opc/server/RecorderHistory.h"
#include "support/ReportForge.h"
#include "support/SectionForge.h"
#include "tests/opc/server/MemoryTape.h"

using namespace opcserver;
using forge::Bytes;
using forge::SectionShape;

namespace {

constexpr FileTime Second = 10'000'000;
constexpr FileTime T0 = 133'500'000'000'000'000ull;
constexpr std::uint32_t Ticks = 60;

forge::SectionInput Input(unsigned periodCode)
{
    forge::SectionInput in;
    in.PeriodCode = periodCode;
    return in;
}

// AI 0 every tick, AI 1 every 10 ticks, AI 2 not recorded; discrete
// records every 5 ticks, DI 1 not recorded.
SectionShape TestShape()
{
    SectionShape s;
    s.Inputs = {Input(0), Input(2), Input(8)};
    s.DiscreteInputs = {{0b110, 0}, {0b101, 0}};
    s.DiscreteOutputs = 2;
    s.DiscretePeriodCode = 1;
    return s;
}

const forge::Stamp Start{1, 6, 2024};
const forge::Stamp Stop{1, 6, 2024, 1};

// The tape as the refresh leaves it: tape header read, times known, the
// section header not yet parsed. One-second ticks from `start`.
std::unique_ptr<HistorySection> Section(FileTime start, std::uint32_t ticks = Ticks,
                                        std::optional<std::size_t> servedBytes = std::nullopt)
{
    const Bytes tape = forge::SectionTape(TestShape(), ticks, Start, Stop);
    auto hs = std::make_unique<HistorySection>();
    ArchiveSection& s = hs->section;
    s.stream = std::make_shared<TTapeSectionStream>(
        static_cast<std::uint32_t>(tape.size()), 250,
        std::make_unique<opctest::MemoryTapeReader>(tape.data(), servedBytes.value_or(tape.size())));
    s.stream->Seek(5, 0);
    std::uint8_t count = 0;
    std::uint16_t size = 0;
    std::string header;
    s.stream->ReadBlock16(1, count, size, header);
    s.tapeHeader = TTapeHeader::FromBytes(reinterpret_cast<const std::uint8_t*>(header.data()));
    s.headerOffset = s.stream->Position();
    s.startTime = start;
    s.endTime = start + FileTime{ticks} * Second;
    s.duration = static_cast<std::int64_t>(s.endTime - s.startTime);
    s.timesValid = true;
    return hs;
}

// Where the samples of the forged tape begin.
std::size_t DataOffset()
{
    auto hs = Section(T0);
    EnsureHeaderParsed(hs->section);
    return hs->section.dataOffset;
}

// A tape whose data end a little after its tenth tick.
std::unique_ptr<HistorySection> CutSection()
{
    return Section(T0, Ticks, DataOffset() + 40);
}

struct Expected {
    std::uint32_t family;
    std::uint32_t channel;
    FileTime sectionStart;
    std::uint64_t tick;
};

// What the forge wrote for that channel and tick, as the client sees it.
void ExpectSample(const HistValue& v, const ArchiveSection& parsed, const Expected& e)
{
    EXPECT_EQ(v.stamp, e.sectionStart + e.tick * Second);
    EXPECT_EQ(v.quality, HdaQualityGood);
    if (e.family <= histfamily::AO) {
        const ChannelLayout& l = (e.family == histfamily::AI ? parsed.aiChannels : parsed.aoChannels)[e.channel];
        const std::uint16_t code = forge::PredictedCode(e.tick, e.channel);
        ASSERT_EQ(v.value.Type(), VarType::R4);
        EXPECT_FLOAT_EQ(v.value.AsFloat(),
                        l.rangeMin + static_cast<float>(code - 1) * (l.rangeMax - l.rangeMin) / 65532.0f);
    } else {
        ASSERT_EQ(v.value.Type(), VarType::Bool);
        EXPECT_EQ(v.value.AsBool(), forge::PredictedBit(e.tick, e.channel));
    }
}

class HistoryReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        history.archiveSections.push_back(Section(T0));
        // Overlaps the first tape's last 30 seconds.
        history.archiveSections.push_back(Section(T0 + 30 * Second));
    }
    const ArchiveSection& Parsed(std::size_t i)
    {
        ArchiveSection& s = history.archiveSections.at(i)->section;
        EnsureHeaderParsed(s);
        return s;
    }
    RecorderHistory history;
};

TEST_F(HistoryReads, AtTimeFindsTheTapeAndTheTick)
{
    ASSERT_EQ(Parsed(0).diRecorded.size(), 2u);
    ASSERT_NE(Parsed(0).diRecorded[0], 0);
    ASSERT_EQ(Parsed(0).diRecorded[1], 0);
    const FileTime tape2 = T0 + 30 * Second;
    struct Case {
        const char* what;
        std::uint32_t family, channel;
        FileTime time;
        std::optional<Expected> found;
    };
    const std::vector<Case> cases = {
        {"the first tick", 0, 0, T0, Expected{0, 0, T0, 0}},
        {"the last tick of the first tape", 0, 0, T0 + 60 * Second, Expected{0, 0, T0, 60}},
        {"between ticks: the earlier one", 0, 0, T0 + 5 * Second / 2, Expected{0, 0, T0, 2}},
        {"every 10 ticks: the earlier sample", 0, 1, T0 + 19 * Second, Expected{0, 1, T0, 10}},
        {"two tapes hold it: the first in the list", 0, 0, T0 + 40 * Second, Expected{0, 0, T0, 40}},
        {"only the second tape", 0, 0, T0 + 75 * Second, Expected{0, 0, tape2, 45}},
        {"the end of the second tape", 0, 0, T0 + 90 * Second, Expected{0, 0, tape2, 60}},
        {"before the archive", 0, 0, T0 - 1, std::nullopt},
        {"after the archive", 0, 0, T0 + 90 * Second + 1, std::nullopt},
        {"a channel not recorded", 0, 2, T0 + 10 * Second, std::nullopt},
        {"a channel beyond the tape", 0, 9, T0 + 10 * Second, std::nullopt},
        {"a discrete input", 2, 0, T0 + 7 * Second, Expected{2, 0, T0, 5}},
        {"a discrete input not recorded", 2, 1, T0 + 7 * Second, std::nullopt},
        {"a discrete output", 3, 1, T0 + 24 * Second, Expected{3, 1, T0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistItemValues values;
        const std::vector<FileTime> times = {T0 - 5 * Second, c.time};
        ASSERT_EQ(history.ReadAtTime(c.family, c.channel, times, values), S_OK);
        ASSERT_EQ(values.Size(), 2u);
        EXPECT_EQ(values.At(0).quality, HdaQualityNoData);
        EXPECT_EQ(values.At(0).stamp, times[0]);
        const HistValue& v = values.At(1);
        if (!c.found) {
            EXPECT_TRUE(v.value.Empty());
            EXPECT_EQ(v.quality, HdaQualityNoData);
            EXPECT_EQ(v.stamp, c.time);
            continue;
        }
        ExpectSample(v, Parsed(c.found->sectionStart == T0 ? 0 : 1), *c.found);
    }
}

TEST_F(HistoryReads, AtTimeRefusalsAndTapesWithoutData)
{
    HistItemValues values;
    EXPECT_EQ(history.ReadAtTime(0, 0, {}, values), E_INVALIDARG);
    EXPECT_EQ(values.Size(), 0u);
    const std::vector<FileTime> times = {T0, T0 + Second};
    EXPECT_EQ(history.ReadAtTime(7, 0, times, values), E_INVALIDARG);
    ASSERT_EQ(values.Size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(values.At(i).value.Empty());
        EXPECT_EQ(values.At(i).quality, HdaQualityNoData);
        EXPECT_EQ(values.At(i).stamp, times[i]);
    }
    // A first tape without a stream hides the second; one whose data ends
    // early loses only the times past its end.
    history.archiveSections[0]->section.stream.reset();
    EXPECT_EQ(history.ReadAtTime(0, 0, std::vector<FileTime>{T0 + 40 * Second}, values), S_OK);
    EXPECT_EQ(values.At(0).quality, HdaQualityNoData);
    history.archiveSections[0] = CutSection();
    const std::vector<FileTime> spread = {T0 + Second, T0 + 55 * Second};
    EXPECT_EQ(history.ReadAtTime(0, 0, spread, values), S_OK);
    EXPECT_EQ(values.At(0).quality, HdaQualityGood);
    EXPECT_EQ(values.At(1).quality, HdaQualityNoData);
}

struct Span {
    FileTime from;
    std::uint64_t firstTick, lastTick, step;
};

TEST_F(HistoryReads, RawSpansInTimeOrder)
{
    history.archiveSections.erase(history.archiveSections.begin() + 1);
    // A tape after a gap, then the first tape grown and appended anew.
    history.archiveSections.push_back(Section(T0 + 100 * Second, 20));
    history.archiveSections.erase(history.archiveSections.begin());
    history.archiveSections.push_back(Section(T0, 80));
    const FileTime later = T0 + 100 * Second;
    struct Case {
        const char* what;
        std::uint32_t channel;
        FileTime start, end;
        std::uint32_t maxValues;
        HRESULT status;
        std::vector<Span> spans;
    };
    const std::vector<Case> cases = {
        {"a span inside a tape", 0, T0 + 10 * Second, T0 + 20 * Second, 0, S_OK, {{T0, 10, 20, 1}}},
        {"swapped ends", 0, T0 + 20 * Second, T0 + 10 * Second, 0, S_OK, {{T0, 10, 20, 1}}},
        {"no end: to the end of the archive", 1, T0 + 75 * Second, 0, 0, S_OK, {{T0, 80, 80, 10}, {later, 0, 20, 10}}},
        {"over both tapes in time order", 1, 0, 0, 0, S_OK, {{T0, 0, 80, 10}, {later, 0, 20, 10}}},
        {"start equal to end", 0, T0 + 20 * Second, T0 + 20 * Second, 0, S_OK, {{T0, 20, 20, 1}}},
        {"a tape that ends at the start", 0, T0 + 80 * Second, T0 + 90 * Second, 0, OPC_S_NODATA, {}},
        {"a tape that begins at the end", 0, T0 + 90 * Second, T0 + 100 * Second, 0, OPC_S_NODATA, {}},
        {"a channel not recorded", 2, 0, 0, 0, OPC_S_NODATA, {}},
        {"one of several", 0, T0, T0 + 20 * Second, 1, OPC_S_MOREDATA, {{T0, 0, 0, 1}}},
        {"the maximum below what there is", 0, T0 + 10 * Second, T0 + 20 * Second, 10, OPC_S_MOREDATA,
         {{T0, 10, 19, 1}}},
        {"the maximum equal to what there is", 0, T0 + 10 * Second, T0 + 20 * Second, 11, S_OK, {{T0, 10, 20, 1}}},
        {"the maximum reached in the next tape", 1, T0 + 70 * Second, 0, 2, OPC_S_MOREDATA,
         {{T0, 70, 80, 10}}},
    };
    const ArchiveSection& grown = Parsed(1);
    for (const Case& c : cases)
        for (const bool bounds : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (bounds ? ", bounds" : ""));
            HistItemValues values;
            ASSERT_EQ(history.ReadRaw(0, c.channel, c.start, c.end, bounds, c.maxValues, values), c.status);
            std::size_t i = 0;
            for (const Span& s : c.spans)
                for (std::uint64_t k = s.firstTick; k <= s.lastTick; k += s.step, ++i) {
                    ASSERT_LT(i, values.Size());
                    ExpectSample(values.At(i), s.from == T0 ? grown : Parsed(0), {0, c.channel, s.from, k});
                }
            EXPECT_EQ(values.Size(), i);
        }
}

TEST_F(HistoryReads, RawReadContinuedRepeatsAndLosesNothing)
{
    HistItemValues whole;
    ASSERT_EQ(history.ReadRaw(0, 0, 0, 0, false, 0, whole), S_OK);
    // Tape 1 gives 61 values, tape 2 those after them.
    ASSERT_EQ(whole.Size(), 61u + 30u);
    std::vector<HistValue> pieced;
    FileTime from = 0;
    for (int round = 0; round < 20; ++round) {
        HistItemValues part;
        const HRESULT r = history.ReadRaw(0, 0, from, 0, false, 7, part);
        for (std::size_t i = 0; i < part.Size(); ++i)
            pieced.push_back(part.At(i));
        if (r != OPC_S_MOREDATA)
            break;
        from = part.At(part.Size() - 1).stamp + 1;
    }
    ASSERT_EQ(pieced.size(), whole.Size());
    for (std::size_t i = 0; i < pieced.size(); ++i) {
        EXPECT_EQ(pieced[i].stamp, whole.At(i).stamp);
        EXPECT_EQ(pieced[i].value.AsFloat(), whole.At(i).value.AsFloat());
        if (i > 0) {
            EXPECT_GT(whole.At(i).stamp, whole.At(i - 1).stamp);
        }
    }
}

TEST_F(HistoryReads, RawReadKeepsWhatABrokenTapeGave)
{
    // The first tape's data end after a few blocks: its early values come,
    // then the second tape's.
    history.archiveSections[0] = CutSection();
    HistItemValues values;
    ASSERT_EQ(history.ReadRaw(0, 0, 0, 0, false, 0, values), S_OK);
    ASSERT_GT(values.Size(), 61u - 30u);
    ASSERT_LT(values.Size(), 61u + 30u);
    EXPECT_EQ(values.At(0).stamp, T0);
    EXPECT_EQ(values.At(values.Size() - 1).stamp, T0 + 90 * Second);
    history.archiveSections.clear();
    EXPECT_EQ(history.ReadRaw(0, 0, 0, 0, false, 0, values), OPC_S_NODATA);
    EXPECT_EQ(history.ReadRaw(8, 0, 0, 0, false, 0, values), E_INVALIDARG);
}

TEST(HistorySamples, AnalogCodesAtTheLimits)
{
    ArchiveSection s;
    s.startTime = T0;
    const ChannelLayout layout{{}, 1, -20.0f, 80.0f};
    struct Case {
        std::uint16_t raw;
        std::uint32_t quality;
        float value;
    };
    const std::vector<Case> cases = {
        {0xFFFF, HdaQualitySensorFailure, NAN}, {0, HdaQualityLow, -21.0f},      {1, HdaQualityGood, -20.0f},
        {0xFFFD, HdaQualityGood, 80.0f},        {0xFFFE, HdaQualityHigh, 81.0f}, {32767, HdaQualityGood, 30.0f},
    };
    HistItemValues values;
    values.SetSize(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EmitAnalogSample(s, layout, c.raw, 0, 0, values);
        EXPECT_EQ(values.At(0).quality, c.quality);
        EXPECT_EQ(values.At(0).stamp, T0);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(values.At(0).value.AsFloat()));
        } else {
            EXPECT_NEAR(values.At(0).value.AsFloat(), c.value, 1e-4);
        }
    }
    const std::uint8_t mask[] = {0x00, 0x81};
    for (const auto& [bit, set] : std::vector<std::pair<std::uint32_t, bool>>{{8, true}, {15, true}, {9, false},
                                                                             {16, false}}) {
        EmitDiscreteSample(s, mask, bit, 0, 0, values);
        EXPECT_EQ(values.At(0).value.AsBool(), set) << bit;
    }
}

TEST(HistorySamples, TickTimesOfLongTapesAreExact)
{
    // Five days of 100-ms ticks; the product of tick and duration needs
    // more than 64 bits.
    ArchiveSection s;
    s.startTime = T0;
    s.tapeHeader.sampleCount = 5 * 24 * 36000;
    const std::uint64_t n = s.tapeHeader.sampleCount;
    for (const std::int64_t extra : {0, 7, -3}) {
        s.duration = static_cast<std::int64_t>(n) * 1'000'000 + extra;
        for (const std::uint64_t k : {std::uint64_t{1}, n / 2, n - 1, n}) {
            // k × (n × 10^6 + extra) / n, split so that nothing overflows.
            // The whole quotient is positive, so its tail rounds down.
            const std::int64_t tail = static_cast<std::int64_t>(k) * extra, nn = static_cast<std::int64_t>(n);
            const std::int64_t floored = tail / nn - (tail % nn < 0 ? 1 : 0);
            const std::int64_t expected = static_cast<std::int64_t>(k) * 1'000'000 + floored;
            EXPECT_EQ(TickTime(s, k), T0 + static_cast<FileTime>(expected)) << k << " " << extra;
        }
    }
    s.duration = static_cast<std::int64_t>(n) * 1'000'000;
    s.endTime = T0 + static_cast<FileTime>(s.duration);
    s.msPerTick = 100.0;
    EXPECT_EQ(TickAt(s, s.endTime), n);
    EXPECT_EQ(TickAt(s, T0 - 1), 0u);
}

TEST_F(HistoryReads, EightReadersBesideARefresh)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            for (int round = 0; round < 40 && !stop; ++round) {
                HistItemValues values;
                const HRESULT r = t % 2 ? history.ReadRaw(0, 0, 0, 0, false, 0, values)
                                        : history.ReadAtTime(0, 0, std::vector<FileTime>{T0 + 45 * Second}, values);
                if (r != S_OK && r != OPC_S_NODATA)
                    ++failures;
                for (std::size_t i = 1; t % 2 && i < values.Size(); ++i)
                    if (values.At(i).stamp <= values.At(i - 1).stamp)
                        ++failures;
            }
        });
    for (int pass = 0; pass < 30; ++pass) {
        auto fresh = Section(T0 + (pass % 2) * 30 * Second);
        ExclusiveHold hold(history.archiveLock);
        history.archiveSections.erase(history.archiveSections.begin());
        history.archiveSections.push_back(std::move(fresh));
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(history.archiveSections.size(), 2u);
}

// Three totalisers summed as they stand; hourly records at 10:00, 11:00
// (none for totaliser 1) and 12:00, five daily records.
class ReportReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::uint32_t version = RecorderVersion(2, 1, 140);
        const Bytes info = forge::ReportInfo(version, 3);
        report.SetHeader(version, info.data(), info.size());
        for (unsigned i = 0; i < 3; ++i) {
            const Bytes config = forge::TotaliserConfig(248, 2);
            report.SetTotaliserSettings(i, config.data(), config.size());
        }
        forge::ReportBlock block(16);
        block.Record(1, 0, forge::ReportTimeWord(2024, 3, 5, 10, 0), {{1, 1.5}, {1, 2.5}});
        block.Record(1, 1, forge::ReportTimeWord(2024, 3, 5, 11, 0), {{1, 3.5}, {0, 9.0}});
        block.Record(1, 2, forge::ReportTimeWord(2024, 3, 5, 12, 0), {{1, 5.5}, {1, 6.5}});
        for (unsigned d = 0; d < 5; ++d)
            block.Record(2, d, forge::ReportTimeWord(2024, 3, 1 + d, 0, 0), {{1, 10.0 + d}});
        report.SetReportData(block.B().data(), block.B().size());
        report.BuildReports();
        ASSERT_TRUE(report.ReportsBuilt());
        ASSERT_EQ(report.List(1).size(), 3u);
        ASSERT_EQ(report.List(2).size(), 5u);
    }
    FileTime Hour(std::size_t i) const { return report.List(1).at(i).utcTime; }
    RecorderHistory history;
    TTotaliserReports report;
};

TEST_F(ReportReads, BeforeTheFirstRefreshNothingIsFound)
{
    HistItemValues values;
    EXPECT_EQ(history.ReadRaw(histfamily::Hourly, 0, 0, 0, true, 0, values), OPC_S_NODATA);
    EXPECT_EQ(history.ReadAtTime(histfamily::Daily, 0, std::vector<FileTime>{Hour(0)}, values), S_OK);
    EXPECT_EQ(values.At(0).quality, HdaQualityNoData);
}

TEST_F(ReportReads, ExactTimesAndBounds)
{
    history.report = report;
    const FileTime h0 = Hour(0), h1 = Hour(1), h2 = Hour(2);
    {
        HistItemValues values;
        const std::vector<FileTime> times = {h0, h0 + Second, h1, h2};
        ASSERT_EQ(history.ReadAtTime(histfamily::Hourly, 1, times, values), S_OK);
        EXPECT_EQ(values.At(0).value.AsDouble(), 2.5);
        EXPECT_EQ(values.At(0).quality, HdaQualityGood);
        EXPECT_EQ(values.At(0).value.Type(), VarType::R8);
        EXPECT_EQ(values.At(1).quality, HdaQualityNoData); // one second off
        EXPECT_EQ(values.At(2).quality, HdaQualityNoData); // no samples that hour
        EXPECT_EQ(values.At(3).value.AsDouble(), 6.5);
        EXPECT_EQ(values.At(3).stamp, h2);
    }
    struct Case {
        const char* what;
        std::uint32_t family, channel;
        FileTime start, end;
        bool bounds;
        std::uint32_t maxValues;
        HRESULT status;
        std::vector<double> values;
    };
    const FileTime d0 = report.List(2).front().utcTime, d4 = report.List(2).back().utcTime;
    const std::vector<Case> cases = {
        {"bounds take both ends", histfamily::Hourly, 0, h0, h2, true, 0, S_OK, {1.5, 3.5, 5.5}},
        {"without bounds the ends stay out", histfamily::Hourly, 0, h0, h2, false, 0, S_OK, {3.5}},
        {"a record without samples is skipped", histfamily::Hourly, 1, h0, h2, true, 0, S_OK, {2.5, 6.5}},
        {"no end", histfamily::Hourly, 0, h1, 0, true, 0, S_OK, {3.5, 5.5}},
        {"start after end", histfamily::Hourly, 0, h2, h1, true, 0, S_OK, {3.5, 5.5}},
        {"a totaliser beyond the count", histfamily::Hourly, 3, 0, 0, true, 0, OPC_S_NODATA, {}},
        {"two of five daily values", histfamily::Daily, 0, d0, d4, true, 2, OPC_S_MOREDATA, {10.0, 11.0}},
        {"all five with the maximum at five", histfamily::Daily, 0, d0, d4, true, 5, S_OK,
         {10.0, 11.0, 12.0, 13.0, 14.0}},
        {"no monthly records", histfamily::Monthly, 0, 0, 0, true, 0, OPC_S_NODATA, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistItemValues values;
        ASSERT_EQ(history.ReadRaw(c.family, c.channel, c.start, c.end, c.bounds, c.maxValues, values), c.status);
        ASSERT_EQ(values.Size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(values.At(i).value.AsDouble(), c.values[i]);
            EXPECT_EQ(values.At(i).quality, HdaQualityGood);
            if (i > 0) {
                EXPECT_GT(values.At(i).stamp, values.At(i - 1).stamp);
            }
        }
    }
}

} // namespace
