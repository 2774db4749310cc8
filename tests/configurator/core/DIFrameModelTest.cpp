// The discrete input frame: its two-row layout by firmware, the signal
// menu and what choosing a mode stores, copy and swap between inputs that
// support each other's mode, the event mode menu, and the section's check.

#include <gtest/gtest.h>

#include "ChannelFixtures.h"
#include "ScriptedFrameHost.h"
#include "configurator/core/Configdiframe.h"
#include "support/ScriptedPrompt.h"

using namespace frametest;
using DIC = TDIFrameModel::TCol;

namespace {

// Binds one model to a scripted host and a configuration owned by the test. Config is kept by
// reference and handed to the model as a pointer, so the configuration must outlive the struct.
// Host is declared before Model because the model's constructor takes it.
struct DIFrame {
    explicit DIFrame(TRegConfig& config) : Config(config), Model(Host) { Model.SetConfig(&config); }
    TRegConfig& Config;
    TScriptedFrameHost Host;
    TDIFrameModel Model;
    // Each input takes two adjacent grid rows, one per event, below the fixed header rows. Ev is
    // therefore 0 or 1; a 2 would land on the next input.
    static int Row(unsigned ch, unsigned ev = 0) { return TDIFrameModel::FixedRows + 2 * int(ch) + int(ev); }
    rtl::TGridCellLook Look(int col, unsigned ch, unsigned ev = 0) {
        rtl::TGridCellLook look;
        Model.DescribeCell(col, Row(ch, ev), false, look);
        return look;
    }
    bool HasEditor(int col, unsigned ch, unsigned ev = 0) {
        rtl::TGridEditor e;
        return Model.CreateEditor(col, Row(ch, ev), e);
    }
    // Runs a cell's button as the grid would: create the editor, press its button, return the text
    // left in it. Menu and dialog answers must be queued in Host before the call.
    std::string Click(int col, unsigned ch, unsigned ev = 0) {
        rtl::TGridEditor e;
        Model.CreateEditor(col, Row(ch, ev), e);
        Model.EditorButtonClick(col, Row(ch, ev), e);
        return e.Text;
    }
    int Position(unsigned ch, std::uint8_t mode) const { return Config.Info.DIChannels[ch].IndexOfMode(mode); }
    // ModeIndex holds a position in this input's own mode list, not the mode code, so the code is
    // looked up first. It writes the field directly and leaves the protocols alone, unlike a
    // choice from the signal menu.
    void SetMode(unsigned ch, std::uint8_t mode) { Config.DI[ch].ModeIndex = std::uint8_t(Position(ch, mode)); }
};

}  // namespace

// Walks four firmware versions through the optional columns. The column count stays at 13
// throughout: an unavailable column gets width 0 instead of being removed, so column numbers hold
// for each version.
TEST(DIFrameLayout, ColumnsFollowTheFirmware) {
    struct Case {
        std::uint32_t firmware;
        int params, expr;
        bool exprEditor;
    };
    // Parameters are visible from the second case on, and the expression column from the third. In
    // the last case the expression is still shown but can't be edited.
    const Case cases[] = {
        {RegVersion(1, 9, 5), 0, 0, false},
        {RegVersion(2, 1, 50), 140, 0, false},
        {RegVersion(2, 1, 60), 140, 140, true},
        {RegVersion(2, 2, 1), 140, 140, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto config = testsupport::ConfigBuilder(c.firmware).DI(3).Make();
        DIFrame f(*config);
        const rtl::TGridLayout& l = f.Model.Layout();
        EXPECT_EQ(l.ColCount(), 13);
        // Three inputs take 2 * 3 = 6 rows, which leaves two of the 8 for the header.
        EXPECT_EQ(l.RowCount(), 8);
        EXPECT_EQ(l.ColWidth(DIC::colParams), c.params);
        EXPECT_EQ(l.ColWidth(DIC::colExpr), c.expr);
        EXPECT_EQ(l.ColWidth(DIC::colLabel), 140);
        // These cells are one column wide and two rows high, since name, parameters and label
        // belong to the input and not to one of its events.
        for (int col : {DIC::colName, DIC::colParams, DIC::colLabel}) EXPECT_EQ(l.CellSpan(col, DIFrame::Row(1)), (rtl::TGridSpan{1, 2}));
        EXPECT_EQ(l.CellSpan(DIC::colSignal, DIFrame::Row(1, 1)), (rtl::TGridSpan{1, 1})) << "a cell of its own";
        EXPECT_EQ(f.HasEditor(DIC::colExpr, 0), c.exprEditor);
        // A visible column without an editor has to look read-only, hence the button-face
        // background.
        if (c.expr && !c.exprEditor) {
            EXPECT_EQ(f.Look(DIC::colExpr, 0).Background, rtl::TGridBackground::ButtonFace);
        }
        EXPECT_FALSE(f.HasEditor(DIC::colSignal, 0, 1)) << "the signal is edited in the first row";
    }
}

TEST(DIFrameCells, EventTextsAndColours) {
    auto config = ChannelPlant();
    DIFrame f(*config);
    // The flags become 0x32: the low bits select the event type by its place in the menu, and bits
    // 4 and 5 hold the log mode. The 3 has no caption of its own and reads as "нет".
    config->DI[0].Events[1].Flags = 0x30 | 2;  // a stored 3 in the log bits, edge mode "Н->В"
    EXPECT_EQ(f.Look(DIC::colLogMode, 0, 1).Text, "нет");
    EXPECT_EQ(f.Look(DIC::colEventType, 0, 1).Text, "Н->В");
    EXPECT_EQ(f.Look(DIC::colEventNo, 0, 1).Text, "2");
    // The colour depends on the bits and not on the caption, so this cell is green although the
    // log mode beside it reads "нет".
    EXPECT_EQ(f.Look(DIC::colEventNo, 0, 1).Background, rtl::TGridBackground::LightGreen) << "the log bits are set";
    EXPECT_EQ(f.Look(DIC::colEventNo, 0, 0).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_EQ(f.Look(DIC::colAction1, 0, 0).Background, rtl::TGridBackground::Window);
}

TEST(DIFrameSignalMenu, ProtocolsByFirmwareAndModesNeverOffered) {
    auto config = ChannelPlant();
    TRegInfo::TRegDIChannelInfo& channel = config->Info.DIChannels[0];
    // Codes and names are parallel lists, so both grow by two entries in the same order. The input
    // then supports modes 8 and 12, yet neither may turn up in the captions below.
    channel.ModeCodes.insert(channel.ModeCodes.end(), {8, 12});
    channel.ModeNames.insert(channel.ModeNames.end(), {"восьмой", "двенадцатый"});
    DIFrame f(*config);
    const TMenuItem menu = f.Model.SignalMenu(0);
    EXPECT_EQ(Captions(menu), (std::vector<std::string>{"параметры", "-", "нет", "дискретный", "RS-485", "RNet", "CAN",
                                                        "внешний", "Ethernet", "математический", "-", "копировать в",
                                                        "-", "поменять с"}));
    EXPECT_EQ(Captions(*FindLeaf(menu, {"RS-485"})), (std::vector<std::string>{"Modbus RTU", "RNet", "Owen"}));
    EXPECT_EQ(Captions(*FindLeaf(menu, {"Ethernet"})), (std::vector<std::string>{"Modbus TCP", "Modbus UDP"}));
    EXPECT_FALSE(FindLeaf(menu, {"параметры"})->Enabled) << "mode 0 has no parameters";

    // With 2.1.29 the RS-485 submenu shrinks to its first protocol, so the remaining entry keeps
    // index 0.
    auto old = ChannelPlant(RegVersion(2, 1, 29));
    DIFrame g(*old);
    const TMenuItem oldMenu = g.Model.SignalMenu(0);
    EXPECT_EQ(Captions(*FindLeaf(oldMenu, {"RS-485"})), std::vector<std::string>{"Modbus RTU"});
}

TEST(DIFrameSignalMenu, ChoosingAModeStoresOnlyItsOwnProtocol) {
    auto config = ChannelPlant();
    DIFrame f(*config);
    TRegDIConfig& di = config->DI[0];
    // A non-zero serial protocol is planted so that an Ethernet choice which overwrites or clears
    // it would be noticed.
    di.SerialProtocol = 1;

    // Cancel keeps mode and protocols.
    const TRegDIConfig before = di;
    // A menu answer is the path of captions down to the leaf. No dialog answer is queued for this
    // first click, which stands for Cancel.
    f.Host.MenuAnswers.push_back({"Ethernet", "Modbus UDP"});
    f.Click(DIC::colSignal, 0);
    ASSERT_EQ(f.Host.DISignalCalls.size(), 1u);
    // The dialog receives the picked mode and protocol as arguments, before anything is stored.
    // That is what lets Cancel leave the input untouched.
    EXPECT_EQ(f.Host.DISignalCalls[0].SignalPos, f.Position(0, 6));
    EXPECT_EQ(f.Host.DISignalCalls[0].EthProtocol, 1);
    EXPECT_TRUE(di == before);

    f.Host.MenuAnswers.push_back({"Ethernet", "Modbus UDP"});
    f.Host.DialogAnswers.push_back(true);
    EXPECT_EQ(f.Click(DIC::colSignal, 0), "Modbus UDP");
    EXPECT_EQ(di.GetSignalType(), 6);
    EXPECT_EQ(di.EthProtocol, 1);
    EXPECT_EQ(di.SerialProtocol, 1) << "the serial protocol is not the Ethernet one's business";

    // "Owen" is the third RS-485 entry, so its index is 2, while the Ethernet protocol still holds
    // the 1 from the step before. Different numbers reveal a mix-up of the two fields.
    f.Host.MenuAnswers.push_back({"RS-485", "Owen"});
    f.Host.DialogAnswers.push_back(true);
    EXPECT_EQ(f.Click(DIC::colSignal, 0), "Owen");
    EXPECT_EQ(di.SerialProtocol, 2);
    EXPECT_EQ(di.EthProtocol, 1) << "never the serial protocol's 2";

    // Mode 0 is stored straight from the menu and resets both protocols. The dialog count stays at
    // the three calls made by the Ethernet, Ethernet and Owen clicks.
    f.Host.MenuAnswers.push_back({"нет"});
    EXPECT_EQ(f.Click(DIC::colSignal, 0), "нет");
    EXPECT_EQ(f.Host.DISignalCalls.size(), 3u) << "a plain mode opens no dialog";
    EXPECT_EQ(di.GetSignalType(), 0);
    EXPECT_EQ(di.SerialProtocol, 0);
    EXPECT_EQ(di.EthProtocol, 0);
}

TEST(DIFrameSignalMenu, CopyAndSwapNeedTheModeOnBothSides) {
    auto config = ChannelPlant(RegVersion(2, 1, 140), 2, 2, 4, 0xFF, false);
    // Input 3 offers only "нет" and "дискретный".
    TRegInfo::TRegDIChannelInfo& narrow = config->Info.DIChannels[3];
    // Bits 0 and 1 stand for modes 0 and 1. The flags alone don't change the menu; BuildModes has
    // to turn them into the mode list.
    narrow.ModeFlags2 = 0x03;
    narrow.BuildModes(config->Info.FirmwareVersion, 3);
    DIFrame f(*config);
    // The modes are set only after the rebuild, because SetMode stores a position looked up in the
    // current list.
    f.SetMode(0, 2);
    f.SetMode(3, 1);
    const std::string name1 = config->Info.DIChannels[1].Name, name3 = config->Info.DIChannels[3].Name;
    const TMenuItem from0 = f.Model.SignalMenu(0);
    const std::vector<std::string> copy0 = Captions(*FindLeaf(from0, {"копировать в"}));
    // Copying asks only whether the target supports the source's mode. Input 0 is in mode 2, which
    // input 3 lacks, so input 3 isn't listed; the other way round mode 1 fits and input 0 is.
    EXPECT_EQ(std::count(copy0.begin(), copy0.end(), "канал " + name3), 0);
    const TMenuItem from3 = f.Model.SignalMenu(3);
    const std::vector<std::string> copy3 = Captions(*FindLeaf(from3, {"копировать в"}));
    EXPECT_EQ(std::count(copy3.begin(), copy3.end(), "канал " + config->Info.DIChannels[0].Name), 1);
    // A swap must fit in both directions. Input 0 could take mode 1 from input 3 but would hand
    // back mode 2, so it drops out here although it is a valid copy target.
    const std::vector<std::string> swap3 = Captions(*FindLeaf(from3, {"поменять с"}));
    EXPECT_EQ(std::count(swap3.begin(), swap3.end(), "канал " + config->Info.DIChannels[0].Name), 0)
        << "input 3 cannot take input 0's mode";
    EXPECT_EQ(std::count(swap3.begin(), swap3.end(), "канал " + name1), 1);

    // The label shows which inputs received the copy, as it travels along with the mode.
    config->DI[0].Label = "датчик";
    f.Host.MenuAnswers.push_back({"копировать в", "во все каналы"});
    f.Click(DIC::colSignal, 0);
    EXPECT_EQ(config->DI[1].Label, "датчик");
    EXPECT_EQ(config->DI[2].Label, "датчик");
    EXPECT_EQ(config->DI[3].Label, "") << "input 3 has no RS-485 mode";
    EXPECT_EQ(config->DI[2].GetSignalType(), 2);
}

TEST(DIFrameEventMenu, NamurInputsOfferShortCircuits) {
    auto config = ChannelPlant(RegVersion(2, 1, 140), 2, 2, 10);
    DIFrame f(*config);
    // The eight-entry menu rests on this counter kind, so the test stops here if the plant sets up
    // input 0 differently.
    ASSERT_EQ(config->Info.DIChannels[0].CounterKind, 2);
    const TMenuItem namur = f.Model.EventTypeMenu(0, 0);
    EXPECT_EQ(Captions(namur),
              (std::vector<std::string>{"В (Высокий лог. уровень)", "Н (Низкий лог. уровень)",
                                        "Н->В (Переход из низкого в высокий уровень)",
                                        "В->Н (Переход из высокого в низкий уровень)", "Н<->В (Изменение уровня)",
                                        "обрыв (Обрыв сенсора/линии)", "замыкание (Замыкание сенсора/линии)",
                                        "обрыв|замык. (Обрыв или Замыкание сенсора/линии)"}));
    EXPECT_TRUE(namur.Items[0].Checked);
    // Input 9 is not of the NAMUR kind and gets six entries, without the two that mention a short
    // circuit.
    const TMenuItem plain = f.Model.EventTypeMenu(9, 0);
    EXPECT_EQ(plain.Items.size(), 6u);

    // Bit 7 lies outside the event type. Choosing the eighth entry, index 7, must change only the
    // low bits: 0x80 becomes 0x87.
    config->DI[0].Events[1].Flags = 0x80;
    f.Host.MenuAnswers.push_back({"обрыв|замык. (Обрыв или Замыкание сенсора/линии)"});
    // The cell shows the short name, while the menu caption adds the explanation in brackets.
    EXPECT_EQ(f.Click(DIC::colEventType, 0, 1), "обрыв|замык.");
    EXPECT_EQ(config->DI[0].Events[1].Flags, 0x87);
    EXPECT_EQ(f.Host.Repainted, std::vector<int>{DIFrame::Row(0, 1)});
}

TEST(DIFrameCheck, ExpressionOfTheMathModeMustNotBeEmpty) {
    auto config = ChannelPlant();
    DIFrame f(*config);
    testsupport::TScriptedPrompt prompt;
    frametest::TRecordingFocus focus;
    // In mode 1 the missing expression is no error; the same input fails once it is switched to
    // mode 7.
    f.SetMode(1, 1);
    EXPECT_TRUE(f.Model.Validate(focus, prompt));
    f.SetMode(1, 7);
    int errors = 0;
    f.Model.OnError = [&] { ++errors; };
    EXPECT_FALSE(f.Model.Validate(focus, prompt));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(focus.Col, DIC::colExpr);
    // Focus rows are counted without the header: input 1, first event gives 2 * 1 + 0 = 2.
    EXPECT_EQ(focus.Row, 2);
    ASSERT_EQ(prompt.Shown.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message opens with the input's name.
    EXPECT_EQ(prompt.Shown[0].second.rfind("Канал " + config->Info.DINames[1] + "\n", 0), 0u);
}

TEST(DIFrameCheck, OffDelayQuestionGoesToTheCellGoesOnOrStops) {
    // Prepares two inputs, 1 and 3, whose second event switches a relay on but has no off delay.
    // Validate then has two questions to ask, in input order.
    const auto make = [] {
        auto config = ChannelPlant();
        for (unsigned c : {1u, 3u}) {
            TRegChannelEvent& e = config->DI[c].Events[1];
            e.Flags = 0x40 | 2;  // "авто", "Н->В"
            e.Jobs[0] = 0x0105;  // "вкл." of a relay
        }
        return config;
    };
    struct Case {
        std::vector<TPromptAnswer> answers;
        bool result;
        int questions;
        int focusRow;
    };
    // Yes stops and focuses the cell: input 1, event 1 is row 2 * 1 + 1 = 3, input 3 is row 7. No
    // moves on to the next question, and the check passes when none is left. Cancel fails the
    // check without moving the focus, which stays at -1.
    const Case cases[] = {
        {{TPromptAnswer::Yes}, false, 1, 3},
        {{TPromptAnswer::No, TPromptAnswer::No}, true, 2, -1},
        {{TPromptAnswer::No, TPromptAnswer::Yes}, false, 2, 7},
        {{TPromptAnswer::Cancel}, false, 1, -1},
    };
    for (const Case& c : cases) {
        auto config = make();
        DIFrame f(*config);
        testsupport::TScriptedPrompt prompt;
        prompt.Answers.assign(c.answers.begin(), c.answers.end());
        frametest::TRecordingFocus focus;
        EXPECT_EQ(f.Model.Validate(focus, prompt), c.result);
        EXPECT_EQ(int(prompt.Shown.size()), c.questions);
        EXPECT_EQ(focus.Row, c.focusRow);
        if (c.focusRow >= 0) {
            EXPECT_EQ(focus.Col, DIC::colOffDelay);
        }
        ASSERT_FALSE(prompt.Shown.empty());
        EXPECT_EQ(prompt.Shown[0].second,
                  "Канал " + config->Info.DINames[1] +
                      ": для правильной работы уставки №2 (Н->В)\nтребуется ввести в поле \"Задержка выкл.\" время,\n"
                      "в течение которого будет выполняться действие (значение от 0,1 до 25,5 сек).\r\n"
                      "Перейти к вводу параметра?");
    }
    // A delay set, or firmware before 2.1.126.0, asks nothing.
    auto config = make();
    // Both inputs need a delay, as either one left at 0 would still raise its question.
    config->DI[1].Events[1].OffDelay = 5;
    config->DI[3].Events[1].OffDelay = 5;
    DIFrame f(*config);
    testsupport::TScriptedPrompt prompt;
    frametest::TRecordingFocus focus;
    EXPECT_TRUE(f.Model.Validate(focus, prompt));
    EXPECT_TRUE(prompt.Shown.empty());
}
