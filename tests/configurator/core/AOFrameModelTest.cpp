// The analog output frame over a configuration: layout by device, cells and
// editors of the two output kinds, the type menu with its protocol, copy
// and swap submenus, row moves, and the section's check.

#include <gtest/gtest.h>

#include "ScriptedFrameHost.h"
#include "configurator/core/Configaoframe.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace frametest;
using testsupport::ConfigBuilder;

namespace {

// Positions in the output source list, not kind codes: the tests store them in ControlTypeIndex
// and index AOControlTypeNames with them. They hold for a device built with the option mask below.
constexpr int AOFMathSource = 1, AOFEthernetSource = 4, AOFRegulatorSource = 6;
// Bit 25 is the one the section check case clears again to make a stored regulator source
// unsupported.
constexpr std::uint32_t AOFAllSources = 1u << 6 | 1u << 7 | 1u << 17 | 1u << 25 | 1u << 30;

// ae АЕ outputs then ve ВЕ outputs, with every output source.
std::unique_ptr<TRegConfig> AOFOutputs(unsigned ae, unsigned ve, std::uint32_t firmware = RegVersion(2, 1, 160, 60),
                                    unsigned regulators = 4) {
    ConfigBuilder builder(firmware);
    builder.AO(ae, ve);
    // Zero leaves the builder's Regulators call out altogether, which is what the firmware tests
    // with old or plain devices pass.
    if (regulators) builder.Regulators(regulators);
    builder.Device().Options(AOFAllSources).SerialPorts(2, 0x0E);
    return builder.Make();
}

// Ties a model to a scripted host. Host must stay declared before Model, because members are built
// in declaration order and Model's constructor takes Host. The configuration is borrowed by
// address, so it has to outlive this object; tests change it after construction and expect the
// next call to see the change.
struct AOFrame {
    explicit AOFrame(TRegConfig& config) : Model(Host) { Model.SetConfig(&config); }
    TScriptedFrameHost Host;
    TAOFrameModel Model;
    // Channels count from zero here and grid rows start with the heading rows, so channel 0 is row
    // 2 and channel 1 is row 3.
    rtl::TGridCellLook Look(int col, unsigned ch, bool focused = false) {
        rtl::TGridCellLook look;
        Model.DescribeCell(col, int(ch) + TAOFrameModel::FixedRows, focused, look);
        return look;
    }
    // Turns a refused CreateEditor into nullopt, so a test can ask whether a cell is editable and
    // read the editor's limits with one call.
    std::optional<rtl::TGridEditor> Editor(int col, unsigned ch) {
        rtl::TGridEditor e;
        if (!Model.CreateEditor(col, int(ch) + TAOFrameModel::FixedRows, e)) return std::nullopt;
        return e;
    }
    // Plays a press of the cell's button and returns the text it leaves in the editor. The menu
    // path, and a dialog answer if the dialog is to be accepted, must be queued in Host
    // beforehand.
    std::string Click(int col, unsigned ch) {
        rtl::TGridEditor e;
        Model.CreateEditor(col, int(ch) + TAOFrameModel::FixedRows, e);
        Model.EditorButtonClick(col, int(ch) + TAOFrameModel::FixedRows, e);
        return e.Text;
    }
};

using AOC = TAOFrameModel::TCol;
const auto AOFGrey = rtl::TGridBackground::ButtonFace;

}  // namespace

TEST(AOFrameLayout, ScaledColumnsFollowTheDevicesВЕOutputs) {
    const auto plain = AOFOutputs(2, 0);
    AOFrame a(*plain);
    const rtl::TGridLayout& l = a.Model.Layout();
    EXPECT_EQ(l.ColCount(), 23);
    // Two heading rows plus one row per output: 2 + 2.
    EXPECT_EQ(l.RowCount(), 4);
    EXPECT_EQ(l.FixedRows(), 2);
    // A zero width takes the scale columns out of view while the column count stays 23, so column
    // numbers mean the same on every device.
    for (int col : {AOC::colLow, AOC::colHigh, AOC::colDigits, AOC::colUnits, AOC::colExternal}) EXPECT_EQ(l.ColWidth(col), 0) << col;
    EXPECT_EQ(l.ColWidth(AOC::colDescription), 140);
    EXPECT_EQ(l.ColWidth(AOC::colEventNo), 25);
    EXPECT_EQ(l.ColWidth(AOC::colOnDelay), 112);  // trunc(1.6 × 70)
    EXPECT_EQ(l.ColWidth(AOC::colErrorAction), 70);
    // Spans read as columns by rows: the event heading covers eight columns of the first heading
    // row, while the CANTx heading covers one column over both rows.
    EXPECT_EQ(l.CellSpan(AOC::colEventNo, 0), (rtl::TGridSpan{8, 1}));
    EXPECT_EQ(l.CellSpan(AOC::colCANTx, 0), (rtl::TGridSpan{1, 2}));
    EXPECT_EQ(l.CellSpan(AOC::colHigh, 0), (rtl::TGridSpan{0, 0}));

    // A single ВЕ output is enough to open the scale columns for the whole grid, the АЕ row
    // included.
    const auto mixed = AOFOutputs(1, 1);
    AOFrame b(*mixed);
    for (int col : {AOC::colLow, AOC::colHigh, AOC::colDigits, AOC::colUnits}) EXPECT_EQ(b.Model.Layout().ColWidth(col), 70);
    EXPECT_EQ(b.Model.Layout().ColWidth(AOC::colExternal), 140);

    // Old firmware: no error value, log options or delays.
    const auto old = AOFOutputs(2, 0, RegVersion(2, 1, 60), 0);
    AOFrame c(*old);
    for (int col : {AOC::colErrorAction, AOC::colLogMode, AOC::colAckMode, AOC::colOnDelay, AOC::colOffDelay})
        EXPECT_EQ(c.Model.Layout().ColWidth(col), 0) << col;
}

TEST(AOFrameLayout, AnАЕRowShowsTheScaleGreyWithoutEditorsAndAВЕRowEditsIt) {
    const auto config = AOFOutputs(1, 1);
    // An АЕ output can carry a stored scale, so the cell shows it in grey instead of going blank.
    config->AO[0].ScaleHigh.SetDouble(2.5);
    AOFrame f(*config);
    const auto ae = f.Look(AOC::colHigh, 0);
    EXPECT_EQ(ae.Text, "2,5") << "the value is shown";
    EXPECT_EQ(ae.Background, AOFGrey);
    // The third argument marks the cell as focused, and focus takes precedence over the grey.
    EXPECT_EQ(f.Look(AOC::colHigh, 0, true).Background, rtl::TGridBackground::Default) << "no grey in focus";
    // The same five columns are asked for both rows: channel 0 is the АЕ output and refuses an
    // editor, channel 1 is the ВЕ output and gives one.
    for (int col : {AOC::colLow, AOC::colHigh, AOC::colDigits, AOC::colUnits, AOC::colExternal}) {
        EXPECT_FALSE(f.Editor(col, 0)) << col;
        EXPECT_TRUE(f.Editor(col, 1)) << col;
    }
    const auto low = f.Editor(AOC::colLow, 1);
    EXPECT_EQ(low->Kind, rtl::TGridEditorKind::Numeric);
    EXPECT_EQ(low->Format, "0.0#####");
    EXPECT_DOUBLE_EQ(low->Max, 999999.9);
    const auto digits = f.Editor(AOC::colDigits, 1);
    EXPECT_DOUBLE_EQ(digits->Min, 1);
    EXPECT_DOUBLE_EQ(digits->Max, 4);
    EXPECT_EQ(f.Editor(AOC::colUnits, 1)->MaxLength, 7);
    EXPECT_EQ(f.Look(AOC::colExternal, 1).Background, rtl::TGridBackground::Default);
}

TEST(AOFrameCells, KeepingTheCurrentValueGreysTheValueCellAtOnce) {
    const auto config = AOFOutputs(2, 0);
    AOFrame f(*config);
    // The value cell starts out editable, so the refusal at the end is the effect of the stored
    // action and not a default.
    ASSERT_TRUE(f.Editor(AOC::colErrorValue, 1));
    auto action = *f.Editor(AOC::colErrorAction, 1);
    EXPECT_EQ(action.Items, (std::vector<std::string>{"фикс. значение", "сохр. текущее"}));
    // The item position is the stored code: item 1 becomes ErrorMode 1.
    action.ItemIndex = 1;
    // StoreEditor takes a grid row, so 3 means channel 1 behind the two heading rows.
    f.Model.StoreEditor(AOC::colErrorAction, 3, action);
    EXPECT_EQ(config->AO[1].ErrorMode, 1);
    // The value cell's look depends on the action cell beside it, so storing the action has to
    // repaint the row or the old value would stay on screen.
    EXPECT_EQ(f.Host.Repainted, std::vector<int>{3});
    EXPECT_EQ(f.Look(AOC::colErrorValue, 1).Background, AOFGrey);
    EXPECT_TRUE(f.Look(AOC::colErrorValue, 1).Text.empty());
    EXPECT_FALSE(f.Editor(AOC::colErrorValue, 1));
}

TEST(AOFrameCells, EventCellsAndAStoredUnknownEventType) {
    const auto config = AOFOutputs(2, 0);
    AOFrame f(*config);
    EXPECT_EQ(f.Look(AOC::colEventType, 0).Text, "Обрыв");
    // With its default flags the event leaves the number cell grey, yet the log mode cell keeps
    // the normal window colour because it can still be set.
    EXPECT_EQ(f.Look(AOC::colEventNo, 0).Background, AOFGrey);
    EXPECT_EQ(f.Look(AOC::colLogMode, 0).Background, rtl::TGridBackground::Window);
    // The low bits hold the event type and 0x10 belongs to the log bits, so 0x13 is type 3 with
    // logging on. No name exists for type 3, and the cell falls back to the number in braces on
    // red.
    config->AO[0].Event.Flags = 0x13;  // logged as an event, type 3
    const auto type = f.Look(AOC::colEventType, 0);
    EXPECT_EQ(type.Text, "{3}");
    EXPECT_EQ(type.Background, rtl::TGridBackground::Red);
    EXPECT_EQ(f.Look(AOC::colAction1, 0).Background, rtl::TGridBackground::LightGreen) << "an active event";

    f.Host.MenuAnswers.push_back({"Обрыв (Обрыв цепи)"});
    EXPECT_EQ(f.Click(AOC::colEventType, 0), "Обрыв");
    // Picking type 0 replaces the 3 in 0x13 and nothing else, which gives 0x10.
    EXPECT_EQ(config->AO[0].Event.Flags, 0x10) << "the log bits are kept";
}

TEST(AOFrameTypeMenu, ParametersItemFromFirmware2_1_110) {
    // The two devices lie on either side of the firmware gate and differ in nothing else, so the
    // item's presence can be put down to the version.
    const auto old = AOFOutputs(1, 0, RegVersion(2, 1, 100), 0);
    AOFrame a(*old);
    const TMenuItem oldMenu = a.Model.TypeMenu(0);
    EXPECT_FALSE(FindLeaf(oldMenu, {"параметры"}));
    const auto recent = AOFOutputs(1, 0, RegVersion(2, 1, 140), 0);
    AOFrame b(*recent);
    // FindLeaf hands back a pointer, so the menu is kept in a local for as long as the item is
    // read.
    const TMenuItem menu = b.Model.TypeMenu(0);
    const TMenuItem* params = FindLeaf(menu, {"параметры"});
    ASSERT_TRUE(params);
    EXPECT_FALSE(params->Enabled) << "the first source has no parameters";
}

TEST(AOFrameTypeMenu, AnEthernetProtocolOpensTheSignalDialogAndCancelChangesNothing) {
    const auto config = AOFOutputs(2, 0);
    AOFrame f(*config);
    // A copy of the whole channel, so the comparison after the cancel covers fields this test
    // doesn't name.
    const TRegAOConfig before = config->AO[0];
    const std::string ethernet = config->Info.AOControlTypeNames[AOFEthernetSource];
    // No dialog answer is queued for this click, and the host then treats the signal dialog as
    // cancelled.
    f.Host.MenuAnswers.push_back({ethernet, "Modbus UDP"});
    f.Click(AOC::colType, 0);
    ASSERT_EQ(f.Host.AOSignalCalls.size(), 1u);
    EXPECT_EQ(f.Host.AOSignalCalls[0].TypeIndex, AOFEthernetSource);
    // The protocol picked in the submenu reaches the dialog as a code, 1 for Modbus UDP, before
    // anything is stored in the channel.
    EXPECT_EQ(f.Host.AOSignalCalls[0].EthProtocol, 1);
    EXPECT_TRUE(config->AO[0] == before);
    EXPECT_TRUE(f.Host.Repainted.empty());

    f.Host.MenuAnswers.push_back({ethernet, "Modbus UDP"});
    // With the dialog accepted the same menu path stores both the source and the protocol, and
    // repaints row 2, which is channel 0.
    f.Host.DialogAnswers.push_back(true);
    EXPECT_EQ(f.Click(AOC::colType, 0), "Modbus UDP");
    EXPECT_EQ(config->AO[0].ControlTypeIndex, std::uint32_t(AOFEthernetSource));
    EXPECT_EQ(config->AO[0].EthProtocol, 1);
    EXPECT_EQ(f.Host.Repainted, std::vector<int>{2});
}

TEST(AOFrameTypeMenu, CopyAndSwapBreakIntoColumnsAfterSixteenChannels) {
    const auto config = AOFOutputs(18, 0);
    AOFrame f(*config);
    const TMenuItem menu = f.Model.TypeMenu(0);
    const TMenuItem* copy = FindLeaf(menu, {"копировать в"});
    const TMenuItem* swap = FindLeaf(menu, {"поменять с"});
    ASSERT_TRUE(copy && swap);
    // Eighteen channels leave 17 targets once the source is left out. The other four entries are
    // the choice of channels, the item for all channels and a separator next to each.
    ASSERT_EQ(copy->Items.size(), 17u + 4u);
    EXPECT_EQ(copy->Items.front().Caption, "выбрать каналы...");
    EXPECT_TRUE(copy->Items[1].Separator);
    EXPECT_EQ(copy->Items.back().Caption, "во все каналы");
    EXPECT_TRUE(copy->Items[copy->Items.size() - 2].Separator);
    // Collects the places where a new menu column starts, counted from the first channel entry.
    // Copy has two entries ahead of its channels and swap has none, hence the different start
    // values below.
    const auto breaks = [](const TMenuItem& sub, std::size_t first) {
        std::vector<std::size_t> r;
        for (std::size_t i = first; i < sub.Items.size(); ++i)
            if (sub.Items[i].Break) r.push_back(i - first);
        return r;
    };
    // Place 16 is the seventeenth target, so the first column holds sixteen channels. The break
    // counts targets and not menu entries.
    EXPECT_EQ(breaks(*copy, 2), std::vector<std::size_t>{16});
    EXPECT_EQ(breaks(*swap, 0), std::vector<std::size_t>{16});
    // The first target is channel 1, since a channel is not offered as a copy of itself.
    EXPECT_EQ(copy->Items[2].Caption, "канал " + config->Info.AOChannels[1].Name);
    // The hint holds a short and a long text with a bar between them.
    EXPECT_EQ(copy->Items[2].Hint, "Копировать в канал " + config->Info.AOChannels[1].Name +
                                       "|Копировать текущую конфигурацию в канал " + config->Info.AOChannels[1].Name);
}

TEST(AOFrameTypeMenu, CopyAndSwapStayWithinTheOutputKind) {
    const auto config = AOFOutputs(1, 2);
    AOFrame f(*config);
    const TMenuItem ae = f.Model.TypeMenu(0);
    // The lone АЕ output has no partner of its kind. Its submenus stay in the menu but are
    // disabled, so FindLeaf still finds them.
    EXPECT_FALSE(FindLeaf(ae, {"копировать в"})->Enabled);
    EXPECT_FALSE(FindLeaf(ae, {"поменять с"})->Enabled);
    const TMenuItem ve = f.Model.TypeMenu(1);
    EXPECT_EQ(Captions(*FindLeaf(ve, {"поменять с"})),
              std::vector<std::string>{"канал " + config->Info.AOChannels[2].Name});

    // "во все каналы" reaches the other ВЕ output and never the АЕ one.
    config->AO[1].Label = "насос";
    f.Host.MenuAnswers.push_back({"копировать в", "во все каналы"});
    f.Click(AOC::colType, 1);
    EXPECT_EQ(config->AO[2].Label, "насос");
    EXPECT_EQ(config->AO[0].Label, "");
}

TEST(AOFrameTypeMenu, CopyToChosenChannelsThroughTheDialog) {
    const auto config = AOFOutputs(3, 0);
    AOFrame f(*config);
    config->AO[0].Label = "клапан";
    f.Host.MenuAnswers.push_back({"копировать в", "выбрать каналы..."});
    f.Host.DialogAnswers.push_back(true);
    // The choice names channel indexes, not positions in the offered list: that list has two rows,
    // for channels 1 and 2, and 2 stands for the channel.
    f.Host.CopyChoice = {2};
    f.Click(AOC::colType, 0);
    ASSERT_EQ(f.Host.CopyRows.size(), 2u);
    EXPECT_EQ(f.Host.CopyRows[0].Index, 1);
    // rfind from position 0 is a prefix test. It fixes the channel name and label of the source
    // text and leaves the part after the bracket open.
    EXPECT_EQ(f.Host.CopySource.rfind(config->Info.AOChannels[0].Name + " (клапан) [", 0), 0u);
    EXPECT_EQ(config->AO[2].Label, "клапан");
    EXPECT_EQ(config->AO[1].Label, "");
}

TEST(AOFrameMoves, RowsMoveWithinTheirKindOnly) {
    const auto config = AOFOutputs(3, 2);
    AOFrame f(*config);
    // Three АЕ outputs take rows 2 to 4 and two ВЕ outputs rows 5 and 6, so the border between the
    // kinds runs between rows 4 and 5.
    EXPECT_TRUE(f.Model.CanMoveRow(4, 2));
    EXPECT_FALSE(f.Model.CanMoveRow(4, 5)) << "the last АЕ onto the first ВЕ";
    EXPECT_FALSE(f.Model.CanMoveRow(6, 2));
    EXPECT_TRUE(f.Model.CanMoveRow(5, 6));
    config->AO[2].Label = "третий";
    // A move is carried out as a series of pair exchanges, each building on the one before, so
    // they must run in the order given. Row 4 to row 2 takes channel 2 to channel 0.
    for (const auto& [a, b] : rtl::GridMoveExchanges(4, 2)) f.Model.ExchangeRows(a, b);
    EXPECT_EQ(config->AO[0].Label, "третий");
}

TEST(AOFrameCheck, FirstFailureNamesTheChannelAndItsColumn) {
    // One defect per case, applied to a fresh configuration. An empty message on a failing case
    // means that just the start of the text is compared.
    struct Case {
        const char* what;
        std::function<void(TRegConfig&)> setUp;
        int col;  // -1: passes
        std::string message;
    };
    // Builds a setup step for a regulator source. The inner lambda captures by value because it
    // runs after this call has returned.
    const auto regulatorOutput = [](unsigned regulator, std::uint8_t mode) {
        return [=](TRegConfig& c) {
            c.AO[0].ControlTypeIndex = AOFRegulatorSource;
            c.AO[0].RegulatorIndex = regulator;
            // Regulator 4 lies past the four that exist, so there is no mode to set and the index
            // alone is at fault. Messages count from one and call it 5.
            if (regulator < c.Ctl.size()) c.Ctl[regulator].Mode = mode;
        };
    };
    const std::vector<Case> cases = {
        {"regulator type without regulators",
         [](TRegConfig& c) {
             // The source is stored as usual and the device option then removed, which leaves a
             // channel with a source the device no longer offers.
             c.AO[0].ControlTypeIndex = AOFRegulatorSource;
             c.Info.Options &= ~(1u << 25);
         },
         AOC::colType, "Канал АЕ1: выбранный тип не поддерживается"},
        {"regulator 5 of 4", regulatorOutput(4, 1), AOC::colType,
         "Канал АЕ1: выбранный номер регулятора (5) отсутствует в регистраторе"},
        {"regulator off", regulatorOutput(1, 0), AOC::colType, "Канал АЕ1: выбранный регулятор (Рег2) не сконфигурирован"},
        {"regulator in mode 2", regulatorOutput(0, 2), AOC::colType,
         "Канал АЕ1: тип регулятора Рег1 (ПДД (МЭО)) не поддерживается совместно с режимом выхода \"ЦАП\".\n"
         "Необходимо, чтобы тип регулятора и режим выхода были одного типа."},
        {"regulator in mode 1", regulatorOutput(0, 1), -1, ""},
        {"bad expression",
         [](TRegConfig& c) {
             c.AO[0].ControlTypeIndex = AOFMathSource;
             c.AO[0].Expression = "1+";
         },
         AOC::colExpr, ""},
        {"empty expression", [](TRegConfig& c) { c.AO[0].ControlTypeIndex = AOFMathSource; }, -1, ""},
        {"НП = ВП",
         [](TRegConfig& c) {
             // A scale value is an integer with a count of decimals: {5, 1} is 0.5 and {50, 2} is
             // 0.50. They are equal, so the check fails, although the raw 5 is below the raw 50.
             c.AO[2].ScaleLow = {5, 1};
             c.AO[2].ScaleHigh = {50, 2};
         },
         AOC::colLow, "Канал ВЕ3: значение НП должно быть меньше ВП"},
        {"НП < ВП",
         [](TRegConfig& c) {
             // One hundredth more is enough: 0.51 is above 0.5.
             c.AO[2].ScaleLow = {5, 1};
             c.AO[2].ScaleHigh = {51, 2};
         },
         -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto config = AOFOutputs(2, 1);
        c.setUp(*config);
        AOFrame f(*config);
        int errors = 0;
        f.Model.OnError = [&] { ++errors; };
        testsupport::TScriptedPrompt prompt;
        TRecordingFocus focus;
        const bool passed = f.Model.Validate(focus, prompt);
        EXPECT_EQ(passed, c.col < 0);
        if (c.col < 0) {
            EXPECT_TRUE(prompt.Shown.empty());
            // A passing check has no column or message to compare.
            continue;
        }
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(focus.Col, c.col);
        // Validate reports the channel index here and not the grid row: the ВЕ output is 2, though
        // its grid row is 4.
        EXPECT_EQ(focus.Row, c.col == AOC::colLow ? 2 : 0);
        ASSERT_EQ(prompt.Shown.size(), 1u);
        if (!c.message.empty())
            EXPECT_EQ(prompt.Shown[0].second, c.message);
        else
            EXPECT_EQ(prompt.Shown[0].second.rfind("Канал АЕ1\n", 0), 0u) << prompt.Shown[0].second;
    }
}
