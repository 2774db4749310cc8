// The tape directory (24- and 8-byte entries), tape sizes and the choice
// of the tape-data message, against an emulated recorder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "operations/ArchiveFixture.h"
#include "operations/Regconfigop.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

using namespace testsupport;

TEST(TapeDirectory, V1AsksInBatchesOfTenAndKeepsTheEntries) {
    const auto profile = emulator::MakeRecorderProfile("1.5");
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    TTapeList list{TTapeRec{}};  // emptied by the read
    std::vector<std::int32_t> positions;
    ASSERT_TRUE(c.Op.ReadTapeList(rec.Transport(), Unit,
                                  [&](std::int32_t p, std::int32_t max, bool&) {
                                      EXPECT_EQ(max, 0);
                                      positions.push_back(p);
                                  },
                                  list));

    const auto asked = ArchiveRequests(rec, 1);
    ASSERT_EQ(asked.size(), 3u);
    const Bytes expected[] = {{0x67, 1, 0, 0, 10, 0}, {0x67, 1, 10, 0, 10, 0}, {0x67, 1, 20, 0, 5, 0}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(asked[i], expected[i]);
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 1, 2, 3}));

    const auto& tapes = profile.Archive.Tapes;
    ASSERT_EQ(list.size(), tapes.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].Tape, tapes[i].Id);
        EXPECT_EQ(list[i].gmc, tapes[i].Gmc);
        EXPECT_EQ(0, std::memcmp(&list[i].Start, tapes[i].Start.data(), 8));
        EXPECT_EQ(0, std::memcmp(&list[i].Stop, tapes[i].Stop.data(), 8));
        EXPECT_EQ(list[i].Size, 0u);
    }
    EXPECT_TRUE(c.Waits.empty());
}

TEST(TapeDirectory, V1WithoutTapesOrWithAShortInfoBlockAsksForNoEntries) {
    const auto profile = emulator::MakeRecorderProfile("1.5");
    for (const Bytes& info : {Bytes(15, 0xFF), Bytes(16, 0)}) {
        ArchiveRecorder rec(profile);
        rec.SetOverride([info](const Bytes& r) -> std::optional<Bytes> {
            if (r[1] != 0) return std::nullopt;
            Bytes reply{0x67};
            reply.insert(reply.end(), info.begin(), info.end());
            return reply;
        });
        Conversation c(profile.Firmware);
        TTapeList list(3);
        EXPECT_TRUE(c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list));
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(ArchiveRequests(rec, 1).empty()) << info.size();
    }
}

TEST(TapeDirectory, V1ShortRepliesRestartThePassAndFailAfterFour) {
    const auto profile = emulator::MakeRecorderProfile("1.5");
    // Replies: a 24-byte entry short, a bare status 0, and a good one.
    struct Case {
        unsigned BadPasses;
        bool Fails;
    } cases[] = {{3, false}, {4, true}};
    for (const Case& k : cases) {
        ArchiveRecorder rec(profile);
        unsigned bad = 0;
        auto& archive = rec.Archive();
        rec.SetOverride([&](const Bytes& r) -> std::optional<Bytes> {
            if (r[1] != 1 || r[2] != 10 || bad >= k.BadPasses) return std::nullopt;
            ++bad;
            if (bad % 2) return Bytes{0x67, 0};
            Bytes reply = archive.Serve(r);
            reply.resize(reply.size() - 24);
            return reply;
        });
        Conversation c(profile.Firmware);
        TTapeList list;
        if (k.Fails) {
            try {
                c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list);
                ADD_FAILURE() << "no failure";
            } catch (const EMBInternalError& e) {
                EXPECT_NE(e.Message().find("rtl 1"), std::string::npos) << e.Message();
            }
        } else {
            EXPECT_TRUE(c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list));
            EXPECT_EQ(list.size(), 25u);
        }
        EXPECT_EQ(c.Waits, std::vector<std::uint32_t>(k.BadPasses, 1000));
        // Every pass starts from the info block and the first entry again.
        EXPECT_EQ(ArchiveRequests(rec, 0).size(), 4u);
    }
}

TEST(TapeDirectory, V1CancelKeepsWhatWasAppendedBefore) {
    const auto profile = emulator::MakeRecorderProfile("1.5");
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    TTapeList list;
    EXPECT_FALSE(c.Op.ReadTapeList(rec.Transport(), Unit,
                                   [](std::int32_t p, std::int32_t, bool& cancel) { cancel = p == 2; }, list));
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(ArchiveRequests(rec, 1).size(), 2u);
}

TEST(TapeDirectory, OldFirmwareIsRefusedBeforeAnyRequest) {
    const auto profile = emulator::MakeRecorderProfile("1.5");
    ArchiveRecorder rec(profile);
    Conversation c(V(1, 4, 255, 255));
    TTapeList list;
    std::uint32_t size = 0;
    EXPECT_THROW(c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list), EMBUnsupportedOldVersion);
    EXPECT_THROW(c.Op.ReadTapeSize(rec.Transport(), Unit, nullptr, size, 1000), EMBUnsupportedOldVersion);
    Conversation newer(V(2, 0, 0));
    EXPECT_THROW(newer.Op.ReadTapeSize(rec.Transport(), Unit, nullptr, size, 1000), EMBUnsupportedVersion);
    EXPECT_TRUE(rec.Pdus().empty());
}

TEST(TapeDirectory, V2ComesBackReversedWithoutDuplicates) {
    auto profile = emulator::MakeRecorderProfile("2.1.100");
    auto& tapes = profile.Archive.Tapes;
    tapes.resize(5);
    auto copy = tapes[1];
    tapes.insert(tapes.begin() + 3, copy);         // same id and size: dropped
    copy.Data.push_back(0);
    tapes.push_back(copy);                         // same id, other size: kept
    profile.Archive.DirectoryBatch = 3;
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    TTapeList list;
    ASSERT_TRUE(c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list));

    std::vector<std::pair<std::uint32_t, std::uint32_t>> got, want;
    for (const auto& t : list) {
        got.emplace_back(t.Tape, t.Size);
        EXPECT_EQ(t.gmc, 0u);
    }
    for (int i : {6, 5, 4, 2, 1, 0})
        want.emplace_back(tapes[i].Id, static_cast<std::uint32_t>(tapes[i].Data.size()));
    EXPECT_EQ(got, want);
    // The index advances over the dropped entry too: 0, 3, 6, then the end.
    const auto asked = ArchiveRequests(rec, 6);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[1], (Bytes{0x67, 6, 3, 0}));
    EXPECT_EQ(asked[3], (Bytes{0x67, 6, 7, 0}));
}

TEST(TapeDirectory, V2FailuresCountAgainstFourPasses) {
    const auto profile = emulator::MakeRecorderProfile("2.1.100");
    struct Case {
        bool Exception;
        unsigned Failures;
        const char* Tag;  // empty: succeeds
        std::uint32_t Wait;
    } cases[] = {
        {true, 3, "", 100},
        {true, 4, "rtl 2 {se=4}", 100},
        {false, 3, "", 1000},
        {false, 4, "rtl 3 {ec=5}", 1000},
    };
    for (const Case& k : cases) {
        ArchiveRecorder rec(profile);
        unsigned failed = 0;
        rec.SetOverride([&](const Bytes& r) -> std::optional<Bytes> {
            if (r[1] != 6 || failed >= k.Failures) return std::nullopt;
            ++failed;
            if (k.Exception) throw emulator::ModbusException{4};
            return Bytes{0x67, 5, r[2], r[3], 0};
        });
        Conversation c(profile.Firmware);
        TTapeList list;
        if (*k.Tag) {
            try {
                c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list);
                ADD_FAILURE() << k.Tag;
            } catch (const EMBInternalError& e) {
                EXPECT_NE(e.Message().find(k.Tag), std::string::npos) << e.Message();
            }
            EXPECT_EQ(c.Waits, std::vector<std::uint32_t>(3, k.Wait));
        } else {
            EXPECT_TRUE(c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list));
            EXPECT_EQ(list.size(), 25u);
            EXPECT_EQ(c.Waits, std::vector<std::uint32_t>(3, k.Wait));
        }
    }
}

TEST(TapeDirectory, V2DirectoryThatNeverEndsFails) {
    const auto profile = emulator::MakeRecorderProfile("2.1.100");
    ArchiveRecorder rec(profile);
    rec.SetOverride([](const Bytes& r) -> std::optional<Bytes> {
        if (r[1] != 6) return std::nullopt;
        Bytes reply{0x67, 0, r[2], r[3], 100};
        for (int i = 0; i < 100; ++i) {
            PutLE32(reply, 7);
            PutLE32(reply, 9);
        }
        return reply;
    });
    Conversation c(profile.Firmware);
    TTapeList list;
    try {
        c.Op.ReadTapeList(rec.Transport(), Unit, nullptr, list);
        ADD_FAILURE() << "no failure";
    } catch (const EMBInternalError& e) {
        EXPECT_NE(e.Message().find("rtl 4"), std::string::npos) << e.Message();
    }
    EXPECT_LE(ArchiveRequests(rec, 6).size(), 0x10000u / 100 + 1);
}

TEST(TapeSize, ReadsTheSizeOrRaisesTheStatus) {
    const auto profile = emulator::MakeRecorderProfile("1.9");
    ArchiveRecorder rec(profile);
    Conversation c(profile.Firmware);
    const auto& tape = profile.Archive.Tapes[4];
    std::uint32_t size = 0;
    ASSERT_TRUE(c.Op.ReadTapeSize(rec.Transport(), Unit, nullptr, size, tape.Id));
    EXPECT_EQ(size, tape.Data.size());
    EXPECT_EQ(ArchiveRequests(rec, 2).back(), (Bytes{0x67, 2, static_cast<std::uint8_t>(tape.Id),
                                                      static_cast<std::uint8_t>(tape.Id >> 8), 0, 0}));
    size = 77;
    try {
        c.Op.ReadTapeSize(rec.Transport(), Unit, nullptr, size, 1);
        ADD_FAILURE() << "no failure";
    } catch (const EMBInternalError& e) {
        EXPECT_NE(e.Message().find("rtfs {2}"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(ArchiveRequests(rec, 2).size(), 2u);
}

TEST(TapeDataCommand, SubFunctionFollowsTheFirmware) {
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {
        {V(1, 8, 255, 255), 3}, {V(1, 9, 0), 7},       {V(2, 1, 53, 255), 7}, {V(2, 1, 54, 0), 8},
        {V(2, 2, 0), 7},        {V(2, 2, 3, 255), 7}, {V(2, 2, 4, 0), 8},
    };
    for (const auto& [firmware, sub] : cases) {
        TRegConfigOp op;
        op.FirmwareVersion = firmware;
        const auto command = CreateTapeDataCommand(op);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->RequestFunction(), 0x67);
        EXPECT_EQ(command->RequestData()[0], sub) << std::hex << firmware;
        EXPECT_EQ(dynamic_cast<ModbusMaster::TModbusReadTapeDataCommand3*>(command.get()) != nullptr, sub == 8);
    }
}
