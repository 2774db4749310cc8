// Event log and totaliser report download against an emulated recorder:
// version gates, the record area in pieces, the change-marker restart of
// old logs and the report data sizes of each firmware band.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "model/Registratorinfo.h"
#include "operations/ArchiveFixture.h"
#include "operations/Regconfigop.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

using namespace testsupport;

namespace {

std::vector<std::uint32_t> Offsets(const std::vector<Bytes>& requests) {
    std::vector<std::uint32_t> out;
    for (const auto& r : requests)
        out.push_back(std::uint32_t{r[2]} | std::uint32_t{r[3]} << 8 | std::uint32_t{r[4]} << 16 |
                      std::uint32_t{r[5]} << 24);
    return out;
}

std::vector<std::uint32_t> Steps(std::uint32_t step, std::uint32_t count) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(i * step);
    return out;
}

// A profile whose archive is laid out for another firmware of the same line.
emulator::RecorderProfile WithArchiveOf(const char* name, std::uint32_t firmware, unsigned totalisers) {
    auto p = emulator::MakeRecorderProfile(name);
    p.Archive = emulator::MakeArchiveContent(firmware, 0, 100, totalisers);
    return p;
}

void MarkLoaded(TRegInfo& info, std::uint32_t firmware) {
    info.Empty = false;
    info.FirmwareVersion = firmware;
}

}  // namespace

TEST(EventLogDownload, CapacityHundredMovesInTwelvePieces) {
    const auto profile = emulator::MakeRecorderProfile("2.1.100");
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    TRegEventLog log;
    std::vector<std::int32_t> positions;
    ASSERT_TRUE(c.Op.ReadEventLog(rec.Transport(), Unit,
                                  [&](std::int32_t p, std::int32_t, bool&) { positions.push_back(p); }, log,
                                  nullptr));
    EXPECT_EQ(log.BufferSize, 3000u);
    EXPECT_EQ(Offsets(ArchiveRequests(rec, 33)), Steps(250, 12));
    EXPECT_EQ(positions.size(), 13u);
    // Without device information the version read comes first.
    ASSERT_FALSE(rec.Pdus().empty());
    EXPECT_EQ(rec.Pdus().front(), (Bytes{100, 1}));
    EXPECT_TRUE(c.Waits.empty());
}

// More records than a native file holds: the recorder's ring is downloaded
// whole all the same.
TEST(EventLogDownload, RingLargerThanAFileIsTaken) {
    auto large = emulator::MakeRecorderProfile("2.1.100");
    large.Archive = emulator::MakeArchiveContent(V(2, 1, 100), 0, 2185, 0);
    ArchiveRecorder rec(large);
    Conversation c(large.Firmware);
    TRegEventLog log;
    ASSERT_TRUE(c.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, nullptr));
    EXPECT_EQ(log.Capacity, 2185u);
    EXPECT_EQ(log.BufferSize, 2185u * 30);
    EXPECT_EQ(Offsets(ArchiveRequests(rec, 33)).size(), 263u);  // 250 bytes a piece
}

TEST(EventLogDownload, GatesBeforeAnyRequest) {
    const auto profile = emulator::MakeRecorderProfile("2.1.100");
    ArchiveRecorder rec(profile);
    TRegEventLog log;
    TRegistratorReport report;
    Conversation oldLog(V(1, 5, 255, 255));
    EXPECT_THROW(oldLog.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, nullptr), EMBUnsupportedOldVersion);
    Conversation newLog(V(1, 11, 0));
    EXPECT_THROW(newLog.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, nullptr), EMBUnsupportedNewVersion);
    Conversation oldReport(V(1, 8, 255, 255));
    EXPECT_THROW(oldReport.Op.ReadReports(rec.Transport(), Unit, nullptr, report, nullptr),
                 EMBUnsupportedOldVersion);
    Conversation gapReport(V(2, 1, 24, 255));
    try {
        gapReport.Op.ReadReports(rec.Transport(), Unit, nullptr, report, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const EMBUnsupportedOldVersion&) {
        ADD_FAILURE() << "the plain version error is due";
    } catch (const EMBUnsupportedVersion& e) {
        EXPECT_EQ(e.Version(), V(2, 1, 24, 255));
    }
    const TRegInfo empty;
    Conversation unknown(V(1, 9, 0));
    try {
        unknown.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, &empty);
        ADD_FAILURE() << "no failure";
    } catch (const EMBInternalError& e) {
        EXPECT_NE(e.Message().find("rel 3"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(rec.Pdus().empty());
}

TEST(EventLogDownload, OldLogRestartsWhenTheMarkerChanges) {
    const std::uint32_t firmware = V(1, 8, 2);
    struct Case {
        std::vector<std::uint32_t> Markers;
        unsigned Passes;
        bool Fails;
    } cases[] = {
        {{1, 1, 2, 5}, 2, false},                 // change at the third reply, then steady
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4, true},      // every pass sees a change
        {{1, 2, 3, 4, 5, 6, 9}, 4, false},        // three changing passes, then steady
    };
    for (const Case& k : cases) {
        auto profile = WithArchiveOf("1.5", firmware, 0);
        profile.Archive.EventMarkers = k.Markers;
        ArchiveRecorder rec(profile);
        Conversation c(firmware);
        TRegEventLog log;
        const TRegInfo empty;  // an old log needs none
        if (k.Fails) {
            try {
                c.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, &empty);
                ADD_FAILURE() << "no failure";
            } catch (const EMBInternalError& e) {
                EXPECT_NE(e.Message().find("rel 2"), std::string::npos) << e.Message();
            }
        } else {
            EXPECT_TRUE(c.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, &empty));
            EXPECT_EQ(log.BufferSize, 3000u);
        }
        EXPECT_EQ(ArchiveRequests(rec, 32).size(), k.Passes);
        EXPECT_EQ(c.Waits, std::vector<std::uint32_t>(k.Fails ? k.Passes : k.Passes - 1, 1000));
        // Each pass collects from offset 0 again.
        const auto offsets = Offsets(ArchiveRequests(rec, 33));
        EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0u), static_cast<long>(k.Passes));
    }
}

TEST(EventLogDownload, NewLogIgnoresTheMarker) {
    auto profile = emulator::MakeRecorderProfile("2.1.100");
    profile.Archive.EventMarkers = {1, 2, 3, 4, 5};
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    TRegEventLog log;
    EXPECT_TRUE(c.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, nullptr));
    EXPECT_EQ(ArchiveRequests(rec, 32).size(), 1u);
    EXPECT_TRUE(c.Waits.empty());
}

TEST(EventLogDownload, ExceptionReplyStartsTheNextPassWithoutPause) {
    const auto profile = emulator::MakeRecorderProfile("2.1.100");
    ArchiveRecorder rec(profile);
    unsigned dataRequests = 0;
    rec.SetOverride([&](const Bytes& r) -> std::optional<Bytes> {
        if (r[1] == 33 && ++dataRequests == 2) throw emulator::ModbusException{4};
        return std::nullopt;
    });
    Conversation c(profile.Firmware);
    TRegEventLog log;
    EXPECT_TRUE(c.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, nullptr));
    EXPECT_EQ(ArchiveRequests(rec, 32).size(), 2u);
    EXPECT_TRUE(c.Waits.empty());
}

TEST(EventLogDownload, ZeroBytePieceFails) {
    const auto profile = emulator::MakeRecorderProfile("2.1.100");
    ArchiveRecorder rec(profile);
    rec.SetOverride([](const Bytes& r) -> std::optional<Bytes> {
        if (r[1] != 33) return std::nullopt;
        return Bytes{0x67, 0, 0, 0, 0, 0, 0};
    });
    Conversation c(profile.Firmware);
    TRegEventLog log;
    try {
        c.Op.ReadEventLog(rec.Transport(), Unit, nullptr, log, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const EMBInternalError& e) {
        EXPECT_NE(e.Message().find("rel 1"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ArchiveRequests(rec, 33).size(), 1u);
}

TEST(ReportDownload, DataSizeFollowsTheFirmware) {
    struct Case {
        const char* Profile;
        std::uint32_t Firmware;
        std::size_t Size;
    } cases[] = {
        {"1.9", V(1, 9, 4), 4428},
        {"2.1.100", V(2, 1, 25, 0), 8508},
        {"2.1.100", V(2, 1, 100), 16668},
    };
    for (const Case& k : cases) {
        auto profile = WithArchiveOf(k.Profile, k.Firmware, 3);
        profile.Archive.ReportData[0] = 0x5A;
        profile.Archive.ReportData[k.Size - 1] = 0xA5;  // the last piece is read whole
        ArchiveRecorder rec(profile);
        const std::size_t ttlSize = k.Firmware >= V(2, 1, 54) ? 200 : 80;
        for (std::uint8_t i = 0; i < 3; ++i) rec.Store().SetRecord(101, 160 + i, Bytes(ttlSize));
        Conversation c(k.Firmware);
        TRegInfo info;
        MarkLoaded(info, k.Firmware);
        TRegistratorReport report;
        ASSERT_TRUE(c.Op.ReadReports(rec.Transport(), Unit, nullptr, report, &info)) << k.Size;
        ASSERT_NE(report.RawData(), nullptr);
        EXPECT_TRUE(std::equal(profile.Archive.ReportData.begin(), profile.Archive.ReportData.end(),
                               report.RawData()));
        EXPECT_EQ(report.GetTTLCount(), 3u);
        std::vector<Bytes> records;
        for (const auto& p : rec.Pdus())
            if (p[0] == 101) records.push_back(p);
        EXPECT_EQ(records, (std::vector<Bytes>{{101, 160}, {101, 161}, {101, 162}}));
        EXPECT_EQ(Offsets(ArchiveRequests(rec, 17)), Steps(250, static_cast<std::uint32_t>((k.Size + 249) / 250)));
    }
}

TEST(ReportDownload, NoTotalisersReadsOnlyTheHeader) {
    const auto profile = WithArchiveOf("2.1.100", V(2, 1, 100), 0);
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    TRegInfo info;
        MarkLoaded(info, profile.Firmware);
    TRegistratorReport report;
    EXPECT_TRUE(c.Op.ReadReports(rec.Transport(), Unit, nullptr, report, &info));
    EXPECT_EQ(rec.Pdus(), (std::vector<Bytes>{{0x67, 16}}));
}

TEST(ReportDownload, BadPiecesAndCancel) {
    const auto profile = WithArchiveOf("2.1.100", V(2, 1, 100), 3);
    struct Case {
        Bytes Reply;  // to the data request; empty: served
        const char* Tag;
    } cases[] = {{{0x67, 4, 0}, "rr 1 {se=4}"}, {{0x67, 0, 0}, "rr 2"}};
    for (const Case& k : cases) {
        ArchiveRecorder rec(profile);
        for (std::uint8_t i = 0; i < 3; ++i) rec.Store().SetRecord(101, 160 + i, Bytes(200));
        rec.SetOverride([&](const Bytes& r) -> std::optional<Bytes> {
            if (r[1] != 17) return std::nullopt;
            return k.Reply;
        });
        Conversation c(profile.Firmware);
        TRegInfo info;
        MarkLoaded(info, profile.Firmware);
        TRegistratorReport report;
        try {
            c.Op.ReadReports(rec.Transport(), Unit, nullptr, report, &info);
            ADD_FAILURE() << k.Tag;
        } catch (const EMBInternalError& e) {
            EXPECT_NE(e.Message().find(k.Tag), std::string::npos) << e.Message();
        }
    }
    // A cancel during the totaliser records keeps the header of the run.
    ArchiveRecorder rec(profile);
    for (std::uint8_t i = 0; i < 3; ++i) rec.Store().SetRecord(101, 160 + i, Bytes(200));
    Conversation c(profile.Firmware);
    TRegInfo info;
        MarkLoaded(info, profile.Firmware);
    TRegistratorReport report;
    EXPECT_FALSE(c.Op.ReadReports(rec.Transport(), Unit,
                                  [](std::int32_t p, std::int32_t, bool& cancel) { cancel = p == 2; }, report,
                                  &info));
    EXPECT_EQ(report.GetTTLCount(), 3u);
    EXPECT_TRUE(ArchiveRequests(rec, 17).empty());
}
