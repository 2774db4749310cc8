// The regulator frame over a configuration: the transposed layout, the rows
// each mode uses, the pickers, the mode, copy and swap menu, column moves
// that keep cascades and outputs with their regulator, and the section's
// check with its questions.

#include <gtest/gtest.h>

#include <algorithm>

#include "GridFakes.h"
#include "ScriptedFrameHost.h"
#include "configurator/core/Configctlframe.h"
#include "configurator/core/Configdoframe.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace frametest;
using testsupport::ConfigBuilder;

namespace {

constexpr std::uint32_t CtlFAllOptions = 1u << 6 | 1u << 7 | 1u << 17 | 1u << 25 | 1u << 30;

// Tries the signals of the input in turn until one makes it count as on, so the tests depend on no
// particular signal number. It returns void because FAIL() needs that; a failure here ends this
// function but not its caller.
void CtlFSwitchAIOn(TRegConfig& config, std::size_t i) {
    for (std::uint8_t s = 0; s < config.Info.AIChannels[i].SignalCount; ++s) {
        config.AI[i].Signal = s;
        if (config.AI[i].IsOn()) return;
    }
    FAIL() << "no signal switches input " << i << " on";
}

// Four inputs, the first two on and the others off; every regulator a PID fed back by the
// first input with a constant set point.
std::unique_ptr<TRegConfig> CtlFPlant(unsigned regulators = 4, std::uint32_t firmware = RegVersion(2, 1, 160, 0)) {
    ConfigBuilder builder(firmware);
    builder.AI(4).AO(1).DI(2).DO(2).Regulators(regulators);
    builder.Device().Options(CtlFAllOptions).SerialPorts(2, 0x0E);
    auto config = builder.Make();
    CtlFSwitchAIOn(*config, 0);
    CtlFSwitchAIOn(*config, 1);
    // Valid signal numbers run from 0 to SignalCount - 1, so the count itself is the first one
    // that names no signal.
    for (std::size_t i : {2u, 3u}) config->AI[i].Signal = config->Info.AIChannels[i].SignalCount;  // no signal: off
    // Mode 0 is off, 1 is the PID with ШИМ/ЦАП output and 2 is the one for МЭО. Tests of the other
    // modes change this after the plant is built.
    for (TRegCtlConfig& c : config->Ctl) c.Mode = 1;
    return config;
}

// Wraps the model so that tests can speak of regulators and data rows instead of grid cells. Host
// is declared before Model because the model takes it at construction. The configuration is passed
// as a plain pointer and read again at each look, so it must outlive the frame, and direct changes
// to it show at once.
struct CtlFrame {
    explicit CtlFrame(TRegConfig& config) : Model(Host) { Model.SetConfig(&config); }
    TScriptedFrameHost Host;
    TCtlFrameModel Model;
    // Regulator 0 is grid column 2, after the two caption columns. Expected focus and repaint
    // columns below use these grid numbers.
    static int Col(unsigned reg) { return int(reg) + TCtlFrameModel::FixedCols; }
    static int Row(int r) { return r + TCtlFrameModel::FixedRows; }
    rtl::TGridCellLook Look(unsigned reg, int r, bool focused = false) {
        rtl::TGridCellLook look;
        Model.DescribeCell(Col(reg), Row(r), focused, look);
        return look;
    }
    // An empty result means that the row is closed for this regulator in its present mode.
    std::optional<rtl::TGridEditor> Editor(unsigned reg, int r) {
        rtl::TGridEditor e;
        if (!Model.CreateEditor(Col(reg), Row(r), e)) return std::nullopt;
        return e;
    }
    // Plays a press of the cell's button and returns the text the editor holds afterwards. A menu
    // path must already be queued in Host.MenuAnswers, and the choice is written to the
    // configuration during the call.
    std::string Click(unsigned reg, int r) {
        rtl::TGridEditor e;
        Model.CreateEditor(Col(reg), Row(r), e);
        Model.EditorButtonClick(Col(reg), Row(r), e);
        return e.Text;
    }
    // Takes a row as used by the regulator when an editor can be created for it. Comparing the
    // full list also catches rows that are open when they should be closed.
    std::vector<int> Shown(unsigned reg) {
        std::vector<int> rows;
        for (int r = 0; r < crRowCount; ++r)
            if (Editor(reg, r)) rows.push_back(r);
        return rows;
    }
};

// Both ends of a span are included, so a single row is written with the same constant twice.
std::vector<int> CtlFRows(std::initializer_list<std::pair<int, int>> spans) {
    std::vector<int> rows;
    for (const auto& [from, to] : spans)
        for (int r = from; r <= to; ++r) rows.push_back(r);
    return rows;
}

}  // namespace

TEST(CtlFrameLayout, RegulatorsAreColumnsUnderTheirNames) {
    const auto config = CtlFPlant(3);
    CtlFrame f(*config);
    const rtl::TGridLayout& l = f.Model.Layout();
    // Three regulators and two caption columns make five columns.
    EXPECT_EQ(l.ColCount(), 5);
    EXPECT_EQ(l.RowCount(), 37);
    EXPECT_EQ(l.FixedCols(), 2);
    EXPECT_EQ(l.FixedRows(), 1);
    EXPECT_EQ(l.ColWidth(0), 100);
    EXPECT_EQ(l.ColWidth(1), 270);
    EXPECT_EQ(l.ColWidth(4), 120);
    EXPECT_EQ(l.CellSpan(0, 0), (rtl::TGridSpan{2, 1}));
    for (int r : {crLabel, crMode, crFeedback, crPosition}) EXPECT_EQ(l.CellSpan(0, CtlFrame::Row(r)), (rtl::TGridSpan{2, 1})) << r;
    // The six groups cover 6 + 7 + 2 + 6 + 7 + 4 = 32 rows. With the four ungrouped rows above,
    // whose captions span both columns, that is 36, and the header brings the row count to 37. A
    // new row has to be added to its group here as well.
    const std::pair<int, int> groups[] = {{crSource, 6}, {crDeadband, 7}, {crAntiWindup, 2},
                                          {crMeoCycle, 6}, {crOutLow, 7},   {crAccess0, 4}};
    for (const auto& [r, rows] : groups) EXPECT_EQ(l.CellSpan(0, CtlFrame::Row(r)), (rtl::TGridSpan{1, rows})) << r;
    rtl::TGridCellLook header;
    f.Model.DescribeCell(4, 0, false, header);
    EXPECT_EQ(header.Text, "Рег3");
    rtl::TGridCellLook group;
    f.Model.DescribeCell(0, CtlFrame::Row(crAntiWindup), false, group);
    EXPECT_EQ(group.Text, "Интегральное\nнасыщение");

    const auto none = ConfigBuilder(RegVersion(2, 1, 160, 0)).Make();
    CtlFrame g(*none);
    EXPECT_EQ(g.Model.Layout().ColCount(), 0) << "no regulators, no layout";
}

TEST(CtlFrameRows, TheModeDecidesTheRowsAndKeepsTheOthersValues) {
    const auto config = CtlFPlant(2);
    TRegCtlConfig& c = config->Ctl[0];
    c.Pb.SetDouble(25);
    // Pb is set before the regulator is switched off: its cell turns grey and empty, but the
    // stored 25 must come back once a mode uses the row again.
    c.Mode = 0;
    CtlFrame f(*config);
    EXPECT_EQ(f.Shown(0), (std::vector<int>{crLabel, crMode}));
    EXPECT_EQ(f.Look(0, crPb).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_TRUE(f.Look(0, crPb).Text.empty());

    f.Host.MenuAnswers.push_back({"ПДД (МЭО)"});
    EXPECT_EQ(f.Click(0, crMode), "ПДД (МЭО)");
    EXPECT_EQ(c.Mode, 2);
    // Column 2 is regulator 0. A mode change opens and closes rows over the column, so the whole
    // column is repainted.
    EXPECT_EQ(f.Host.RepaintedCols, std::vector<int>{2});
    const std::vector<int> meo =
        CtlFRows({{crLabel, crFeedback}, {crDeadband, crTi}, {crFFGain, crFFGain}, {crMeoCycle, crMeoClose},
                  {crOutBias, crAlarmAction}, {crAccess0, crAccess3}});
    EXPECT_EQ(f.Shown(0), meo);
    EXPECT_EQ(f.Look(0, crPb).Text, "25");

    f.Host.MenuAnswers.push_back({"ПИД (ШИМ/ЦАП)"});
    f.Click(0, crMode);
    const std::vector<int> pid = CtlFRows(
        {{crLabel, crAntiWindup}, {crOutLow, crAlarmAction}, {crAccess0, crAccess3}});
    EXPECT_EQ(f.Shown(0), pid) << "Kb and the alarm value wait for their combos";

    // The set-point value belongs to a constant source only.
    c.SetpointSource = {ckAI, 1};
    // The source is now an input, so the set point comes from there and its own cell is closed,
    // without any repaint or new layout in between.
    EXPECT_FALSE(f.Editor(0, crSetpoint));
    EXPECT_EQ(f.Look(0, crSetpoint).Background, rtl::TGridBackground::ButtonFace);
}

TEST(CtlFrameRows, TheCombosOpenTheirDependentRowsAtOnce) {
    const auto config = CtlFPlant(2);
    CtlFrame f(*config);
    ASSERT_FALSE(f.Editor(1, crKb));
    auto antiWindup = *f.Editor(1, crAntiWindup);
    EXPECT_EQ(antiWindup.Items, (std::vector<std::string>{"нет", "обратн. интегр-е", "блокир. интегр-я"}));
    antiWindup.ItemIndex = 1;
    // Column 3 is regulator 1. Storing a nonzero anti-windup choice opens the Kb row, which was
    // closed a moment ago.
    f.Model.StoreEditor(3, CtlFrame::Row(crAntiWindup), antiWindup);
    EXPECT_TRUE(f.Editor(1, crKb));
    auto alarm = *f.Editor(1, crAlarmAction);
    // Index 5 is past the end of the list and is held to its last entry, 1, which in turn opens
    // the alarm value row.
    alarm.ItemIndex = 5;
    f.Model.StoreEditor(3, CtlFrame::Row(crAlarmAction), alarm);
    EXPECT_EQ(config->Ctl[1].AlarmAction, 1) << "held to the list";
    EXPECT_TRUE(f.Editor(1, crAlarmValue));
    EXPECT_EQ(f.Host.RepaintedCols, (std::vector<int>{3, 3}));

    // Stored values outside the lists show their number on red.
    config->Ctl[0].AntiWindup = 7;
    EXPECT_EQ(f.Look(0, crAntiWindup).Text, "{7}");
    EXPECT_EQ(f.Look(0, crAntiWindup).Background, rtl::TGridBackground::Red);

    auto access = *f.Editor(0, crAccess0 + 2);
    access.ItemIndex = 2;
    f.Model.StoreEditor(2, CtlFrame::Row(crAccess0 + 2), access);
    // The access rows share one number. The third row is stored four bits up, so choice 2 becomes
    // 32, and the other rows stay 0.
    EXPECT_EQ(config->Ctl[0].OperatorAccess, 2 << 4);
    EXPECT_EQ(f.Look(0, crAccess0 + 2).Text, "пароль");
}

TEST(CtlFrameRows, OutOfRangeIsRedAndEqualSetPointLimitsYellow) {
    const auto config = CtlFPlant(2);
    TRegCtlConfig& c = config->Ctl[0];
    c.Pb.SetRaw(0, 1);
    // The upper limit now equals the lower one, and both cells turn yellow because either could be
    // the one to change.
    c.SetpointMax.SetRaw(0, 0);
    c.SetpointValue.SetRaw(99999999, 0);
    c.MeoCycleTime.Value = 1;
    CtlFrame f(*config);
    EXPECT_EQ(f.Look(0, crPb).Background, rtl::TGridBackground::Red);
    EXPECT_EQ(f.Look(0, crSPMin).Background, rtl::TGridBackground::Yellow);
    EXPECT_EQ(f.Look(0, crSPMax).Background, rtl::TGridBackground::Yellow);
    EXPECT_EQ(f.Look(0, crSetpoint).Background, rtl::TGridBackground::Default) << "the set point is never marked";
    // With 5 above 0 the limits are no longer equal, so the yellow goes although the pair is still
    // unusable; Validate is what reports that.
    c.SetpointMin.SetRaw(5, 0);
    EXPECT_EQ(f.Look(0, crSPMin).Background, rtl::TGridBackground::Default) << "min above max is the check's";
    // The cycle time of 1 was out of range before, but its row belongs to mode 2, so the mode is
    // switched before looking at the colour.
    c.Mode = 2;
    EXPECT_EQ(f.Look(0, crMeoCycle).Background, rtl::TGridBackground::Red);
    EXPECT_EQ(f.Look(0, crMeoTravel).Text, "0,1");
}

TEST(CtlFrameMenus, PickersOfferWhatEachRowTakes) {
    const auto config = CtlFPlant(3);
    CtlFrame f(*config);
    // The menu is kept in a variable because FindLeaf returns a pointer into it, which is used
    // again further down. The lookups on temporary menus below test just for null.
    const TMenuItem source = f.Model.PickerMenu(2, crSource);
    EXPECT_EQ(Captions(source).front(), "константа");
    EXPECT_TRUE(source.Items.front().Checked);
    const TMenuItem* regulators = FindLeaf(source, {"Регуляторы"});
    ASSERT_TRUE(regulators);
    ASSERT_EQ(regulators->Items.size(), 3u);
    EXPECT_TRUE(regulators->Items[0].Enabled);
    EXPECT_TRUE(regulators->Items[1].Enabled);
    EXPECT_FALSE(regulators->Items[2].Enabled) << "the regulator's own item";

    // Feedback must be a measured value, so neither another regulator nor a constant is offered.
    EXPECT_FALSE(FindLeaf(f.Model.PickerMenu(0, crFeedback), {"Регуляторы"}));
    EXPECT_FALSE(FindLeaf(f.Model.PickerMenu(0, crFeedback), {"константа"}));
    EXPECT_TRUE(FindLeaf(f.Model.PickerMenu(0, crPosition), {" ДВ"}));
    EXPECT_FALSE(FindLeaf(f.Model.PickerMenu(0, crMeoOpen), {" АВ"}));

    // A menu answer is the path of captions from the top. Regulator 1 is picked for regulator 2,
    // and the cell then shows the full channel name.
    f.Host.MenuAnswers.push_back({"Регуляторы", regulators->Items[1].Caption});
    EXPECT_EQ(f.Click(2, crSource), config->GetChannelFullNameOf(ckCtl, 1));
    EXPECT_EQ(config->Ctl[2].SetpointSource, (TRegChannelRef{ckCtl, 1}));
    EXPECT_EQ(f.Host.RepaintedCols, std::vector<int>{4});

    const TMenuItem feedback = f.Model.PickerMenu(0, crFeedback);
    // Feedback is stored as a bare input number, without a channel kind: the second item of the
    // first group gives 1.
    f.Host.MenuAnswers.push_back({feedback.Items[0].Caption, feedback.Items[0].Items[1].Caption});
    f.Click(0, crFeedback);
    EXPECT_EQ(config->Ctl[0].Feedback, 1u);
}

TEST(CtlFrameMenus, ModesFollowTheFirmwareAndCopyAndSwapNeedOthers) {
    // This build does not list the МЭО mode. A single regulator has no partner, so copy and swap
    // stay visible but disabled.
    const auto old = CtlFPlant(1, RegVersion(2, 1, 151, 0));
    CtlFrame f(*old);
    const TMenuItem menu = f.Model.ModeMenu(0);
    EXPECT_FALSE(FindLeaf(menu, {"ПДД (МЭО)"}));
    EXPECT_TRUE(FindLeaf(menu, {"ПИД (ШИМ/ЦАП)"})->Checked);
    EXPECT_FALSE(FindLeaf(menu, {"копировать в"})->Enabled);
    EXPECT_FALSE(FindLeaf(menu, {"поменять с"})->Enabled);

    const auto many = CtlFPlant(18);
    many->Ctl[0].Label = "котёл";
    CtlFrame g(*many);
    const TMenuItem menu18 = g.Model.ModeMenu(0);
    const TMenuItem* swap = FindLeaf(menu18, {"поменять с"});
    // Eighteen regulators leave 17 partners, as the regulator itself is left out. The seventeenth
    // item carries a menu break, so the long list does not run on in one column.
    ASSERT_EQ(swap->Items.size(), 17u);
    EXPECT_TRUE(swap->Items[16].Break);

    // This entry opens a dialog, so three things are queued: the menu path, the acceptance of the
    // dialog and the channels chosen in it. Choice 3 reaches Ctl[3] and leaves Ctl[2] alone.
    g.Host.MenuAnswers.push_back({"копировать в", "выбрать каналы..."});
    g.Host.DialogAnswers.push_back(true);
    g.Host.CopyChoice = {3, 0};
    g.Click(0, crMode);
    EXPECT_EQ(g.Host.CopySource, "Рег1 (котёл) [режим: ПИД (ШИМ/ЦАП)]");
    ASSERT_EQ(g.Host.CopyRows.size(), 17u);
    EXPECT_EQ(g.Host.CopyRows[0].Settings, "режим: ПИД (ШИМ/ЦАП)");
    EXPECT_EQ(many->Ctl[3].Label, "котёл");
    EXPECT_TRUE(many->Ctl[2].Label.empty());
}

TEST(CtlFrameSwap, ASwapTakesTheReferencesToBothRegulatorsAlong) {
    const auto config = CtlFPlant(3);
    TRegCtlConfig& first = config->Ctl[0];
    first.Label = "ведомый";
    // Sets up references that a swap of the first two must follow: regulator 0 takes its set point
    // from 1, regulator 2 from 0, the analog output obeys 0 and the second discrete output obeys
    // 1.
    first.SetpointSource = {ckCtl, 1};
    config->Ctl[2].SetpointSource = {ckCtl, 0};
    const auto& aoTypes = config->Info.AOControlTypes;
    // The control type is stored as an index into the list of the device, not as the type itself,
    // so it is looked up. The list must contain the type, or the index would point past its end.
    config->AO[0].ControlTypeIndex =
        std::uint32_t(std::find(aoTypes.begin(), aoTypes.end(), aoctRegulator) - aoTypes.begin());
    config->AO[0].RegulatorIndex = 0;
    const auto& doTypes = config->Info.DOControlTypes;
    config->DO[1].ControlTypeIndex =
        std::uint32_t(std::find(doTypes.begin(), doTypes.end(), doctRegulator) - doTypes.begin());
    config->DO[1].RegulatorIndex = 1;
    CtlFrame f(*config);
    {
        frametest::TRecordingFocus focus;
        testsupport::TScriptedPrompt prompt;
        prompt.Answers = {TPromptAnswer::Cancel};
        // Regulator 0 depends on the later regulator 1, so the check recommends reordering. Cancel
        // makes it fail without changing the configuration.
        EXPECT_FALSE(f.Model.Validate(focus, prompt));
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_NE(prompt.Shown[0].second.find("рекомендуется"), std::string::npos);
    }
    f.Host.MenuAnswers.push_back({"поменять с", "канал Рег2"});
    EXPECT_EQ(f.Click(0, crMode), "ПИД (ШИМ/ЦАП)");
    EXPECT_EQ(config->Ctl[1].Label, "ведомый");
    // The settings moved from 0 to 1 while their source moved from 1 to 0, so the stored reference
    // has to change too. Left at 1, the regulator would now be its own source.
    EXPECT_EQ(config->Ctl[1].SetpointSource, (TRegChannelRef{ckCtl, 0}));
    EXPECT_EQ(config->Ctl[2].SetpointSource, (TRegChannelRef{ckCtl, 1})) << "another regulator's source follows";
    EXPECT_EQ(config->AO[0].RegulatorIndex, 1u);
    EXPECT_EQ(config->DO[1].RegulatorIndex, 0u);
    frametest::TRecordingFocus focus;
    testsupport::TScriptedPrompt prompt;
    // After the swap both cascades take their set point from a lower number, so the recommendation
    // is gone and the check asks nothing.
    EXPECT_TRUE(f.Model.Validate(focus, prompt));
    EXPECT_TRUE(prompt.Shown.empty());

    // A column move arrives as adjacent exchanges: the third regulator
    // dragged before the first.
    config->Ctl[2].Label = "третий";
    ASSERT_TRUE(f.Model.CanMoveCol(4, 2));
    // Column 1 is one of the fixed caption columns and cannot be dragged.
    EXPECT_FALSE(f.Model.CanMoveCol(1, 2));
    // The exchanges are 4 with 3 and then 3 with 2. References are adjusted at each step: the
    // source of "третий" goes from 1 to 2 as it passes "ведомый" and stays 2, while "ведомый" ends
    // in place 2 with its source moving from 0 to 1. The analog output follows "ведомый" from 1 to
    // 2.
    for (const auto& [a, b] : rtl::GridMoveExchanges(4, 2)) f.Model.ExchangeCols(a, b);
    EXPECT_EQ(config->Ctl[0].Label, "третий");
    EXPECT_EQ(config->Ctl[2].Label, "ведомый");
    EXPECT_EQ(config->Ctl[2].SetpointSource, (TRegChannelRef{ckCtl, 1}));
    EXPECT_EQ(config->Ctl[0].SetpointSource, (TRegChannelRef{ckCtl, 2}));
    EXPECT_EQ(config->AO[0].RegulatorIndex, 2u);
}

namespace {

// One row of the check table. Set spoils a fresh plant, Answers are given to the questions in
// order, and Shown holds the kind and the exact text of each expected box. Result is false unless
// stated, so cases that pass must say so.
struct CtlFCase {
    const char* Name;
    std::function<void(TRegConfig&)> Set;
    std::deque<TPromptAnswer> Answers;
    std::vector<std::pair<std::string, std::string>> Shown;
    std::vector<rtl::TGridCell> Focused;  // regulator column, data row
    bool Result = false;
};

// Builds the message for a value outside its type. The range is passed as finished text, with the
// decimal comma and the signs the user sees.
std::string CtlFRange(const char* name, const char* parameter, const char* range) {
    return std::string("Конфигурация \"") + name + "\": значение параметра \"" + parameter +
           "\" должно быть в диапазоне:\n" + range;
}

}  // namespace

TEST(CtlFrameCheck, EveryFindingWithItsBoxRowAndAnswers) {
    using A = TPromptAnswer;
    const std::string feedbackOn = "Конфигурация \"Рег1\": канал обратной связи: выбранный канал \"АВ1\" совпадает с "
                                   "каналом уставки.\nРегулятор работать не будет.\nПерейти к параметрам регулятора "
                                   "\"Рег1\"?";
    const std::string sourceOff = "Конфигурация \"Рег1\": источник уставки: выбранный канал \"АВ3\" выключен.\n"
                                  "Регулятор работать не будет.\nПерейти к параметрам регулятора \"Рег1\"?";
    const std::string cascade =
        "Конфигурация \"Рег1\": рекомендуется так настраивать регуляторы в каскадном режиме, чтобы номер "
        "канала-источника уставки (Рег2) был меньше канала-регулятора (Рег1).\nБыстро поменять местами конфигурацию "
        "регуляторов можно с помощью команды \"Поменять с...\".\nПерейти к параметрам регулятора \"Рег1\"?";
    // The chain starts and ends with the same regulator, so one that feeds itself reads
    // Рег1->Рег1.
    const auto cycle = [](const char* chain) {
        return std::string("Конфигурация \"Рег1\": источник уставки: обнаружен цикл: \"") + chain +
               "\".\nРегулятор работать не будет.\nПредлагаю исправить это недоразумение.";
    };
    const std::vector<CtlFCase> cases = {
        {"a regulator that is off passes whatever it holds",
         [](TRegConfig& c) {
             // With the regulators off, neither the bad Pb nor the missing feedback input is
             // reported.
             for (auto& r : c.Ctl) r.Mode = 0;
             c.Ctl[0].Pb.SetRaw(0, 1);
             c.Ctl[0].Feedback = 99;
         },
         {}, {}, {}, true},
        {"equal set-point limits",
         [](TRegConfig& c) { c.Ctl[0].SetpointMax.SetRaw(0, 0); }, {},
         {{"error", "Конфигурация \"Рег1\": SP.макс должно быть больше SP.мин"}}, {{2, crSPMax}}},
        {"a set point outside its type before one outside the limits",
         [](TRegConfig& c) { c.Ctl[1].SetpointValue.SetRaw(99999999, 0); }, {},
         {{"error", CtlFRange("Рег2", "значение уставки", "-999999,9 ≤ значение уставки ≤ 999999,9")}},
         {{3, crSetpoint}}},
        {"a set point below SP min",
         [](TRegConfig& c) {
             // Both numbers fit their type, so it is the comparison with the limits that fails: 5
             // lies below the minimum of 10.
             c.Ctl[0].SetpointMin.SetRaw(10, 0);
             c.Ctl[0].SetpointValue.SetRaw(5, 0);
         },
         {},
         {{"error", "Конфигурация \"Рег1\": значение уставки (SP) должно быть в диапазоне: SP.мин<=SP<=SP.макс"}},
         {{2, crSetpoint}}},
        {"a source that is off, answered No, goes on",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckAI, 2}; }, {A::No}, {{"question", sourceOff}}, {}, true},
        {"a source that is off, answered Cancel, stays",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckAI, 2}; }, {A::Cancel}, {{"question", sourceOff}}, {}},
        {"a source that is off, answered Yes, opens the source",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckAI, 2}; }, {A::Yes}, {{"question", sourceOff}},
         {{2, crSource}}},
        {"a source beyond the inputs opens the source without a word",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckAI, 40}; }, {}, {}, {{2, crSource}}},
        {"feedback beyond the inputs",
         [](TRegConfig& c) { c.Ctl[0].Feedback = 4; }, {},
         {{"error", "Конфигурация \"Рег1\": выберите канал обратной связи"}}, {{2, crFeedback}}},
        {"feedback on the set point's own input even when it is on",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckAI, 0}; }, {A::Yes}, {{"error-okcancel", feedbackOn}},
         {{2, crFeedback}}},
        {"the same, cancelled",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckAI, 0}; }, {A::Cancel}, {{"error-okcancel", feedbackOn}},
         {}},
        {"a position channel beyond the inputs",
         [](TRegConfig& c) { c.Ctl[0].Actuator = {ckDI, 5}; }, {},
         {{"error", "Конфигурация \"Рег1\": выберите канал измерения положения исполнительного устройства"}},
         {{2, crPosition}}},
        {"Pb below its type",
         [](TRegConfig& c) { c.Ctl[0].Pb.SetRaw(0, 1); }, {},
         {{"error", CtlFRange("Рег1", "Pb", "0,0001 ≤ Pb ≤ 9999,9")}}, {{2, crPb}}},
        {"Kc above 1",
         [](TRegConfig& c) { c.Ctl[0].Kc.Value = 20000; }, {},
         {{"error", CtlFRange("Рег1", "Kc", "0 ≤ Kc ≤ 1")}}, {{2, crKc}}},
        {"CPb below its type",
         [](TRegConfig& c) { c.Ctl[0].CPb.Value = 50; }, {},
         {{"error", CtlFRange("Рег1", "CPb", "0,1 ≤ CPb ≤ 10")}}, {{2, crCPb}}},
        {"equal output limits",
         [](TRegConfig& c) {
             // The high limit must be strictly greater, so equal values fail. The focus goes to
             // the high limit, as it does for equal set-point limits.
             c.Ctl[0].OutLow.Value = 500;
             c.Ctl[0].OutHigh.Value = 500;
         },
         {}, {{"error", "Конфигурация \"Рег1\": выход: ВП должен быть больше НП"}}, {{2, crOutHigh}}},
        {"mode 2 skips what only mode 1 uses",
         [](TRegConfig& c) {
             // The Kc of 20000 that fails in mode 1 passes here. AntiWindup and AlarmAction are
             // set to 1 because that is what opens the Kb and alarm value rows in mode 1;
             // otherwise those two values might be skipped for another reason than the mode.
             TRegCtlConfig& r = c.Ctl[0];
             r.Mode = 2;
             r.Td.SetRaw(-5, 1);
             r.Kc.Value = 20000;
             r.TdFilter.Value = 70000;
             r.AntiWindup = 1;
             r.Kb.SetRaw(-1, 1);
             r.AlarmAction = 1;
             r.AlarmValue.Value = 5000;
             r.Actuator = {ckAI, 99};
         },
         {}, {}, {}, true},
        {"a cascade from a later regulator, answered No, then its cycle",
         [](TRegConfig& c) {
             // The two regulators feed each other. The order question comes first, as Рег2 is
             // later than Рег1, and No continues to the search for cycles, which then finds the
             // loop. Two answers are therefore queued.
             c.Ctl[0].SetpointSource = {ckCtl, 1};
             c.Ctl[1].SetpointSource = {ckCtl, 0};
         },
         {A::No, A::Yes}, {{"question", cascade}, {"error-okcancel", cycle("Рег1->Рег2->Рег1")}}, {{2, crSource}}},
        {"a regulator that is its own source",
         [](TRegConfig& c) { c.Ctl[0].SetpointSource = {ckCtl, 0}; }, {A::Yes},
         {{"error-okcancel", cycle("Рег1->Рег1")}}, {{2, crSource}}},
    };
    for (const CtlFCase& c : cases) {
        // A new plant per case keeps one fault from leaking into the next. The fault is set before
        // the frame is built, as it would be in a loaded configuration.
        const auto config = CtlFPlant(3);
        c.Set(*config);
        CtlFrame f(*config);
        int errors = 0;
        f.Model.OnError = [&] { ++errors; };
        gridfakes::TRecordingFocus focus;
        testsupport::TScriptedPrompt prompt;
        prompt.Answers = c.Answers;
        EXPECT_EQ(f.Model.Validate(focus, prompt), c.Result) << c.Name;
        // Kinds, texts and order of the boxes must match exactly, so an extra question fails the
        // case as well as a missing one.
        EXPECT_EQ(prompt.Shown, c.Shown) << c.Name;
        EXPECT_EQ(focus.Cells, c.Focused) << c.Name;
        // The error callback must run when the check fails or has shown a box. A question answered
        // No therefore counts although the check passes, and so does a source beyond the inputs,
        // which fails without a box. How often it runs is left open.
        EXPECT_EQ(errors > 0, !c.Result || !c.Shown.empty()) << c.Name;
    }

    // A mode the device does not list.
    const auto old = CtlFPlant(2, RegVersion(2, 1, 151, 0));
    old->Ctl[1].Mode = 2;
    CtlFrame g(*old);
    gridfakes::TRecordingFocus focus;
    testsupport::TScriptedPrompt prompt;
    EXPECT_FALSE(g.Model.Validate(focus, prompt));
    EXPECT_EQ(prompt.Shown, (std::vector<std::pair<std::string, std::string>>{
                                {"error", "Конфигурация \"Рег2\": выбран неподдерживаемый режим"}}));
    EXPECT_EQ(focus.Cells, (std::vector<rtl::TGridCell>{{3, crMode}}));
}
