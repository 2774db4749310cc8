// The recorder's history pass against the emulator: the tape list follows
// the recorder's directory and change counter, new tapes get their times
// from their headers, and the reads serve what the pass found.

#include <gtest/gtest.h>

#include "RecorderBench.h"
#include "support/ReportForge.h"
#include "support/SectionForge.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"

using namespace recorderbench;
using forge::Bytes;
using testsupport::Link;

namespace {

const forge::Stamp Start{1, 6, 2024, 10};
const forge::Stamp Stop{1, 6, 2024, 11};
constexpr FileTime Hour = 36'000'000'000ull;
using Requests = std::vector<std::pair<unsigned, unsigned>>;

forge::SectionShape TestShape()
{
    forge::SectionShape s;
    forge::SectionInput in;
    in.PeriodCode = 0;
    s.Inputs = {in};
    return s;
}

emulator::EmulatedTape Tape(std::uint32_t id, Bytes data)
{
    emulator::EmulatedTape t;
    t.Id = id;
    t.Data = std::move(data);
    return t;
}

// A tape of an hour: 60 one-minute ticks of one analog input.
emulator::EmulatedTape HourTape(std::uint32_t id, std::uint32_t ticks = 60)
{
    return Tape(id, forge::SectionTape(TestShape(), ticks, Start, Stop));
}

struct ArchiveRecorder {
    explicit ArchiveRecorder(const std::string& profile, std::vector<emulator::EmulatedTape> tapes)
        : bench(Link::Tcp), p(emulator::MakeRecorderProfile(profile))
    {
        emulator::RecorderLive& live = bench.Add(1, p);
        live.SetCounts(emulator::ProfileCounts(p));
        emulator::ArchiveContent content;
        content.Tapes = std::move(tapes);
        store = std::make_shared<emulator::ArchiveStore>(std::move(content), emulator::MaxNetworkPdu);
        emulator::InstallArchive(bench.emu.GetDevice(), store);
        SetCounter(1);
        bench.Start();
        bench.Prepare();
        // The report pass comes once an hour; these tests keep it done.
        Device().utcNow = [] { return 1000 * Hour + 5; };
        Device().history.reportHour = static_cast<std::uint8_t>(1000 % 24);
    }
    void SetCounter(std::uint32_t value)
    {
        bench.emu.GetDevice().SetInputRegister(58, static_cast<std::uint16_t>(value));
        bench.emu.GetDevice().SetInputRegister(59, static_cast<std::uint16_t>(value >> 16));
    }
    void SetTapes(std::vector<emulator::EmulatedTape> tapes, std::uint32_t counter)
    {
        auto content = store->Content();
        content.Tapes = std::move(tapes);
        store->SetContent(std::move(content));
        SetCounter(counter);
    }
    CDeviceRegistrator& Device() { return bench.Device(); }
    // Tape id and size of each section, in list order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Listed()
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& hs : Device().history.archiveSections)
            out.emplace_back(hs->section.tapeId, hs->section.tapeSize);
        return out;
    }
    RecorderBench bench;
    emulator::RecorderProfile p;
    std::shared_ptr<emulator::ArchiveStore> store;
};

std::uint32_t Size(const emulator::EmulatedTape& t) { return static_cast<std::uint32_t>(t.Data.size()); }

TEST(RecorderHistoryRefresh, TapeListFollowsTheDirectory)
{
    const auto t1 = HourTape(11), t2 = HourTape(12), t3 = HourTape(13);
    ArchiveRecorder r("2.1.160", {t1, t2, t3});
    CDeviceRegistrator& d = r.Device();
    d.RefreshHistory();
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    ASSERT_EQ(r.Listed(), (Pairs{{11, Size(t1)}, {12, Size(t2)}, {13, Size(t3)}}));
    for (const auto& hs : d.history.archiveSections) {
        EXPECT_TRUE(hs->section.timesValid);
        EXPECT_EQ(hs->section.duration, static_cast<std::int64_t>(Hour));
        EXPECT_EQ(hs->section.endTime - hs->section.startTime, Hour);
        EXPECT_FALSE(hs->section.headerParsed);
    }
    EXPECT_EQ(d.history.archiveChangeCount, 1u);

    // Unchanged counter: one two-register read and nothing else.
    r.bench.emu.GetDevice().ClearLog();
    d.RefreshHistory();
    EXPECT_EQ(r.bench.RequestCount(1), 1u);
    EXPECT_EQ(r.bench.Requests(1, 4), (Requests{{58, 2}}));

    // The first tape grows; the last two go in one pass.
    auto grown = t1;
    forge::Append(grown.Data, Bytes(40, 0x11));
    r.SetTapes({t2, grown}, 2);
    d.RefreshHistory();
    EXPECT_EQ(r.Listed(), (Pairs{{12, Size(t2)}, {11, Size(grown)}}));
    r.SetTapes({grown}, 3);
    d.RefreshHistory();
    EXPECT_EQ(r.Listed(), (Pairs{{11, Size(grown)}}));
    EXPECT_EQ(d.history.archiveChangeCount, 3u);

    // What the pass found is what the reads serve.
    HistItemValues values;
    const FileTime start = d.history.archiveSections[0]->section.startTime;
    ASSERT_EQ(d.history.ReadRaw(0, 0, start, start + Hour, false, 0, values), S_OK);
    ASSERT_EQ(values.Size(), 61u);
    EXPECT_EQ(values.At(60).stamp, start + Hour);
    EXPECT_EQ(values.At(0).quality, HdaQualityGood);
}

TEST(RecorderHistoryRefresh, HeadersWithoutUsableTimes)
{
    const auto header = [](std::uint32_t version, std::uint32_t count, const forge::Stamp& stop) {
        Bytes tape = forge::TapeHeaderV2(version, 0, 1, 1, count, Start, stop);
        forge::Append(tape, forge::SectionHeaderBlocks(TestShape()));
        return tape;
    };
    const std::uint32_t v = forge::Ver(2, 1, 159);
    struct Row {
        const char* what;
        Bytes tape;
        bool listed;
        bool timesValid;
    };
    const std::vector<Row> rows = {
        {"a good header", header(v, 60, Stop), true, true},
        {"sample count 0", header(v, 0, Stop), true, false},
        {"sample count 0xFFFFFFFF", header(v, 0xFFFFFFFF, Stop), true, false},
        {"version 2.2.0.0", header(forge::Ver(2, 2, 0), 60, Stop), true, false},
        {"start equal to end", header(v, 60, Start), true, false},
        {"no tape magic", Bytes(64, 0x52), false, false},
    };
    std::vector<emulator::EmulatedTape> tapes;
    for (std::size_t i = 0; i < rows.size(); ++i)
        tapes.push_back(Tape(static_cast<std::uint32_t>(100 + i), rows[i].tape));
    ArchiveRecorder r("2.1.160", tapes);
    r.Device().RefreshHistory();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const auto& list = r.Device().history.archiveSections;
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& hs) { return hs->section.tapeId == 100 + i; });
        ASSERT_EQ(it != list.end(), rows[i].listed);
        if (it != list.end()) {
            EXPECT_EQ((*it)->section.timesValid, rows[i].timesValid);
        }
    }
}

TEST(RecorderHistoryRefresh, OldFirmwareAndAPausedNetworkLeaveTheListAlone)
{
    {
        ArchiveRecorder r("2.0", {HourTape(1)});
        r.bench.emu.GetDevice().ClearLog();
        r.Device().RefreshHistory();
        EXPECT_EQ(r.bench.RequestCount(1), 0u);
        EXPECT_TRUE(r.Device().history.archiveSections.empty());
    }
    ArchiveRecorder r("2.1.160", {HourTape(1)});
    r.bench.plant.Net("Line").Pause();
    r.bench.emu.GetDevice().ClearLog();
    r.Device().RefreshHistory();
    EXPECT_TRUE(r.Device().history.archiveSections.empty());
    EXPECT_EQ(r.Device().history.archiveChangeCount, 0xFFFFFFFFu);
}

} // namespace

namespace {

// Report-pass requests of the archive function: information, data.
std::size_t ArchiveRequests(RecorderBench& bench, std::uint8_t sub)
{
    std::size_t n = 0;
    for (const auto& r : bench.emu.GetDevice().Requests())
        n += r.Pdu.size() > 1 && r.Pdu[0] == emulator::ArchiveFunction && r.Pdu[1] == sub;
    return n;
}

TEST(RecorderReportPass, OncePerHourAndOnlyWhereReportsAre)
{
    ArchiveRecorder r("2.1.160", {});
    auto content = r.store->Content();
    content.ReportHeader = forge::ReportInfo(r.p.Firmware, 0);
    r.store->SetContent(content);
    CDeviceRegistrator& d = r.Device();
    d.history.reportHour = 255;
    r.bench.emu.GetDevice().ClearLog();
    d.RefreshHistory();
    // No totalisers: the information alone, and the hour is done.
    EXPECT_EQ(ArchiveRequests(r.bench, 16), 1u);
    EXPECT_EQ(ArchiveRequests(r.bench, 17), 0u);
    EXPECT_EQ(d.history.reportHour, 1000 % 24);
    // Within the same hour the pass reads nothing more.
    r.bench.emu.GetDevice().ClearLog();
    d.RefreshHistory();
    EXPECT_EQ(ArchiveRequests(r.bench, 16), 0u);
    // The next hour: the information is read again.
    d.utcNow = [] { return 1001 * Hour + 5; };
    d.RefreshHistory();
    EXPECT_EQ(ArchiveRequests(r.bench, 16), 1u);
    EXPECT_EQ(d.history.reportHour, 1001 % 24);
}

} // namespace
