// The discrete output frame over a configuration: which firmware edits the
// outputs at all, the columns by device, the control menu with its
// regulator submenu, copy, swap and row moves within an output's kind, the
// section's check, and the forms behind the signal and control dialogs.

#include <gtest/gtest.h>

#include "GridFakes.h"
#include "ScriptedFrameHost.h"
#include "configurator/core/Configdoframe.h"
#include "configurator/core/Dooutputforms.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace frametest;
using testsupport::ConfigBuilder;

namespace {

// Positions in the control source list from 2.1.151 with regulators.
constexpr std::uint32_t DOFMath = 1, DOFRegulator = 4;

// own device outputs, then external ones (kind 2), with regulators.
std::unique_ptr<TRegConfig> DOFOutputs(std::uint32_t firmware, unsigned own, unsigned external = 0,
                                       unsigned regulators = 2) {
    // Both kinds share one list: own outputs take the first indices and external ones follow. With
    // own = 3 and external = 2, outputs 0 to 2 are the device's and 3 and 4 are external.
    ConfigBuilder builder(firmware);
    builder.DO(own, external).Regulators(regulators);
    builder.Device().Options(1u << 30).SerialPorts(2, 0x0E);
    auto config = builder.Make();
    TRegInfo& info = config->Info;
    for (unsigned i = own; i < own + external; ++i) {
        // The kind is set before the name is built again, and the tests rely on external outputs
        // being named like РВ3 or РВ5.
        info.DOChannels[i].Kind = 2;
        info.DOChannels[i].BuildName(i);
    }
    // This runs after the loop so that the derived tables see the final kinds; built earlier, they
    // would describe the extra outputs as they were before.
    info.BuildDerivedTables();
    // Mode 0 counts as a regulator switched off, which the check reports. Turning them on here
    // leaves a test free to switch off just the one it is about.
    for (TRegCtlConfig& c : config->Ctl) c.Mode = 1;
    return config;
}

// Ties a model to a scripted host for one test. Host must stay declared before Model: members are
// built in declaration order and Model takes Host in its constructor. The model works on the
// caller's configuration through a pointer, so the configuration has to outlive this object. The
// helpers take an output number from 0 and add the fixed header rows, so output 0 is grid row 2.
struct DOFrame {
    explicit DOFrame(TRegConfig& config) : Model(Host) { Model.SetConfig(&config); }
    TScriptedFrameHost Host;
    TDOFrameModel Model;
    rtl::TGridCellLook Look(int col, unsigned n, bool focused = false) {
        rtl::TGridCellLook look;
        Model.DescribeCell(col, int(n) + TDOFrameModel::FixedRows, focused, look);
        return look;
    }
    // An empty result means that the model refuses to edit the cell, which the tests use as their
    // sign of a read-only cell.
    std::optional<rtl::TGridEditor> Editor(int col, unsigned n) {
        rtl::TGridEditor e;
        if (!Model.CreateEditor(col, int(n) + TDOFrameModel::FixedRows, e)) return std::nullopt;
        return e;
    }
    // The answer of CreateEditor is ignored on purpose, so a click can also be sent to a cell that
    // has no editor. The returned text is what the button shows after the click has been handled.
    std::string Click(int col, unsigned n) {
        rtl::TGridEditor e;
        Model.CreateEditor(col, int(n) + TDOFrameModel::FixedRows, e);
        Model.EditorButtonClick(col, int(n) + TDOFrameModel::FixedRows, e);
        return e.Text;
    }
};

using DOC = TDOFrameModel::TCol;
const std::uint32_t DOFCurrent = RegVersion(2, 1, 160, 0);

}  // namespace

// Leaving the grid alone shows as a layout with no columns, and the check must pass without a
// message even though the first output holds a mode that means nothing.
TEST(DOFrameLayout, FirmwareWithoutEditedOutputsKeepsTheGridAndPassesTheCheck) {
    // The rule is not a plain minimum version: 2.2.1 is the newest of the three and edits no
    // outputs, while the lower 2.1.160 does.
    for (const std::uint32_t firmware : {RegVersion(1, 10, 5, 9), RegVersion(2, 1, 53, 4), RegVersion(2, 2, 1, 0)}) {
        const auto config = DOFOutputs(firmware, 2, 0, 0);
        config->DO[0].Mode = 9;  // nonsense that no check may look at
        DOFrame f(*config);
        EXPECT_EQ(f.Model.Layout().ColCount(), 0) << std::hex << firmware;
        gridfakes::TRecordingFocus focus;
        testsupport::TScriptedPrompt prompt;
        EXPECT_TRUE(f.Model.Validate(focus, prompt));
        EXPECT_TRUE(prompt.Shown.empty());
    }
}

TEST(DOFrameLayout, ColumnsFollowTheDevice) {
    // Two device outputs and one external output make three rows, and the two header rows bring
    // the grid to five.
    const auto config = DOFOutputs(DOFCurrent, 2, 1);
    DOFrame f(*config);
    const rtl::TGridLayout& l = f.Model.Layout();
    EXPECT_EQ(l.ColCount(), 11);
    EXPECT_EQ(l.RowCount(), 5);
    EXPECT_EQ(l.FixedCols(), 1);
    EXPECT_EQ(l.FixedRows(), 2);
    // The other widths are multiples of this one; only the fixed column has a width of its own.
    const int w = 84;
    const int widths[] = {45, 2 * w, 3 * w, w, 3 * w, w, w, w, w, 3 * w, 3 * w};
    for (int col = 0; col < 11; ++col) EXPECT_EQ(l.ColWidth(col), widths[col]) << col;
    // A span is given as columns, then rows. The mode heading covers four columns of the top
    // header row, the external heading covers both header rows, and a cell hidden under either
    // reports a span of zero by zero.
    EXPECT_EQ(l.CellSpan(DOC::colMode, 0), (rtl::TGridSpan{4, 1}));
    EXPECT_EQ(l.CellSpan(DOC::colParams, 0), (rtl::TGridSpan{0, 0}));
    EXPECT_EQ(l.CellSpan(DOC::colExternal, 0), (rtl::TGridSpan{1, 2}));
    EXPECT_EQ(l.CellSpan(DOC::colExternal, 1), (rtl::TGridSpan{0, 0}));
    // Output numbers run on across the kinds: the first external output after two device outputs
    // is number 3, not 1.
    EXPECT_EQ(f.Look(DOC::colName, 2).Text, "РВ3");

    // From 2.1.160.50 the type lives in the mode; without external outputs
    // their column goes too.
    const auto split = DOFOutputs(RegVersion(2, 1, 160, 50), 2);
    // A PWM mode is what gives an output a device type, so the missing editor below comes from the
    // firmware and not from the mode.
    split->DO[0].Mode = domPWMHeat;
    DOFrame g(*split);
    // A column the device lacks keeps its place with width 0, so the column constants stay valid
    // for every firmware tested here.
    EXPECT_EQ(g.Model.Layout().ColWidth(DOC::colDeviceType), 0);
    EXPECT_EQ(g.Model.Layout().ColWidth(DOC::colExternal), 0);
    EXPECT_FALSE(g.Editor(DOC::colDeviceType, 0));

    // 2.1.54 has expressions but no polarity: the output cells stay grey.
    const auto early = DOFOutputs(RegVersion(2, 1, 54), 1, 0, 0);
    DOFrame e(*early);
    for (int col : {DOC::colParams, DOC::colDeviceType, DOC::colAlarmValue}) EXPECT_EQ(e.Model.Layout().ColWidth(col), 0);
    // The alarm action column stays visible and still shows its text; grey paint and the missing
    // mode editor are what mark the output as not editable.
    EXPECT_EQ(e.Look(DOC::colAlarmAction, 0).Text, "сохр. тек.");
    EXPECT_EQ(e.Look(DOC::colAlarmAction, 0).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_FALSE(e.Editor(DOC::colMode, 0));
}

// Four outputs are set up so that each shows one case: a PWM output with a fixed alarm duty, an
// actuator output, a polarity outside the list and a mode outside the list.
TEST(DOFrameCells, TheModeDecidesWhatEachCellShows) {
    const auto config = DOFOutputs(DOFCurrent, 4);
    TRegDOConfig& pwm = config->DO[0];
    pwm.Mode = domPWMHeat;
    // This flag turns the alarm action into a fixed setting and makes the 40 below visible as "40
    // %"; the actuator output without it keeps its current state on alarm and has no value to
    // edit.
    pwm.AlarmDutyOn = 1;
    pwm.AlarmDuty.Value = 40;
    config->DO[1].Mode = domActuatorOpen;
    // The device type column is shared: for a PWM output it names the device, for an actuator
    // output the direction, and direction 1 reads "закрыть".
    config->DO[1].ActuatorDirection = 1;
    config->DO[2].Polarity = 5;  // only from a file
    config->DO[3].Mode = 8;
    DOFrame f(*config);
    EXPECT_EQ(f.Look(DOC::colDeviceType, 0).Text, "нагреватель");
    EXPECT_EQ(f.Look(DOC::colAlarmAction, 0).Text, "уст. фикс.");
    EXPECT_EQ(f.Look(DOC::colAlarmValue, 0).Text, "40 %");
    EXPECT_FALSE(f.Look(DOC::colParams, 0).Text.empty());
    EXPECT_EQ(f.Look(DOC::colDeviceType, 1).Text, "закрыть");
    EXPECT_EQ(f.Look(DOC::colAlarmAction, 1).Text, "сохр. тек.");
    EXPECT_EQ(f.Look(DOC::colParams, 1).Background, rtl::TGridBackground::ButtonFace);
    // The choice of alarm actions depends on the mode: an actuator output can be told to open or
    // close, so its list has three items.
    EXPECT_EQ(f.Editor(DOC::colAlarmAction, 1)->Items, (std::vector<std::string>{"сохр. тек.", "открыть", "закрыть"}));
    EXPECT_FALSE(f.Editor(DOC::colAlarmValue, 1));
    // A stored value the list does not know is shown as its number in braces on red, so it stays
    // visible instead of being replaced.
    EXPECT_EQ(f.Look(DOC::colPolarity, 2).Text, "{5}");
    EXPECT_EQ(f.Look(DOC::colPolarity, 2).Background, rtl::TGridBackground::Red);
    EXPECT_EQ(f.Look(DOC::colMode, 3).Background, rtl::TGridBackground::Red);
    // With an unknown mode there is no way to tell which alarm actions apply, so none can be
    // chosen.
    EXPECT_FALSE(f.Editor(DOC::colAlarmAction, 3));

    // A new mode from the list is stored by its code and the row repainted.
    auto mode = *f.Editor(DOC::colMode, 2);
    // The list holds the modes this device offers, so an item's position is not the mode's code
    // and has to be looked up.
    mode.ItemIndex = config->Info.DOModes.IndexOfValue(domActuatorOpen);
    ASSERT_GE(mode.ItemIndex, 0);
    // StoreEditor takes a grid row: output 2 plus the two header rows is row 4.
    f.Model.StoreEditor(DOC::colMode, 4, mode);
    EXPECT_EQ(config->DO[2].Mode, domActuatorOpen);
    mode.ItemIndex = 99;
    f.Model.StoreEditor(DOC::colMode, 4, mode);
    EXPECT_EQ(config->DO[2].Mode, domActuatorOpen) << "an item outside the list is ignored";
    // The row is repainted after both stores, the ignored one included.
    EXPECT_EQ(f.Host.Repainted, (std::vector<int>{4, 4}));

    // The parameter and external cells open their dialogs; a cancelled
    // dialog repaints nothing.
    f.Host.Repainted.clear();
    // The answers are used in order: the first click is cancelled, the second accepted. Both open
    // the dialog for output 0, but only the second repaints its row, grid row 2.
    f.Host.DialogAnswers = {false, true};
    f.Click(DOC::colParams, 0);
    EXPECT_EQ(f.Click(DOC::colParams, 0), pwm.GetModeText(false));
    EXPECT_EQ(f.Host.DOSignalCalls, (std::vector<unsigned>{0, 0}));
    EXPECT_EQ(f.Host.Repainted, std::vector<int>{2});
    EXPECT_FALSE(f.Editor(DOC::colExternal, 0)) << "a device output has no external target";
    // Even when a click reaches a cell without an editor, the model must not open the external
    // dialog for a device output.
    f.Click(DOC::colExternal, 0);
    EXPECT_TRUE(f.Host.DOExternalCalls.empty());
}

TEST(DOFrameMenus, TheRegulatorSubmenuChoosesTheRegulator) {
    // Seventeen is the smallest number of regulators that needs a second menu column when a column
    // holds 16 items.
    const auto config = DOFOutputs(DOFCurrent, 2, 0, 17);
    DOFrame f(*config);
    // The menu is kept in a local because FindLeaf returns a pointer into it. A pointer taken from
    // a temporary menu would dangle after the statement, so the direct calls below use the result
    // at once.
    const TMenuItem menu = f.Model.ControlMenu(0);
    const TMenuItem* regulators = FindLeaf(menu, {"регулятор"});
    ASSERT_TRUE(regulators);
    ASSERT_EQ(regulators->Items.size(), 17u);
    EXPECT_FALSE(regulators->Items[15].Break);
    EXPECT_TRUE(regulators->Items[16].Break) << "a new column after 16 items";
    EXPECT_TRUE(FindLeaf(menu, {"уставки"})->Checked);

    // The scripted host answers a menu with a path of captions, so the answer has to be queued
    // before the click that opens the menu.
    f.Host.MenuAnswers.push_back({"регулятор", regulators->Items[16].Caption});
    EXPECT_EQ(f.Click(DOC::colControl, 1), regulators->Items[16].Caption);
    EXPECT_EQ(config->DO[1].ControlTypeIndex, DOFRegulator);
    // The submenu position is stored as the regulator index from 0, so the seventeenth item gives
    // 16.
    EXPECT_EQ(config->DO[1].RegulatorIndex, 16u);
    EXPECT_TRUE(FindLeaf(f.Model.ControlMenu(1), {"регулятор", regulators->Items[16].Caption})->Checked);

    // Choosing a plain source keeps the regulator number.
    f.Host.MenuAnswers.push_back({"мат. выражение"});
    f.Click(DOC::colControl, 1);
    EXPECT_EQ(config->DO[1].ControlTypeIndex, DOFMath);
    EXPECT_EQ(config->DO[1].RegulatorIndex, 16u);

    // Without regulators the submenu stays in the menu but is disabled. With a single output there
    // is also nothing to copy to, so the copy item is disabled too.
    const auto none = DOFOutputs(DOFCurrent, 1, 0, 0);
    DOFrame g(*none);
    const TMenuItem noRegulators = g.Model.ControlMenu(0);
    const TMenuItem* empty = FindLeaf(noRegulators, {"регулятор"});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->Enabled);
    EXPECT_FALSE(FindLeaf(g.Model.ControlMenu(0), {"копировать в"})->Enabled);
}

TEST(DOFrameMenus, CopyAndSwapStayWithinTheOutputsKind) {
    const auto config = DOFOutputs(DOFCurrent, 3, 2);
    config->DO[0].Label = "насос";
    config->DO[0].ControlTypeIndex = DOFMath;
    DOFrame f(*config);
    // The output itself is left out of its own list, and so are outputs of the other kind: output
    // 0 is offered the two remaining device outputs, output 3 only the other external one.
    EXPECT_EQ(Captions(*FindLeaf(f.Model.ControlMenu(0), {"поменять с"})),
              (std::vector<std::string>{"канал Р2", "канал Р3"}));
    EXPECT_EQ(Captions(*FindLeaf(f.Model.ControlMenu(3), {"поменять с"})), (std::vector<std::string>{"канал РВ5"}));

    f.Host.MenuAnswers.push_back({"копировать в", "во все каналы"});
    f.Click(DOC::colControl, 0);
    // Copying to all channels from output 0 reaches outputs 1 and 2 and stops at the kind's
    // border, leaving external outputs 3 and 4 without a label.
    for (unsigned n : {1u, 2u}) EXPECT_EQ(config->DO[n].Label, "насос") << n;
    for (unsigned n : {3u, 4u}) EXPECT_TRUE(config->DO[n].Label.empty()) << n;

    f.Host.MenuAnswers.push_back({"копировать в", "выбрать каналы..."});
    f.Host.DialogAnswers.push_back(true);
    // The choice is given by output index, not by position in the dialog: 4 is РВ5, although it is
    // the only row offered.
    f.Host.CopyChoice = {4};
    // The label is set before the click because it is part of the source text that the dialog
    // shows, and it is also what the copy is recognised by.
    config->DO[3].Label = "клапан";
    f.Click(DOC::colControl, 3);
    EXPECT_EQ(f.Host.CopySource, "РВ4 (клапан) [тип: уставки]");
    ASSERT_EQ(f.Host.CopyRows.size(), 1u);
    EXPECT_EQ(f.Host.CopyRows[0].Channel, "РВ5");
    EXPECT_EQ(config->DO[4].Label, "клапан");

    f.Host.MenuAnswers.push_back({"поменять с", "канал Р3"});
    config->DO[2].Label = "третий";
    // A swap exchanges both outputs: the label copied from output 0 ends up in output 2 and the
    // third one's label comes back.
    f.Click(DOC::colControl, 0);
    EXPECT_EQ(config->DO[0].Label, "третий");
    EXPECT_EQ(config->DO[2].Label, "насос");
}

TEST(DOFrameMoves, ADraggedRowCarriesItsOutputAndStaysWithinItsKind) {
    const auto config = DOFOutputs(DOFCurrent, 4, 1);
    for (unsigned n = 0; n < 4; ++n) config->DO[n].Label = std::to_string(n + 1);
    DOFrame f(*config);
    // The second output's row dropped on the fourth's.
    ASSERT_TRUE(f.Model.CanMoveRow(3, 5));
    // A move is carried out as a series of exchanges. Rows 3 to 5 hold labels 2, 3, 4 and end up
    // with 3, 4, 2; a single swap of both ends would have given 4, 3, 2.
    for (const auto& [a, b] : rtl::GridMoveExchanges(3, 5)) f.Model.ExchangeRows(a, b);
    std::vector<std::string> order;
    for (unsigned n = 0; n < 4; ++n) order.push_back(config->DO[n].Label);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "4", "2"}));
    EXPECT_FALSE(f.Model.CanMoveRow(5, 6)) << "a device output never changes places with an external one";
    // Grid row 6 is the external output and row 2 the first device output, so the border holds in
    // the other direction as well.
    EXPECT_FALSE(f.Model.CanMoveRow(6, 2));
}

// Each case spoils output 1 of an otherwise valid configuration, so exactly one finding is
// expected, with one error call, one message and the focus on the cell to correct.
TEST(DOFrameCheck, EachFindingOnItsCell) {
    struct Case {
        const char* Name;
        std::function<void(TRegConfig&)> Set;
        int Col;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"setpoints do not drive a PWM mode",
         [](TRegConfig& c) { c.DO[1].Mode = domPWMHeat; }, DOC::colMode,
         "Канал Р2: Тип управления \"уставки\" не поддерживается совместно с выбранным режимом \"ШИМ\""},
        {"the pulse must be shorter than the period",
         [](TRegConfig& c) {
             // The source is moved off the setpoints first; left on them, the PWM mode would raise
             // the finding of the first case instead.
             c.DO[1].ControlTypeIndex = DOFMath;
             c.DO[1].Mode = domPWMHeat;
             c.DO[1].SetPeriod(1.0);
             // Equal values are the boundary: a pulse of 1.0 in a period of 1.0 is already
             // refused.
             c.DO[1].SetMinPulse(1.0);
         },
         DOC::colParams, "Канал Р2: Значение минимальной ширины импульса должно быть меньше периода ШИМ"},
        {"a regulator beyond the device's is counted from 1",
         [](TRegConfig& c) {
             c.DO[1].ControlTypeIndex = DOFRegulator;
             // The helper gives the device two regulators, 0 and 1, so index 2 is the first one
             // missing and the message calls it number 3.
             c.DO[1].RegulatorIndex = 2;
         },
         DOC::colControl, "Канал Р2: выбранный номер регулятора (3) отсутствует в регистраторе"},
        {"a regulator that is off",
         [](TRegConfig& c) {
             c.DO[1].ControlTypeIndex = DOFRegulator;
             c.DO[1].RegulatorIndex = 1;
             // The index itself is valid here; switching the regulator off is what makes the
             // choice unusable.
             c.Ctl[1].Mode = 0;
         },
         DOC::colControl, "Канал Р2: выбранный регулятор (Рег2) не сконфигурирован (выключен)"},
    };
    for (const Case& c : cases) {
        const auto config = DOFOutputs(DOFCurrent, 3);
        c.Set(*config);
        DOFrame f(*config);
        int errors = 0;
        f.Model.OnError = [&] { ++errors; };
        frametest::TRecordingFocus focus;
        testsupport::TScriptedPrompt prompt;
        EXPECT_FALSE(f.Model.Validate(focus, prompt)) << c.Name;
        EXPECT_EQ(errors, 1) << c.Name;
        EXPECT_EQ(focus.Col, c.Col) << c.Name;
        // The focus row counts outputs from 0 without the header rows, unlike the grid rows used
        // for editors and moves.
        EXPECT_EQ(focus.Row, 1) << c.Name;
        ASSERT_EQ(prompt.Shown.size(), 1u) << c.Name;
        EXPECT_EQ(prompt.Shown[0], (std::pair<std::string, std::string>("error", c.Message))) << c.Name;
    }

    const auto good = DOFOutputs(DOFCurrent, 3);
    good->DO[0].ControlTypeIndex = DOFRegulator;
    // The same PWM mode that setpoints cannot drive is accepted when a regulator that exists and
    // is switched on drives it.
    good->DO[0].Mode = domPWMHeat;
    DOFrame f(*good);
    frametest::TRecordingFocus focus;
    testsupport::TScriptedPrompt prompt;
    EXPECT_TRUE(f.Model.Validate(focus, prompt));
    EXPECT_TRUE(prompt.Shown.empty());
}

TEST(DOFrameDialogs, PWMTimesAreBoundToTheTimeStepAndThePeriod) {
    const auto config = DOFOutputs(DOFCurrent, 2);
    TRegDOConfig& out = config->DO[0];
    out.Mode = domPWMHeat;
    out.PWMDeviceType = 0;
    const TDOSignalForm form = LoadDOSignalForm(*config, 0);
    // The range follows the time step: 0.1 is one step and gives one decimal, and 999.9 is the
    // longest period.
    EXPECT_DOUBLE_EQ(form.Period.Min, 0.1);
    EXPECT_DOUBLE_EQ(form.Period.Max, 999.9);
    EXPECT_EQ(form.Period.Decimals, 1);
    EXPECT_TRUE(DOSignalLayout(*config, 0, 0).DeviceType);

    // The arguments are period, shortest pulse and device type. The result is the message of a
    // refusal and is empty on success, so EXPECT_FALSE below means that the values were stored.
    EXPECT_EQ(StoreDOSignalForm(*config, 0, 1.0, 1.0, 1),
              std::optional<std::string>("Значение минимальной ширины импульса должно быть меньше периода ШИМ"));
    EXPECT_EQ(out.PWMDeviceType, 0) << "a refusal writes nothing";
    // One time step below the period is enough to be accepted.
    EXPECT_FALSE(StoreDOSignalForm(*config, 0, 1.0, 0.9, 1));
    EXPECT_DOUBLE_EQ(out.GetPeriod(), 1.0);
    EXPECT_DOUBLE_EQ(out.GetMinPulse(), 0.9);
    EXPECT_EQ(out.PWMDeviceType, 1);
    // A period beyond the range is not refused but cut to the upper limit, so 5000 becomes 999.9.
    EXPECT_FALSE(StoreDOSignalForm(*config, 0, 5000, 2, 0));
    EXPECT_NEAR(out.GetPeriod(), 999.9, 1e-9) << "held to the edit's range";

    // A discrete output's dialog shows what drives it and writes nothing.
    const TDOSignalLayout plain = DOSignalLayout(*config, 1, int(DOFRegulator));
    // The layout follows the control source passed in, not the stored one: output 1 still has its
    // default source and yet shows the regulator row.
    EXPECT_FALSE(plain.PWM);
    EXPECT_TRUE(plain.Regulator);
    EXPECT_EQ(plain.RegulatorText, "Рег1 <ПИД (ШИМ/ЦАП)>");
    const TRegDOConfig before = config->DO[1];
    // No message is returned although nothing is written; the comparison with the copy taken
    // before covers the whole output.
    EXPECT_FALSE(StoreDOSignalForm(*config, 1, 3.0, 0.5, 1));
    EXPECT_TRUE(config->DO[1] == before);

    const auto split = DOFOutputs(RegVersion(2, 1, 160, 50), 1);
    split->DO[0].Mode = domPWMHeat;
    split->DO[0].PWMDeviceType = 1;
    EXPECT_FALSE(DOSignalLayout(*split, 0, 0).DeviceType);
    // The type 0 passed here is dropped because this firmware has no row for it, while the period
    // and pulse are accepted.
    EXPECT_FALSE(StoreDOSignalForm(*split, 0, 2.0, 1.0, 0));
    EXPECT_EQ(split->DO[0].PWMDeviceType, 1) << "kept without the row";
}

TEST(DOFrameDialogs, TheInterfaceDecidesTheTargetRowsAndMustBeChosen) {
    const auto config = DOFOutputs(DOFCurrent, 1, 1);
    TRegDOConfig& out = config->DO[1];
    out.ExtInterface = 1;
    TDOControlForm form = LoadDOControlForm(out);
    EXPECT_EQ(config->Info.InterfaceNames[form.Interface], "RS-485 №1");
    // form.Interface is a position in the interface list, while ExtInterface holds the stored
    // code. The target rows depend on the position: a serial port shows them and item 0 does not.
    EXPECT_TRUE(ShowsDOControlTarget(out, form.Interface));
    EXPECT_FALSE(ShowsDOControlTarget(out, 0)) << "нет";
    form.Interface = 0;
    form.DeviceAddress = 12;
    form.RegisterAddress = 70000;
    EXPECT_FALSE(StoreDOControlForm(out, form));
    EXPECT_EQ(out.ExtInterface, 0);
    EXPECT_EQ(out.ExtSerialDeviceAddress, 12) << "the hidden rows are stored all the same";
    // A register address too large for its field is held at the maximum; plain truncation to 16
    // bits would have turned 70000 into 4464.
    EXPECT_EQ(out.ExtSerialRegisterAddress, 65535);

    out.ExtInterface = 77;
    form = LoadDOControlForm(out);
    // A stored code that matches no interface gives position -1. Storing is then refused until one
    // is chosen, and the unknown code 77 stays as it was.
    EXPECT_EQ(form.Interface, -1);
    EXPECT_EQ(StoreDOControlForm(out, form), std::optional<std::string>("Выберите интерфейс"));
    EXPECT_EQ(out.ExtInterface, 77);
}
