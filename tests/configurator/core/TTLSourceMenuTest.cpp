/*
 * Checks the menu that opens on a totaliser's source cell and what its choices do to the
 * configuration. MakeTTLSourceMenu builds the items for one totaliser, and the Tag of the chosen
 * item goes to ApplyTTLSourceChoice, which changes the configuration and reports whether nothing,
 * the totaliser itself or others changed. Choices that need a dialog go through the asker, which
 * is scripted here. The firmware decides which menu appears: source kinds on the newer version, a
 * plain channel picker on the older one.
 */
#include <gtest/gtest.h>

#include "GridFakes.h"
#include "configurator/core/Ttlsourcemenu.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using namespace gridfakes;

namespace {

// Stands in for the dialogs: it records what it was given and returns the prepared answer. An
// answer that is not set acts as Cancel, so a test must fill it before a choice that should
// succeed.
class TScriptedSourceAsker final : public TTTLSourceAsker {
public:
    std::optional<std::vector<int>> Picked;
    std::string Source;
    std::vector<TTTLCopyCandidate> Candidates;
    std::optional<TTTLConnection> Connection;  // none: cancelled
    // The connection as the dialog received it, stored before the answer replaces it.
    TTTLConnection Shown;
    std::optional<std::vector<int>> PickCopyTargets(const std::string& source,
                                                    const std::vector<TTTLCopyCandidate>& candidates) override {
        Source = source;
        Candidates = candidates;
        return Picked;
    }
    bool EditConnection(const TRegConfig&, TTTLConnection& connection) override {
        Shown = connection;
        // On Cancel the caller's connection is left as it came.
        if (!Connection) return false;
        connection = *Connection;
        return true;
    }
};

// A device with four analog inputs and the given number of totalisers; the option bits influence,
// among other things, which serial ports exist.
std::unique_ptr<TRegConfig> Totalisers(std::uint32_t firmware, unsigned count, std::uint32_t options = 0) {
    testsupport::ConfigBuilder builder(firmware);
    builder.AI(4).Totalisers(count).Device().Options(options);
    return builder.Make();
}

constexpr std::uint32_t KindsFw = RegVersion(2, 1, 160);
constexpr std::uint32_t ChannelFw = RegVersion(2, 1, 100);

}  // namespace

TEST(TTLSourceMenu, CopyAndSwapListTheOtherTotalisers) {
    auto one = Totalisers(KindsFw, 1);
    const TMenuItem lonely = MakeTTLSourceMenu(*one, 0);
    const TMenuItem* copy = FindItem(lonely, "копировать в");
    const TMenuItem* swap = FindItem(lonely, "поменять с");
    ASSERT_TRUE(copy && swap);
    // With a single totaliser there is no target, so both items stay in the menu but are disabled.
    EXPECT_FALSE(copy->Enabled);
    EXPECT_FALSE(swap->Enabled);

    auto many = Totalisers(KindsFw, 20);
    const TMenuItem menu = MakeTTLSourceMenu(*many, 3);
    copy = FindItem(menu, "копировать в");
    swap = FindItem(menu, "поменять с");
    ASSERT_TRUE(copy && swap);
    EXPECT_TRUE(copy->Enabled);
    // Nineteen other totalisers plus four extra entries: the picker and a separator in front, a
    // separator and "all channels" behind.
    ASSERT_EQ(copy->Items.size(), 19u + 4u);
    EXPECT_EQ(copy->Items.front().Caption, "выбрать каналы...");
    EXPECT_EQ(copy->Items.front().Tag, TTLCopyPickTag);
    EXPECT_TRUE(copy->Items[1].Separator);
    EXPECT_TRUE(copy->Items[copy->Items.size() - 2].Separator);
    EXPECT_EQ(copy->Items.back().Caption, "во все каналы");
    EXPECT_EQ(copy->Items.back().Tag, TTLCopyAllTag);
    // The totalisers: all but the one clicked, a second column from the 17th.
    for (int i = 0; i < 19; ++i) {
        const TMenuItem& item = copy->Items[static_cast<std::size_t>(i) + 2];
        // The clicked totaliser 3 is skipped: i = 2 is totaliser 2 and i = 3 is already totaliser
        // 4.
        const unsigned other = static_cast<unsigned>(i < 3 ? i : i + 1);
        EXPECT_EQ(item.Tag, TTLCopyTag(other)) << i;
        EXPECT_EQ(item.Caption, "канал " + many->Info.TotaliserNames[static_cast<int>(other)]);
        // The break sits on the item with i = 16 alone, which starts the second column.
        EXPECT_EQ(item.Break, i == 16) << i;
    }
    // The hint holds a short text and a long one, divided by a vertical bar.
    EXPECT_EQ(copy->Items[2].Hint, "Копировать в канал " + many->Info.TotaliserNames[0] +
                                       "|Копировать текущую конфигурацию в канал " + many->Info.TotaliserNames[0]);
    // The swap list has no extra entries, so its indexes are not shifted by two as in the copy
    // list.
    ASSERT_EQ(swap->Items.size(), 19u);
    EXPECT_EQ(swap->Items[3].Tag, TTLSwapTag(4));
    EXPECT_TRUE(swap->Items[16].Break);
}

TEST(TTLSourceMenu, CopiesAndSwapsWholeTotalisers) {
    auto c = Totalisers(KindsFw, 4);
    TScriptedSourceAsker asker;
    for (unsigned i = 0; i < 4; ++i) c->TTL[i].Label = "t" + std::to_string(i);
    c->TTL[1].Step = 2.5f;
    c->TTL[1].SourceType = TTLSourceExpression;
    // A snapshot taken before the changes, used later to tell whether the copies are exact.
    const TRegTTLConfig source = c->TTL[1];

    EXPECT_EQ(ApplyTTLSourceChoice(*c, 1, TTLSwapTag(3), asker), TTTLSourceChange::Others);
    EXPECT_EQ(c->TTL[3].Label, "t1");
    EXPECT_EQ(c->TTL[1].Label, "t3");
    // The channel name belongs to the position and does not move with the swapped settings.
    EXPECT_EQ(c->TTL[3].NameText(), c->Info.TotaliserNames[3]);
    // Swapping the same pair again restores the start, so totaliser 1 equals the snapshot before
    // it is copied.
    ApplyTTLSourceChoice(*c, 3, TTLSwapTag(1), asker);

    EXPECT_EQ(ApplyTTLSourceChoice(*c, 1, TTLCopyAllTag, asker), TTTLSourceChange::Others);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(c->TTL[i], source) << i;
        // Copying keeps each target's own Index although the settings are equal, so the comparison
        // above must not depend on it.
        EXPECT_EQ(c->TTL[i].Index, i);
    }

    // Picked targets: the dialog sees the source and the others.
    c->TTL[0].Label = "Пар";
    c->TTL[2].Step = 9;
    asker.Picked = std::vector<int>{2};
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, TTLCopyPickTag, asker), TTTLSourceChange::Others);
    // rfind with position 0 returns 0 just when the text starts with the given prefix; the rest of
    // the description is left open.
    EXPECT_EQ(asker.Source.rfind(c->Info.TotaliserNames[0] + " (Пар) [источник: мат. выражение; ", 0), 0u);
    ASSERT_EQ(asker.Candidates.size(), 3u);
    EXPECT_EQ(asker.Candidates[0].Index, 1);
    EXPECT_EQ(asker.Candidates[0].Channel, c->Info.TotaliserNames[1] + " (t1)");
    EXPECT_NE(asker.Candidates[0].Settings.find("; шаг: " + c->TTL[1].GetStepText() + ";"), std::string::npos) << asker.Candidates[0].Settings;
    EXPECT_EQ(c->TTL[2], c->TTL[0]);
    // Totaliser 3 was offered but not picked, so it keeps the label from the earlier copy.
    EXPECT_EQ(c->TTL[3].Label, "t1");
    asker.Picked.reset();
    // A different step makes an unwanted copy visible after the cancelled dialog.
    c->TTL[2].Step = 9;
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, TTLCopyPickTag, asker), TTTLSourceChange::None);
    EXPECT_EQ(c->TTL[2].Step, 9.0f);
    // A totaliser copied onto itself counts as no change.
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, TTLCopyTag(0), asker), TTTLSourceChange::None);
}

TEST(TTLSourceMenu, SourceKindsAndTheirInputs) {
    auto c = Totalisers(KindsFw, 2, 1u << 26);
    TScriptedSourceAsker asker;
    c->TTL[0].SourceType = TTLSourceExpression;
    TMenuItem menu = MakeTTLSourceMenu(*c, 0);
    const char* const kinds[] = {"счетчик", "канал", "мат. выражение", "RS-485"};
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(menu.Items[static_cast<std::size_t>(k)].Caption, kinds[k]);
        EXPECT_EQ(menu.Items[static_cast<std::size_t>(k)].Checked, k == 2) << k;
        EXPECT_TRUE(menu.Items[static_cast<std::size_t>(k)].Enabled) << k;
    }
    const TMenuItem& inputs = menu.Items[1];
    ASSERT_EQ(inputs.Items.size(), 4u);
    EXPECT_EQ(inputs.Items[2].Caption, c->GetChannelFullNameOf(ckAI, 2));

    // Picking an input sets the source kind and the channel in one step.
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, inputs.Items[2].Tag, asker), TTTLSourceChange::Own);
    EXPECT_EQ(c->TTL[0].SourceType, TTLSourceChannel);
    EXPECT_EQ(c->TTL[0].SourceChannel, 2);
    EXPECT_EQ(TTLSourceText(*c, 0), c->GetChannelFullNameOf(ckAI, 2));
    menu = MakeTTLSourceMenu(*c, 0);
    EXPECT_TRUE(menu.Items[1].Items[2].Checked);
    // The check mark is on the chosen input and not on the parent item that opens the list.
    EXPECT_FALSE(menu.Items[1].Checked);

    ApplyTTLSourceChoice(*c, 0, TTLSourceCounter, asker);
    EXPECT_EQ(TTLSourceText(*c, 0), "счетчик");

    // RS-485: the dialog gets the stored connection; Cancel keeps everything.
    c->TTL[0].MbAddress = 4;
    // No Connection has been set yet, so this dialog is cancelled: the stored address 4 was shown,
    // but the source stays a counter.
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, TTLSourceSerial, asker), TTTLSourceChange::None);
    EXPECT_EQ(asker.Shown.Address, 4u);
    EXPECT_EQ(c->TTL[0].SourceType, TTLSourceCounter);
    // The checks below find 1 as the interface, 9 as the address and 300 as the register.
    asker.Connection = TTTLConnection{1, 0, 9, 1, 300, 0};
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, TTLSourceSerial, asker), TTTLSourceChange::Own);
    EXPECT_EQ(c->TTL[0].SourceType, TTLSourceSerial);
    EXPECT_EQ(c->TTL[0].MbInterface, 1);
    EXPECT_EQ(c->TTL[0].MbAddress, 9u);
    EXPECT_EQ(c->TTL[0].MbRegister, 300);

    // Without interfaces the kind cannot be chosen; without inputs neither
    // can an input.
    auto closed = Totalisers(KindsFw, 1, 1u << 26 | 1u << 4 | 1u << 5);
    EXPECT_EQ(closed->Info.SerialPortNames.Count(), 0);
    menu = MakeTTLSourceMenu(*closed, 0);
    ASSERT_EQ(menu.Items[3].Caption, "RS-485");
    EXPECT_FALSE(menu.Items[3].Enabled);
    testsupport::ConfigBuilder noInputs(KindsFw);
    noInputs.AI(0).Totalisers(1);
    auto bare = noInputs.Make();
    menu = MakeTTLSourceMenu(*bare, 0);
    EXPECT_FALSE(menu.Items[1].Enabled);
    bare->TTL[0].SourceType = TTLSourceChannel;
    // With no inputs there is no channel name to show, so the text falls back to the name of the
    // source kind.
    EXPECT_EQ(TTLSourceText(*bare, 0), "канал");
}

TEST(TTLSourceMenu, ChannelPickerCopiesTheInputsLabel) {
    auto c = Totalisers(ChannelFw, 2);
    TScriptedSourceAsker asker;
    c->AI[1].Label = "Расход";
    c->AI[1].Units = "т/ч";
    c->AI[2].Label = "Резерв";
    c->AI[2].Units = "кг";
    // This signal value turns the third input off, as the assertions below confirm.
    c->AI[2].Signal = 0xFF;
    ASSERT_TRUE(c->AI[1].IsOn());
    ASSERT_FALSE(c->AI[2].IsOn());
    c->TTL[0].Units = "м3";

    // On this firmware the tag packs a channel reference: the kind in the upper 16 bits, the index
    // in the lower 16.
    const std::int32_t second = static_cast<std::int32_t>(ckAI << 16 | 1);
    const TMenuItem menu = MakeTTLSourceMenu(*c, 0);
    EXPECT_EQ(menu.Items[0].Caption, " нет");
    EXPECT_EQ(ApplyTTLSourceChoice(*c, 0, second, asker), TTTLSourceChange::Own);
    EXPECT_EQ(c->TTL[0].GetSourceChannel(), (TRegChannelRef{ckAI, 1}));
    EXPECT_EQ(c->TTL[0].Label, "Расход");
    EXPECT_EQ(c->TTL[0].Units, c->GetAIUnitsOf(1));

    // Units are set back first, so that the next choice shows whether they are overwritten: an
    // input that is off passes on its label but not its units.
    c->TTL[0].Units = "м3";
    ApplyTTLSourceChoice(*c, 0, static_cast<std::int32_t>(ckAI << 16 | 2), asker);
    EXPECT_EQ(c->TTL[0].Label, "Резерв");
    EXPECT_EQ(c->TTL[0].Units, "м3");

    // Tag 0 clears the channel, and the totaliser then counts as using an expression.
    ApplyTTLSourceChoice(*c, 0, 0, asker);
    EXPECT_EQ(c->TTL[0].GetSourceChannel().Kind, ckNone);
    EXPECT_TRUE(c->TTL[0].UsesExpression());
}

TEST(TTLSourceMenu, ConnectionNumbersMustFitTheirRanges) {
    // The function returns the refusal text, so an empty result means that the number is accepted.
    EXPECT_FALSE(CheckTTLConnectionNumber(0, 0, TTLMaxRegister));
    // The fraction does not count against the range: 65535.7 passes with an upper limit of 65535.
    EXPECT_FALSE(CheckTTLConnectionNumber(65535.7, 0, TTLMaxRegister));
    EXPECT_FALSE(CheckTTLConnectionNumber(247, TTLMinAddress, TTLMaxAddress));
    const std::optional<std::string> refusal = CheckTTLConnectionNumber(70000, 0, TTLMaxRegister);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, "Указано некорректное значение.\nВведите число в диапазоне от 0 до 65535");
    // Values under the lower limit are refused too: 0 is no valid address, though it is a valid
    // register.
    EXPECT_TRUE(CheckTTLConnectionNumber(0, TTLMinAddress, TTLMaxAddress));
    EXPECT_TRUE(CheckTTLConnectionNumber(-1, 0, TTLMaxRegister));
}
