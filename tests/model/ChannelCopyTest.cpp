// Copying and exchanging channels: signals and modes follow their code
// into the other channel's list, and refusals change nothing.

#include <gtest/gtest.h>

#include <functional>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

namespace {


// Turns a refusal into its message text so it can be compared in one line. Exceptions outside
// EMervaneException pass through and fail the test, and "(none)" means that nothing was thrown.
std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const EMervaneException& e) {
        return e.Message();
    }
    return "(none)";
}

// Four inputs; input 3 offers only descriptors 2 and 4.
std::unique_ptr<TRegConfig> FourInputs() {
    auto c = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DI(2).Pages(3, 12).UserTables(2).Make();
    auto& narrow = c->Info.AIChannels[3];
    // Signal is a position in the channel's own SignalList, not a descriptor number. With this
    // list, position 1 on input 3 stands for descriptor 4.
    narrow.SignalCount = 2;
    narrow.SignalList[0] = 2;
    narrow.SignalList[1] = 4;
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Label = "in" + std::to_string(i);
    return c;
}

TEST(ChannelCopy, AnalogInputSignalMustExistInTheTarget) {
    auto c = FourInputs();
    c->AI[0].Signal = 1;  // descriptor 1, which input 3 lacks
    // A copy by value, so the comparison after the refusal covers the whole record and would show
    // a half-done copy.
    const TRegConfig::TRegAIConfig before = c->AI[3];
    EXPECT_EQ(Raised([&] { c->CopyAIChannel(0, 3); }), "Can't copy channel 0 to 3");
    EXPECT_TRUE(c->AI[3] == before);

    c->AI[0].Signal = 4;  // descriptor 4: position 1 of input 3
    c->CopyAIChannel(0, 3);
    EXPECT_EQ(c->AI[3].Signal, 1);
    EXPECT_EQ(c->AI[3].Label, "in0");
    // Index and Owner belong to the place in the configuration, so they must stay those of input 3
    // while the rest comes from input 0.
    EXPECT_EQ(c->AI[3].Index, 3u);
    EXPECT_EQ(c->AI[3].Owner, c.get());
}

TEST(ChannelCopy, SwappedAnalogInputsKeepTheirSignalsInTheirOwnLists) {
    auto c = FourInputs();
    c->AI[0].Signal = 2;  // descriptor 2
    c->AI[3].Signal = 1;  // descriptor 4
    // Descriptor 2 lands at position 0 of input 3, and descriptor 4 goes back to input 0. The
    // checks look up each new position in the list of the input that now holds it.
    c->SwapAIChannels(0, 3);
    EXPECT_EQ(c->AI[0].Label, "in3");
    EXPECT_EQ(c->AI[3].Label, "in0");
    EXPECT_EQ(c->Info.AIChannels[0].SignalList[c->AI[0].Signal], 4);
    EXPECT_EQ(c->Info.AIChannels[3].SignalList[c->AI[3].Signal], 2);
    EXPECT_EQ(c->AI[0].Index, 0u);

    c->AI[1].Signal = 5;  // descriptor 5, not offered by input 3
    const TRegConfig::TRegAIConfig a = c->AI[1], b = c->AI[3];
    EXPECT_EQ(Raised([&] { c->SwapAIChannels(1, 3); }), "Can't swap channel 1 and 3");
    EXPECT_TRUE(c->AI[1] == a);
    EXPECT_TRUE(c->AI[3] == b);
}

TEST(ChannelCopy, DiscreteInputModesFollowTheirCode) {
    auto c = FourInputs();
    // ModeIndex is a position in ModeCodes. Index 1 of input 0 means code 1, which input 1 does
    // not list, so both the swap and the copy 0 to 1 must fail.
    c->Info.DIChannels[0].ModeCodes = {0, 1};
    c->Info.DIChannels[1].ModeCodes = {0};
    c->DI[0].ModeIndex = 1;
    c->DI[0].Label = "door";
    c->DI[1].Label = "gate";
    const TRegConfig::TRegDIConfig a = c->DI[0], b = c->DI[1];
    EXPECT_EQ(Raised([&] { c->SwapDIChannels(0, 1); }), "Can't swap channel 0 and 1");
    EXPECT_TRUE(c->DI[0] == a);
    EXPECT_TRUE(c->DI[1] == b);
    EXPECT_EQ(Raised([&] { c->CopyDIChannel(0, 1); }), "Can't copy channel 0 to 1");

    // The other direction works because code 0 is in both lists.
    c->CopyDIChannel(1, 0);
    EXPECT_EQ(c->DI[0].Label, "gate");
    EXPECT_EQ(c->DI[0].ModeIndex, 0);
    EXPECT_EQ(c->DI[0].Index, 0u);
}

TEST(ChannelCopy, PagesAndRecordsExchangedWhole) {
    auto c = FourInputs();
    for (auto& page : c->DisplayPages) page.Channels.resize(12);
    c->DisplayPages[1].Label = "one";
    c->DisplayPages[1].Channels.at(0).Channel = {ckAI, 2};
    c->DisplayPages[2].Label = "two";
    c->CopyDisplayPage(1, 2);
    EXPECT_TRUE(c->DisplayPages[2] == c->DisplayPages[1]);
    EXPECT_EQ(c->DisplayPages[1].Label, "one");

    // Page 0 was left without content, so after the exchange page 1 must count as empty.
    c->SwapDisplayPages(0, 1);
    EXPECT_EQ(c->DisplayPages[0].Label, "one");
    EXPECT_TRUE(c->IsDisplayPageEmpty(1));
    EXPECT_FALSE(c->IsDisplayPageEmpty(0));
    EXPECT_TRUE(c->HasDisplayContent());

    // Two tables exist, so index 2 is the first one out of range. The message differs by which
    // argument is wrong.
    EXPECT_EQ(Raised([&] { c->SwapUserTables(2, 0); }), "{14939}");
    EXPECT_EQ(Raised([&] { c->SwapUserTables(0, 2); }), "{14941}");
}

TEST(ChannelCopy, ChannelReferencesThatCanBeShown) {
    auto c = FourInputs();
    struct Case {
        TRegChannelRef Ref;
        bool Usable;
    };
    // With four analog and two discrete inputs, indexes 4 and 2 are the first refused. The other
    // kinds are refused even at index 0.
    const std::vector<Case> cases{
        {{ckAI, 0}, true}, {{ckAI, 4}, false}, {{ckDI, 1}, true}, {{ckDI, 2}, false},
        {{ckAO, 0}, false}, {{ckTTL, 0}, false}, {{ckCtl, 0}, false}, {{ckNone, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.Ref.Kind) * 100 + int(k.Ref.Index));
        EXPECT_EQ(c->IsChannelRefUsable(k.Ref), k.Usable);
    }
    EXPECT_EQ(c->CountDisplayableChannels(), 4u + 2u);
}

}  // namespace
