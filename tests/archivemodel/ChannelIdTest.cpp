/*
 * Covers the identity of a recorder channel and the settings text looked up with it. An id holds a
 * kind, an index, a sub-kind with its own index, and extra data; it compares by the first four and
 * derives its display name from them. The settings text finds the channel in a configuration and
 * joins its lines with semicolons, or comes back empty when there is nothing to describe.
 */
#include <gtest/gtest.h>

#include <string>

#include "CfgImportFixtures.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Regchannelid.h"

namespace {

using namespace archivemodeltest;
using RegArchive::ChannelSettingsText;
using RegArchive::TRegChannelID;

// A text has one line more than it has separators. The search resumes two characters on, past the
// match just counted.
int Separators(const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("; "); at != std::string::npos; at = text.find("; ", at + 2)) ++n;
    return n;
}

TEST(ChannelId, EqualityTakesTheFourKeysOfAStoredKind) {
    // The short form fills the rest from the index: {6, 4} stands for {6, 4, 0, 4, 0}, which is
    // why it equals the row ending in 9. Kinds below 0 or above 7 equal nothing.
    const struct {
        TRegChannelID A, B;
        bool Equal;
    } cases[] = {
        {{2, 3, 0, 3, 0}, {4, 3, 0, 3, 0}, false},
        {{2, 3, 0, 3, 0}, {2, 3, 0, 3, 0x55}, true},  // data takes no part
        {{0, 1, 2, 0, 0}, {0, 1, 3, 0, 0}, false},
        {{0, 1, 2, 0, 0}, {0, 1, 2, 1, 0}, false},
        {{0, 1, 2, 0, 0}, {0, 2, 2, 0, 0}, false},
        {{7, 0, 0, 0, 0}, {7, 0}, true},
        {{6, 4}, {6, 4, 0, 4, 9}, true},
        {{8, 0}, {8, 0}, false},  // the event log is no stored channel
        {{-1, 0}, {-1, 0}, false},
        {{9, 2}, {9, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.A.Name + " / " + c.B.Name);
        EXPECT_EQ(c.A == c.B, c.Equal);
        EXPECT_EQ(c.B == c.A, c.Equal);
    }
    const TRegChannelID outside(8, 0);
    // Such an id does not even equal itself, so a search by == cannot find it.
    EXPECT_FALSE(outside == outside);
}

TEST(ChannelId, ShortFormNumbersTheSubKindAsTheKindAndNamesTheChannel) {
    const TRegChannelID s(5, 3);
    EXPECT_EQ(s.ch_index, 3);
    EXPECT_EQ(s.s_type, 0);
    EXPECT_EQ(s.s_index, 3);
    EXPECT_EQ(s.data, 0);
    EXPECT_EQ(s.Name, "СЧ4");
    // An analog input is numbered within its sub-kind.
    EXPECT_EQ(TRegChannelID(0, 7, 2, 1, 0).Name, "ЧВ2");
    // The number is s_index + 1 = 2; ch_index would have given 8.
    EXPECT_EQ(TRegChannelID(0, 7, 2, 1, 0).Name, RegArchive::ChannelShortName(0, 7, 2, 1));
    const TRegChannelID copy = s;
    EXPECT_EQ(copy.Name, s.Name);
    EXPECT_TRUE(copy == s);
}

TEST(ChannelSettings, LinesOfEachDescribedKindJoinedBySemicolons) {
    auto c = ThroughFile(Recorder(Firmware2x).AI(2).AO(1).DI(1).DO(1).Summators(1).Counters(1).Timers(1).Make());
    const std::string sm = ChannelSettingsText(*c, TRegChannelID(4, 0));
    // With position 0, rfind can match only at the very start, so this tests a prefix.
    EXPECT_EQ(sm.rfind("канал: ", 0), 0u) << sm;
    EXPECT_EQ(Separators(sm), 4) << sm;  // five lines
    EXPECT_NE(sm.find("; работа: "), std::string::npos) << sm;
    EXPECT_TRUE(sm.ends_with("; ед.изм.: 'm3'")) << sm;
    const std::string ct = ChannelSettingsText(*c, TRegChannelID(5, 0));
    EXPECT_EQ(Separators(ct), 3) << ct;
    EXPECT_NE(ct.find("; шаг: "), std::string::npos) << ct;
    const std::string ai = ChannelSettingsText(*c, TRegChannelID(0, 1));
    EXPECT_EQ(ai.rfind("тип сигнала: ", 0), 0u) << ai;
    EXPECT_FALSE(ChannelSettingsText(*c, TRegChannelID(1, 0)).empty());
    EXPECT_FALSE(ChannelSettingsText(*c, TRegChannelID(2, 0)).empty());
    EXPECT_FALSE(ChannelSettingsText(*c, TRegChannelID(3, 0)).empty());

    // Kinds without a describer, and channels the configuration lacks.
    for (const TRegChannelID& id : {TRegChannelID(6, 0), TRegChannelID(7, 0), TRegChannelID(8, 0),
                                    TRegChannelID(0, 2), TRegChannelID(4, 1), TRegChannelID(5, -1),
                                    TRegChannelID(1, 1), TRegChannelID(2, 7), TRegChannelID(3, 1)}) {
        SCOPED_TRACE(id.Name);
        // A channel that is not there is no error, not even at index -1: the caller gets an empty
        // text.
        EXPECT_EQ(ChannelSettingsText(*c, id), "");
    }
}

// The same id therefore needs its configuration before it can be described, and a device with
// neither gives an empty text.
TEST(ChannelSettings, KindFourIsTheTotaliserWhereTheDeviceHasNoSummators) {
    auto t = ThroughFile(Recorder(FirmwareTotalisers).AI(1).Totalisers(2).Make());
    const std::string text = ChannelSettingsText(*t, TRegChannelID(4, 1));
    EXPECT_NE(text.find("функция: "), std::string::npos) << text;
    EXPECT_NE(text.find("ед.изм.: 'GJ'"), std::string::npos) << text;
    auto none = ThroughFile(Recorder(Firmware2x).AI(1).Make());
    EXPECT_EQ(ChannelSettingsText(*none, TRegChannelID(4, 0)), "");
}

}  // namespace
