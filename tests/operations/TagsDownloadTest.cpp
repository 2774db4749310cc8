// Tags download against an emulated recorder: version and device
// information gates, the field records, the tag data in pieces and the
// passes repeated when the recorder refuses a piece.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/Regtags.h"
#include "model/Registratorinfo.h"
#include "operations/ArchiveFixture.h"
#include "operations/Regconfigop.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"

using namespace Registrator;
using namespace testsupport;
using emulator::Bytes;

namespace {

// A profile of the line whose tags archive is laid out for `firmware`.
emulator::RecorderProfile TagsProfile(const char* line, std::uint32_t firmware, unsigned fields,
                                      unsigned capacity, unsigned count) {
    auto p = emulator::MakeRecorderProfile(line);
    emulator::MakeTagsContent(p.Archive, firmware, fields, capacity, count);
    return p;
}

void AddFieldRecords(ArchiveRecorder& rec, unsigned fields) {
    for (unsigned k = 0; k < fields; ++k)
        rec.Store().SetRecord(101, static_cast<std::uint8_t>(176 + k), emulator::ForgeTagFieldRecord(k));
}

// The archive requests in order: "48", "49@offset", and "101#record" for
// the field records, "100" for the version read.
std::vector<std::string> Trace(const ArchiveRecorder& rec) {
    std::vector<std::string> out;
    for (const Bytes& p : rec.Pdus()) {
        if (p.size() >= 2 && p[0] == 0x67 && p[1] == 48) out.push_back("48");
        else if (p.size() >= 6 && p[0] == 0x67 && p[1] == 49)
            out.push_back("49@" + std::to_string(p[2] | p[3] << 8 | p[4] << 16 | p[5] << 24));
        else if (p.size() >= 2 && p[0] == 101) out.push_back("101#" + std::to_string(p[1]));
        else if (!p.empty()) out.push_back(std::to_string(p[0]));
    }
    return out;
}

std::string InternalCode(const std::function<void()>& run) {
    try {
        run();
    } catch (const EMBInternalError& e) {
        return e.Message();
    }
    return "no failure";
}

const TRegInfo EmptyInfo;

}  // namespace

TEST(TagsDownload, FiveTagsArriveInThreePieces) {
    const std::uint32_t fw = V(2, 1, 100);
    ArchiveRecorder rec(TagsProfile("2.1.100", fw, 2, 5, 5));
    AddFieldRecords(rec, 2);
    Conversation c(fw);
    TRegTags tags;
    std::vector<std::int32_t> positions;
    ASSERT_TRUE(c.Op.ReadTags(rec.Transport(), Unit,
                              [&](std::int32_t p, std::int32_t m, bool&) {
                                  positions.push_back(p);
                                  EXPECT_EQ(m, 0);
                              },
                              tags, nullptr));
    EXPECT_EQ(Trace(rec), (std::vector<std::string>{"48", "101#176", "101#177", "49@0", "49@200", "49@400"}));
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(c.Op.ProgressPosition, 6);
    ASSERT_EQ(tags.Fields.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tags.Fields[1].Name)), "field 1");
    EXPECT_EQ(tags.Items.size(), 5u);
    EXPECT_FALSE(tags.Empty);
}

TEST(TagsDownload, GatesBeforeAnyRequest) {
    ArchiveRecorder rec(TagsProfile("2.1.100", V(2, 1, 100), 1, 2, 1));
    TRegTags tags;
    Conversation old(V(2, 1, 52, 255));
    try {
        old.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (const EMBUnsupportedVersion& e) {
        EXPECT_EQ(e.Version(), V(2, 1, 52, 255));
    }
    for (std::uint32_t fw : {V(2, 1, 161, 0), V(2, 2, 0, 0)}) {
        Conversation c(fw);
        EXPECT_THROW(c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr), ETagsException) << fw;
    }
    Conversation needsInfo(V(2, 1, 123, 0));
    EXPECT_NE(InternalCode([&] { needsInfo.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, &EmptyInfo); })
                  .find("rt 3"),
              std::string::npos);
    EXPECT_TRUE(rec.Pdus().empty());
}

TEST(TagsDownload, EmptyInformationPassesBelowItsFirmware) {
    const std::uint32_t fw = V(2, 1, 122, 255);
    ArchiveRecorder rec(TagsProfile("2.1.100", fw, 1, 3, 2));
    AddFieldRecords(rec, 1);
    Conversation c(fw);
    TRegTags tags;
    EXPECT_TRUE(c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, &EmptyInfo));
    EXPECT_TRUE(tags.Info.Empty);
    EXPECT_EQ(Trace(rec).front(), "48");
    EXPECT_EQ(tags.Items.size(), 2u);
}

TEST(TagsDownload, VersionReadComesFirstWithoutInformation) {
    const auto base = emulator::MakeRecorderProfile("2.1.160");
    ArchiveRecorder rec(TagsProfile("2.1.160", base.Firmware, 0, 1, 1));
    Conversation c(base.Firmware);
    TRegTags tags;
    ASSERT_TRUE(c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr));
    EXPECT_EQ(rec.Pdus().front(), (Bytes{100, 1}));
    EXPECT_EQ(Trace(rec), (std::vector<std::string>{"100", "48", "49@0"}));
    EXPECT_EQ(tags.Info.FirmwareVersion, base.Firmware);
}

TEST(TagsDownload, EmptyArchiveAsksNoRecordsOrData) {
    const std::uint32_t fw = V(2, 1, 100);
    ArchiveRecorder rec(TagsProfile("2.1.100", fw, 0, 0, 0));
    Conversation c(fw);
    TRegTags tags;
    ASSERT_TRUE(c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr));
    EXPECT_EQ(Trace(rec), (std::vector<std::string>{"48"}));
    EXPECT_TRUE(tags.Items.empty());
    EXPECT_FALSE(tags.Empty);
}

TEST(TagsDownload, RefusedPiecesRepeatTheWholePass) {
    struct Case {
        int FailingPasses;
        bool Completes;
    } cases[] = {{1, true}, {3, true}, {4, false}};
    const std::uint32_t fw = V(2, 1, 100);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.FailingPasses);
        ArchiveRecorder rec(TagsProfile("2.1.100", fw, 1, 5, 5));
        AddFieldRecords(rec, 1);
        int passes = 0;
        rec.SetOverride([&](const Bytes& r) -> std::optional<Bytes> {
            if (r[1] == 48) ++passes;
            // The second piece of each failing pass is refused.
            if (r[1] == 49 && passes <= k.FailingPasses && r[2] != 0) throw emulator::ModbusException{4};
            return std::nullopt;
        });
        Conversation c(fw);
        TRegTags tags;
        if (k.Completes) {
            EXPECT_TRUE(c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr));
            EXPECT_EQ(tags.Items.size(), 5u);
        } else {
            EXPECT_NE(InternalCode([&] { c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr); })
                          .find("rt 2"),
                      std::string::npos);
        }
        std::vector<std::string> expected;
        for (int p = 0; p < std::min(k.FailingPasses, 4); ++p)
            expected.insert(expected.end(), {"48", "101#176", "49@0", "49@200"});
        if (k.Completes) expected.insert(expected.end(), {"48", "101#176", "49@0", "49@200", "49@400"});
        EXPECT_EQ(Trace(rec), expected);
        EXPECT_TRUE(c.Waits.empty());
    }
}

TEST(TagsDownload, FaultsOfTheRecorder) {
    const std::uint32_t fw = V(2, 1, 100);
    {
        ArchiveRecorder rec(TagsProfile("2.1.100", fw, 0, 2, 2));
        rec.SetOverride([](const Bytes& r) -> std::optional<Bytes> {
            if (r[1] != 49) return std::nullopt;
            return Bytes{0x67, 0, 0, r[2], r[3], r[4], r[5]};
        });
        Conversation c(fw);
        TRegTags tags;
        EXPECT_NE(InternalCode([&] { c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr); }).find("rt 1"),
                  std::string::npos);
        EXPECT_EQ(Trace(rec), (std::vector<std::string>{"48", "49@0"}));
    }
    {
        // Record numbers end at 255: the 81st field has none to ask for.
        ArchiveRecorder rec(TagsProfile("2.1.100", fw, 81, 2, 2));
        Conversation c(fw);
        TRegTags tags;
        EXPECT_NE(InternalCode([&] { c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr); }).find("rt 4"),
                  std::string::npos);
        EXPECT_EQ(Trace(rec), (std::vector<std::string>{"48"}));
    }
    {
        // More bytes than announced are refused, not decoded.
        auto profile = TagsProfile("2.1.100", fw, 0, 2, 2);
        profile.Archive.TagsData.resize(profile.Archive.TagsData.size() + 10);
        ArchiveRecorder rec(profile);
        Conversation c(fw);
        TRegTags tags;
        EXPECT_THROW(c.Op.ReadTags(rec.Transport(), Unit, nullptr, tags, nullptr), ETagsException);
        EXPECT_TRUE(tags.Empty);
    }
}

TEST(TagsDownload, CancelDuringFieldRecordsKeepsTheHeader) {
    const std::uint32_t fw = V(2, 1, 100);
    ArchiveRecorder rec(TagsProfile("2.1.100", fw, 3, 5, 5));
    AddFieldRecords(rec, 3);
    Conversation c(fw);
    TRegTags tags;
    EXPECT_FALSE(c.Op.ReadTags(rec.Transport(), Unit,
                               [](std::int32_t p, std::int32_t, bool& cancel) { cancel = p == 2; }, tags,
                               nullptr));
    EXPECT_EQ(Trace(rec), (std::vector<std::string>{"48", "101#176", "101#177"}));
    EXPECT_EQ(tags.FieldCount, 3u);
    EXPECT_EQ(tags.Capacity, 5u);
    EXPECT_TRUE(tags.Items.empty());
    EXPECT_TRUE(tags.Empty);
}
