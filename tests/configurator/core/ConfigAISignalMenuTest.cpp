// The analog input page's signal menu: its signals and sub-menus, what a
// choice resets, and the copy and swap of whole channels.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "configurator/core/Configaigrid.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using rtl::TGridEditor;
using testsupport::ConfigBuilder;

namespace {

// Plays the user for the grid. Each call records what it was given and returns the preset answer
// at once, so a test sets the answers, clicks, and then reads the records. Nothing clears the
// records between clicks. With Answer or Targets left empty, the menu or the copy dialog counts as
// closed without a choice.
class TSignalMenuHost final : public TAIGridHost {
public:
    std::optional<std::int32_t> ChooseMenu(const TMenuItem& menu) override {
        Menus.push_back(menu);
        return Answer;
    }
    // Leaves the flow parameters as they came; only the confirmation matters to these tests.
    bool EditFlow(unsigned, TRegAIFlowParams&) override {
        ++FlowDialogs;
        return FlowConfirms;
    }
    bool EditTable(TAITable&) override { return false; }
    bool EditExpression(unsigned, std::string&) override { return false; }
    std::optional<std::vector<unsigned>> PickCopyTargets(const std::string& source,
                                                         const std::vector<TAICopyCandidate>& candidates) override {
        Source = source;
        Candidates = candidates;
        return Targets;
    }
    // Unrolls the range into single rows, so a test can compare both the set and the order of
    // repainted rows. A call for 4 rows from row 8 adds 8, 9, 10 and 11.
    void RepaintRows(int firstRow, int count) override {
        for (int r = firstRow; r < firstRow + count; ++r) Rows.push_back(r);
    }

    std::optional<std::int32_t> Answer;
    std::vector<TMenuItem> Menus;
    int FlowDialogs = 0;
    bool FlowConfirms = true;
    std::string Source;
    std::vector<TAICopyCandidate> Candidates;
    std::optional<std::vector<unsigned>> Targets;
    std::vector<int> Rows;
};

// A grid over a built configuration, with the stub as its host. The order of the types list sets
// the descriptor positions: with the default list, type 6 is at position 2 and type 12 at position
// 6. Config is declared before Grid, which holds a plain pointer to it, so it is destroyed after
// the grid.
struct SignalPage {
    explicit SignalPage(std::uint32_t firmware = RegVersion(2, 1, 160), unsigned channels = 4,
                        std::vector<std::uint8_t> types = {0, 1, 6, 8, 9, 10, 12}) {
        ConfigBuilder builder(firmware);
        builder.AI(channels);
        builder.Device().Signals(types).Masks(0x0F, 0x1FFF, 0x07, 0x1F, 0x7F, 0x0F);
        Config = builder.Make();
        Grid.SetConfig(Config.get());
        Grid.SetHost(&Host);
    }
    int Position(std::uint8_t type, unsigned c = 0) const {
        return Config->Info.IndexOfAIChannelSignalType(c, type);
    }
    // A channel's Signal holds the position in its descriptor list, not the type. The position is
    // cast without a check, so ask only for types that the channel offers.
    TRegAIConfig& On(std::uint8_t type, unsigned c = 0) {
        Config->AI[c].Signal = static_cast<std::uint8_t>(Position(type, c));
        return Config->AI[c];
    }
    // Chooses the menu item of that tag on channel c's signal button.
    std::string Choose(std::int32_t tag, unsigned c = 0) {
        // The answer stays set after the click, so each call overwrites the one before. The
        // returned text is what the click left in the editor, which is empty if it wrote nothing.
        Host.Answer = tag;
        TGridEditor e;
        Grid.SignalButtonClick(c, e);
        return e.Text;
    }
    // Packs the position into the upper 16 bits and the sub-menu value into the lower 16. Type 6
    // at position 2 with sensor value 5 gives 0x00020005.
    std::int32_t SignalTag(std::uint8_t type, unsigned second = 0, unsigned c = 0) const {
        return static_cast<std::int32_t>(static_cast<unsigned>(Position(type, c)) << 16 | second);
    }
    // The result refers into the menu passed in, so that menu must outlive it. A missing caption
    // is a non-fatal failure, and the menu itself is returned to let the test run on.
    const TMenuItem& Sub(const TMenuItem& menu, const std::string& caption) const {
        for (const TMenuItem& item : menu.Items)
            if (item.Caption == caption) return item;
        ADD_FAILURE() << "no " << caption;
        return menu;
    }

    std::unique_ptr<TRegConfig> Config;
    TConfigAIGrid Grid;
    TSignalMenuHost Host;
};

std::vector<std::string> MenuCaptions(const TMenuItem& menu) {
    std::vector<std::string> out;
    for (const TMenuItem& item : menu.Items) out.push_back(item.Separator ? "-" : item.Caption);
    return out;
}

}  // namespace

TEST(ConfigAISignalMenu, FunctionResetByVersionBand) {
    struct Case {
        std::uint32_t version;
        std::uint8_t type, before, after;
    };
    // Type 8 goes to 0 at 1.5.0 but to 4 in the later rows. Type 6 loses function 4 at 1.6.0 and
    // keeps it at 1.6.20, where function 1 still falls to 0. Type 1 keeps its function in both of
    // its rows.
    const Case cases[] = {
        {RegVersion(1, 5, 0), 8, 2, 0},    {RegVersion(1, 5, 0), 6, 4, 0},    {RegVersion(1, 5, 0), 9, 3, 0},
        {RegVersion(1, 6, 0), 8, 0, 4},    {RegVersion(1, 6, 0), 6, 4, 0},    {RegVersion(1, 6, 0), 1, 3, 3},
        {RegVersion(1, 6, 20), 6, 4, 4},   {RegVersion(1, 6, 20), 6, 1, 0},   {RegVersion(1, 6, 20), 7, 3, 0},
        {RegVersion(1, 6, 20), 9, 4, 0},   {RegVersion(1, 6, 20), 8, 0, 4},   {RegVersion(1, 7, 0), 5, 4, 0},
        {RegVersion(1, 7, 0), 8, 1, 4},    {RegVersion(2, 0, 0), 8, 0, 4},    {RegVersion(2, 0, 0), 6, 2, 2},
        {RegVersion(2, 1, 160), 9, 5, 0},  {RegVersion(2, 1, 160), 1, 6, 6},
    };
    for (const Case& c : cases) {
        TRegAIConfig ai;
        ai.Function = c.before;
        ResetAIFunction(ai, c.version, c.type);
        // The type and function are bytes, which a stream would print as characters, hence the
        // casts to int. The switch back to std::dec keeps them out of the hex used for the
        // version.
        EXPECT_EQ(ai.Function, c.after) << std::hex << c.version << std::dec << " type " << int(c.type)
                                        << " from " << int(c.before);
    }
}

TEST(ConfigAISignalMenu, ChoosingASignalSetsItAndResetsFunctionAndDigits) {
    SignalPage page(RegVersion(2, 0, 0));
    TRegAIConfig& ai = page.On(1);
    // Starts from a value that is neither 4 nor 0, the two results expected below, so an untouched
    // function would show.
    ai.Function = 1;
    page.Choose(page.SignalTag(8));
    EXPECT_EQ(ai.GetSignalType(), 8);
    EXPECT_EQ(ai.Function, 4);
    // Checked before the next choice, because the host keeps adding rows. All four rows of the
    // channel are repainted, once and in order.
    EXPECT_EQ(page.Host.Rows, (std::vector<int>{AIGridRow(0, 0), AIGridRow(0, 1), AIGridRow(0, 2), AIGridRow(0, 3)}));

    // The flow signal only when its dialog is confirmed.
    page.Host.FlowConfirms = false;
    page.Choose(page.SignalTag(9));
    // The dialog did open, so the unchanged signal and function below come from the refusal and
    // not from a click that was ignored.
    EXPECT_EQ(page.Host.FlowDialogs, 1);
    EXPECT_EQ(ai.GetSignalType(), 8);
    EXPECT_EQ(ai.Function, 4);
    page.Host.FlowConfirms = true;
    page.Choose(page.SignalTag(9));
    EXPECT_EQ(ai.GetSignalType(), 9);
    EXPECT_EQ(ai.Function, 0);

    // A thermocouple type: the type stored, the caption its name.
    const rtl::TStringList& tcs = page.Config->Info.ThermocoupleNames;
    ASSERT_GT(tcs.Count(), 2);
    // The number stored beside the name is the sensor type, and it need not equal the list index
    // 2. It travels in the lower half of the tag and ends up in TCType.
    const auto value = static_cast<unsigned>(tcs.Objects(2));
    EXPECT_EQ(page.Choose(page.SignalTag(6, value)), tcs.Strings(2));
    EXPECT_EQ(ai.GetSignalType(), 6);
    EXPECT_EQ(ai.TCType, value);
}

TEST(ConfigAISignalMenu, DigitsFollowTheSignalUnlessItIsScaled) {
    SignalPage page;
    TRegInfo& info = page.Config->Info;
    // The default of 3 differs from both ends of the span, 1 and 4, so each result shows which
    // rule produced it: 9 becomes 3 by default but 4 by clamping.
    info.MinDecimals = 1;
    info.MaxDecimals = 4;
    for (auto& s : info.Signals) s.Decimals = 3;
    struct Case {
        std::uint8_t type;
        std::int32_t before, after;
    };
    // 1 and 6 take the signal's default; 10 and 12 (values in engineering
    // units) keep theirs, held to the device's span.
    for (const Case& c : {Case{1, 0, 3}, Case{6, 9, 3}, Case{10, 9, 4}, Case{12, 0, 1}, Case{12, 2, 2}}) {
        // Goes back to type 0 on every pass, so each choice is a real change of signal and nothing
        // carries over from the case before.
        TRegAIConfig& ai = page.On(0);
        ai.Function = 0;
        ai.Digits = c.before;
        page.Choose(page.SignalTag(c.type));
        EXPECT_EQ(ai.GetSignalType(), c.type);
        EXPECT_EQ(ai.Digits, c.after) << int(c.type) << " from " << c.before;
    }
}

TEST(ConfigAISignalMenu, ModbusProtocolsByVersion) {
    struct Case {
        std::uint32_t version;
        std::vector<std::string> names;
    };
    // The list does not simply grow with the version number: 2.1.54 offers four protocols while
    // the higher 2.2.2 offers three.
    const Case cases[] = {
        {RegVersion(2, 1, 20), {"Modbus RTU"}},
        {RegVersion(2, 1, 30), {"Modbus RTU", "RNet", "Owen"}},
        {RegVersion(2, 2, 2), {"Modbus RTU", "RNet", "Owen"}},
        {RegVersion(2, 1, 54), {"Modbus RTU", "RNet", "Owen", "Элемер"}},
    };
    for (const Case& c : cases) {
        SignalPage page(c.version);
        TRegAIConfig& ai = page.On(10);
        // Protocol 1 is the second entry. Where the device has only one protocol, the mark is
        // expected on entry 0 instead, although the setting still says 1.
        ai.SerialProtocol = 1;
        const TMenuItem menu = BuildAISignalMenu(*page.Config, 0);
        // The signal items open the menu in descriptor order, so the position of a signal is also
        // its index here.
        const TMenuItem& modbus = menu.Items.at(static_cast<std::size_t>(page.Position(10)));
        EXPECT_EQ(MenuCaptions(modbus), c.names) << std::hex << c.version;
        EXPECT_EQ(modbus.Items[0].Tag, page.SignalTag(10));
        EXPECT_EQ(modbus.Items[0].Checked, c.names.size() == 1);
        if (c.names.size() > 1) {
            EXPECT_TRUE(modbus.Items[1].Checked);
        }
    }
}

TEST(ConfigAISignalMenu, SensorItemsShowTheirLimits) {
    SignalPage page;
    TRegAIConfig& ai = page.On(6);
    const rtl::TStringList& tcs = page.Config->Info.ThermocoupleNames;
    ai.TCType = static_cast<std::uint8_t>(tcs.Objects(1));
    const TMenuItem menu = BuildAISignalMenu(*page.Config, 0);
    const TMenuItem& sensors = menu.Items.at(static_cast<std::size_t>(page.Position(6)));
    ASSERT_EQ(sensors.Items.size(), static_cast<std::size_t>(tcs.Count()));
    const TMenuItem& item = sensors.Items[1];
    // Finding the text at offset 0 with rfind means that the caption starts with it. The limits
    // themselves are left open, since they come from the device tables.
    EXPECT_EQ(item.Caption.rfind(tcs.Strings(1) + " [", 0), 0u) << item.Caption;
    EXPECT_NE(item.Caption.find(" ... "), std::string::npos);
    // The ending is five bytes long in UTF-8, because the degree sign takes two.
    EXPECT_EQ(item.Caption.substr(item.Caption.size() - 5), " °C]");
    EXPECT_TRUE(item.Checked);
    EXPECT_FALSE(sensors.Items[0].Checked);
}

TEST(ConfigAISignalMenu, CopyAndSwapOfferCompatibleChannelsInColumnsOf16) {
    // 18 channels leave 17 possible targets, one more than a column of 16 holds.
    SignalPage page(RegVersion(2, 1, 160), 18);
    page.On(1);
    const TMenuItem menu = BuildAISignalMenu(*page.Config, 0);
    const TMenuItem& copy = page.Sub(menu, "копировать в");
    const TMenuItem& swap = page.Sub(menu, "поменять с");
    // The dialog entry and a separator come first, then the 17 channels, then two closing entries
    // of which the last copies to all.
    ASSERT_EQ(copy.Items.size(), 2u + 17u + 2u);
    EXPECT_EQ(copy.Items[0].Caption, "выбрать каналы...");
    EXPECT_EQ(copy.Items[0].Tag, AICopyPickTag);
    EXPECT_TRUE(copy.Items[1].Separator);
    EXPECT_EQ(copy.Items.back().Caption, "во все каналы");
    EXPECT_EQ(copy.Items.back().Tag, AICopyAllTag);
    for (unsigned i = 0; i < 17; ++i) {
        const TMenuItem& item = copy.Items[2 + i];
        EXPECT_EQ(item.Caption, "канал " + page.Config->Info.AIChannels[i + 1].Name);
        // The source channel is left out, so entry i stands for channel i + 1 and the tag carries
        // that channel number in its low bits.
        EXPECT_EQ(item.Tag, AICopyTag | static_cast<std::int32_t>(i + 1));
        // Only the 17th entry opens a new column. In the copy menu the two leading entries do not
        // count towards the 16; the swap menu has none, so there the index is plain i.
        EXPECT_EQ(item.Break, i == 16) << i;
        EXPECT_EQ(swap.Items[i].Break, i == 16) << i;
    }
    EXPECT_EQ(copy.Items[2].Hint, "Копировать в канал " + page.Config->Info.AIChannels[1].Name +
                                      "|Копировать текущую конфигурацию в канал " +
                                      page.Config->Info.AIChannels[1].Name);
    EXPECT_TRUE(copy.Enabled);
    EXPECT_TRUE(swap.Enabled);
    EXPECT_EQ(swap.Items.size(), 17u);
}

TEST(ConfigAISignalMenu, ASignalNoOtherChannelTakesDisablesCopyAndSwap) {
    SignalPage page;
    auto& channels = page.Config->Info.AIChannels;
    // Channel 0 alone takes descriptor 6 (the CAN input).
    for (unsigned j = 1; j < channels.size(); ++j) channels[j].SignalCount = 5;
    page.On(12);
    const TMenuItem menu = BuildAISignalMenu(*page.Config, 0);
    // The entry stays in the menu, greyed and without children, rather than disappearing.
    EXPECT_FALSE(page.Sub(menu, "копировать в").Enabled);
    EXPECT_TRUE(page.Sub(menu, "копировать в").Items.empty());
    EXPECT_FALSE(page.Sub(menu, "поменять с").Enabled);

    // A channel whose signal the others take, while they are on one it
    // lacks, may be copied but not swapped.
    page.On(1);
    for (unsigned j = 1; j < channels.size(); ++j) {
        // Descriptor 6 needs a count of at least 7, so the count is raised before the channel is
        // put on type 12.
        channels[j].SignalCount = 7;
        page.On(12, j);
    }
    // A count of 5 covers descriptors 0 to 4. Channel 0 can no longer take type 12 from the
    // others, while its own type 1 at descriptor 1 still fits them. Copying needs only that one
    // direction; a swap needs both.
    channels[0].SignalCount = 5;
    const TMenuItem second = BuildAISignalMenu(*page.Config, 0);
    EXPECT_TRUE(page.Sub(second, "копировать в").Enabled);
    EXPECT_FALSE(page.Sub(second, "поменять с").Enabled);
}

TEST(ConfigAISignalMenu, CopyToAllGoesInChannelOrder) {
    SignalPage page;
    TRegAIConfig& source = page.On(1);
    source.Label = "Давление";
    source.Units = "МПа";
    page.Choose(AICopyAllTag);
    std::vector<int> expected;
    for (unsigned j = 1; j < 4; ++j) {
        EXPECT_EQ(page.Config->AI[j].Label, "Давление");
        EXPECT_EQ(page.Config->AI[j].Units, "МПа");
        // Four rows for each target in rising channel order, and none for the source, which did
        // not change.
        for (int k = 0; k < 4; ++k) expected.push_back(AIGridRow(static_cast<int>(j), k));
    }
    EXPECT_EQ(page.Host.Rows, expected);
}

TEST(ConfigAISignalMenu, CopyToChosenChannelsThroughTheDialog) {
    SignalPage page;
    TRegAIConfig& source = page.On(1);
    source.Label = "Насос";
    // This label serves twice: it must appear in the candidate's caption, and it must survive
    // because channel 2 is not among the targets.
    page.Config->AI[2].Label = "резерв";
    page.Host.Targets = std::vector<unsigned>{1, 3};
    page.Choose(AICopyPickTag);
    const auto& names = page.Config->Info.AIChannels;
    ASSERT_EQ(page.Host.Candidates.size(), 3u);
    // Candidates leave out the source, so index 1 is channel 2. A label follows the channel name
    // in brackets.
    EXPECT_EQ(page.Host.Candidates[1].Caption, names[2].Name + " (резерв)");
    EXPECT_EQ(page.Host.Candidates[1].Channel, 2u);
    EXPECT_FALSE(page.Host.Candidates[1].Settings.empty());
    EXPECT_EQ(page.Host.Source.rfind(names[0].Name + " (Насос) [", 0), 0u) << page.Host.Source;
    EXPECT_EQ(page.Host.Source.back(), ']');
    EXPECT_EQ(page.Config->AI[1].Label, "Насос");
    EXPECT_EQ(page.Config->AI[2].Label, "резерв");
    EXPECT_EQ(page.Config->AI[3].Label, "Насос");

    // A cancelled dialog copies nothing.
    page.Host.Targets.reset();
    // Makes the source differ from the earlier copy in channel 1, so that a copy made in spite of
    // the cancel would be seen.
    page.Config->AI[0].Label = "другое";
    page.Choose(AICopyPickTag);
    EXPECT_EQ(page.Config->AI[1].Label, "Насос");
}

TEST(ConfigAISignalMenu, SwapRefreshesBothChannelsAndTheCaption) {
    SignalPage page;
    page.On(1).Label = "первый";
    TRegAIConfig& other = page.On(6, 2);
    other.Label = "второй";
    // The low bits name the partner channel. The click is on channel 0, so the returned caption
    // must describe the signal that has just arrived there from channel 2.
    const std::string caption = page.Choose(AISwapTag | 2);
    EXPECT_EQ(page.Config->AI[0].Label, "второй");
    EXPECT_EQ(page.Config->AI[0].GetSignalType(), 6);
    EXPECT_EQ(page.Config->AI[2].Label, "первый");
    EXPECT_EQ(caption, SignalText(*page.Config, 0));
    std::vector<int> expected;
    // The clicked channel is repainted before its partner.
    for (int c : {0, 2})
        for (int k = 0; k < 4; ++k) expected.push_back(AIGridRow(c, k));
    EXPECT_EQ(page.Host.Rows, expected);

    // With itself: nothing.
    page.Host.Rows.clear();
    page.Choose(AISwapTag | 0);
    EXPECT_EQ(page.Config->AI[0].Label, "второй");
    EXPECT_TRUE(page.Host.Rows.empty());
}
