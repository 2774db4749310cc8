// The remote text panel page without widgets: its rows and editors, the
// four actions, row drags, the size check and the connection settings;
// the panel settings' exchanges against the emulator's panel; the text
// picker's lists and insertion rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp1251.h"
#include "configurator/core/CPMaster.h"
#include "configurator/core/Configcpframe.h"
#include "configurator/core/Cppaneldialogs.h"
#include "platform/Exception.h"
#include "platform/RegistryIniFile.h"
#include "support/ConfigBuilder.h"
#include "tools/recorder-emulator/TextPanel.h"

using namespace Configurator;
using CPC = TCPFrameModel::TCol;

namespace {

// Bit 10 of the device options. Validate looks at the screens when it is set; the test that builds
// a configuration without it gets no complaint about an empty text.
constexpr std::uint32_t CPPanelOption = 1u << 10;

// Builds a configuration with the text panel option on and the given screens in it. The caller
// owns the result, and the model gets a bare pointer to it, so the tests keep it alive while the
// model works on it.
std::unique_ptr<TRegConfig> CPPlant(std::vector<TRegCPConfigItem> screens = {}) {
    testsupport::ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(3).DI(2).DO(2);
    builder.Device().Options(CPPanelOption);
    auto config = builder.Make();
    config->CP.Items = std::move(screens);
    return config;
}

// The text goes in as raw bytes of the code page, not as UTF-8. ASCII is the same in both; a test
// that wants Cyrillic converts it first with utf8_to_cp1251.
TRegCPConfigItem CPScreen(int address, int time, int align, const std::string& text) {
    TRegCPConfigItem item;
    item.Address = address;
    item.Time = time;
    item.Align = align;
    item.Text = text;
    return item;
}

// Goes through DescribeCell, as a grid would, so the text comes back as UTF-8 even though the
// stored item holds code page bytes.
std::string CPCellText(TCPFrameModel& model, int col, int row) {
    rtl::TGridCellLook look;
    model.DescribeCell(col, row, false, look);
    return look.Text;
}

std::vector<std::string> CPRowTexts(TCPFrameModel& model, int row) {
    std::vector<std::string> texts;
    for (int col = 0; col < CPC::colCount; ++col) texts.push_back(CPCellText(model, col, row));
    return texts;
}

// Turns the thrown refusal into a string so that a table can compare good and bad texts alike.
// "passes" stands for no exception and matches none of the messages.
std::string CPCheckMessage(const std::string& text) {
    try {
        CheckCPScreenText(text);
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "passes";
}

}  // namespace

// With no screens the grid still has two rows, the header and one blank row. That blank row is no
// item, so it offers no editor, delete or move, and adding is the one action left.
TEST(CPFrame, AnEmptyListShowsOneEmptyRowAndAddInsertsTheDefaultScreen) {
    auto config = CPPlant();
    TCPFrameModel model;
    model.SetConfig(config.get());
    const rtl::TGridLayout& layout = model.Layout();
    EXPECT_EQ(layout.ColCount(), 5);
    EXPECT_EQ(layout.RowCount(), 2);
    EXPECT_EQ(layout.FixedCols(), 1);
    EXPECT_EQ(layout.FixedRows(), 1);
    const std::vector<int> widths{26, 58, 80, 86, 280};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(layout.ColWidth(col), widths[std::size_t(col)]) << col;
    EXPECT_EQ(CPRowTexts(model, 0), (std::vector<std::string>{"№", "адрес", "время", "выравнивание", "текст"}));
    // A vector built from the number 5 holds five empty strings, one for each column.
    EXPECT_EQ(CPRowTexts(model, 1), std::vector<std::string>(5));
    rtl::TGridEditor editor;
    for (int col = 1; col < 5; ++col) EXPECT_FALSE(model.CreateEditor(col, 1, editor)) << col;
    EXPECT_TRUE(model.CanAdd());
    EXPECT_FALSE(model.CanDelete(1));
    EXPECT_FALSE(model.CanMoveUp(1));
    EXPECT_FALSE(model.CanMoveDown(1));

    // The new screen takes the place of the blank row: Add returns row 1 and the row count stays
    // at 2 while the item count goes from 0 to 1.
    EXPECT_EQ(model.Add(1), 1);
    ASSERT_EQ(config->CP.Items.size(), 1u);
    EXPECT_EQ(config->CP.Items[0], CPScreen(1, 1, 0, ""));
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_EQ(CPRowTexts(model, 1), (std::vector<std::string>{"1", "1", "1", "влево", ""}));
    EXPECT_TRUE(model.CanDelete(1));

    // Nothing loaded yet: no add.
    auto loading = CPPlant();
    // The Empty flag alone blocks adding here; the item list is just as empty as in the first part
    // of the test, where CanAdd was true.
    loading->Empty = true;
    model.SetConfig(loading.get());
    EXPECT_FALSE(model.CanAdd());
}

// Grid rows count from 1 below the header, so row 2 is Items[1]. Adding there duplicates that item
// and moves "three" from index 2 to index 3; the returned row 3 is the lower one of the equal
// pair.
TEST(CPFrame, AddCopiesTheSelectedScreenAboveItAndDeleteLeavesTheEmptyRow) {
    auto config = CPPlant({CPScreen(1, 5, 0, "one"), CPScreen(2, 6, 1, "two"), CPScreen(3, 7, 2, "three")});
    TCPFrameModel model;
    model.SetConfig(config.get());
    EXPECT_EQ(model.RowCount(), 4);
    EXPECT_EQ(model.Add(2), 3);
    // Refers to the vector itself and not to an element, so it stays valid if the vector
    // reallocates.
    const auto& items = config->CP.Items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], CPScreen(2, 6, 1, "two"));
    EXPECT_EQ(items[2], items[1]);
    EXPECT_EQ(items[3].Text, "three");
    EXPECT_EQ(model.RowCount(), 5);
    EXPECT_EQ(model.Layout().RowCount(), 5);

    auto single = CPPlant({CPScreen(4, 4, 1, "only")});
    model.SetConfig(single.get());
    // Deleting the last screen still returns row 1, because the blank row takes its place. The row
    // count is 2 both before and after, so the item list and the cell texts have to show the
    // change.
    EXPECT_EQ(model.Delete(1), 1);
    EXPECT_TRUE(single->CP.Items.empty());
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_EQ(CPRowTexts(model, 1), std::vector<std::string>(5));
    EXPECT_FALSE(model.CanDelete(1));
    EXPECT_FALSE(model.CanMoveUp(1));
    EXPECT_FALSE(model.CanMoveDown(1));
}

// Follows one list through a drag and two moves, so the later expectations depend on the order
// left by the earlier steps.
TEST(CPFrame, DragsAndMovesReorderTheScreensWhileTheNumbersStay) {
    auto config = CPPlant({CPScreen(1, 1, 0, "s1"), CPScreen(2, 1, 0, "s2"), CPScreen(3, 1, 0, "s3")});
    TCPFrameModel model;
    model.SetConfig(config.get());
    ASSERT_TRUE(model.CanMoveRow(1, 3));
    // Row 0 is the header and row 4 lies past the three screens, so neither may take part in a
    // drag.
    EXPECT_FALSE(model.CanMoveRow(0, 2));
    EXPECT_FALSE(model.CanMoveRow(1, 4));
    // The drag from row 1 to row 3 is carried out as a series of row exchanges. Together they
    // carry s1 to the end and shift the others up by one: s1, s2, s3 becomes s2, s3, s1.
    for (const auto& [a, b] : rtl::GridMoveExchanges(1, 3)) model.ExchangeRows(a, b);
    std::vector<std::string> order;
    for (int row = 1; row <= 3; ++row) order.push_back(CPCellText(model, CPC::colText, row));
    EXPECT_EQ(order, (std::vector<std::string>{"s2", "s3", "s1"}));
    // The number column follows the row position and not the item, so it still reads 1, 2, 3 after
    // the drag.
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(CPCellText(model, CPC::colNumber, row), std::to_string(row));

    EXPECT_FALSE(model.CanMoveUp(1));
    EXPECT_FALSE(model.CanMoveDown(3));
    // The list goes from s2, s3, s1 to s3, s2, s1. The returned 2 is the row where the moved
    // screen now stands, so a selection can follow it.
    EXPECT_EQ(model.MoveDown(1), 2);
    EXPECT_EQ(config->CP.Items[1].Text, "s2");
    // Row 3 holds s1, which changes places with s2 above it: s3, s2, s1 becomes s3, s1, s2.
    EXPECT_EQ(model.MoveUp(3), 2);
    EXPECT_EQ(config->CP.Items[1].Text, "s1");
    EXPECT_EQ(config->CP.Items[2].Text, "s2");
}

// The screen starts with alignment 3, which lies outside the three known values 0 to 2, to show
// that opening and closing an editor does not change it.
TEST(CPFrame, EditorsHoldTheirLimitsAndAnUnknownAlignmentStaysUntilChosen) {
    auto config = CPPlant({CPScreen(7, 9, 3, "old")});
    TCPFrameModel model;
    model.SetConfig(config.get());
    rtl::TGridEditor e;
    ASSERT_TRUE(model.CreateEditor(CPC::colAddress, 1, e));
    EXPECT_EQ(e.Kind, rtl::TGridEditorKind::Numeric);
    EXPECT_EQ(e.Min, 1);
    EXPECT_EQ(e.Max, 255);
    EXPECT_TRUE(e.IntegersOnly);
    // Typed numbers are brought into range and cut to whole ones on storing: an address lies in 1
    // to 255 and a time in 0 to 255. So 300 becomes 255, address 0 becomes 1, time -4 becomes 0
    // and 17.8 becomes 17.
    const struct {
        int Col;
        double Typed;
        int Stored;
    } numbers[] = {{CPC::colAddress, 300, 255}, {CPC::colAddress, 0, 1}, {CPC::colAddress, 17.8, 17},
                   {CPC::colTime, 300, 255},    {CPC::colTime, 0, 0},    {CPC::colTime, -4, 0}};
    for (const auto& n : numbers) {
        rtl::TGridEditor typed;
        // A fresh editor is made for each case, so no limit or number is carried over from the
        // case before.
        ASSERT_TRUE(model.CreateEditor(n.Col, 1, typed));
        typed.Number = n.Typed;
        model.StoreEditor(n.Col, 1, typed);
        EXPECT_EQ(n.Col == CPC::colAddress ? config->CP.Items[0].Address : config->CP.Items[0].Time, n.Stored)
            << n.Col << " " << n.Typed;
    }

    EXPECT_EQ(CPCellText(model, CPC::colAlign, 1), "?");
    rtl::TGridEditor align;
    ASSERT_TRUE(model.CreateEditor(CPC::colAlign, 1, align));
    EXPECT_EQ(align.Items, (std::vector<std::string>{"влево", "по центру", "вправо"}));
    // With no entry for the stored 3, the list opens with nothing selected. Opening it on entry 0
    // instead would make an unknown value look like left alignment.
    EXPECT_EQ(align.ItemIndex, -1);
    // Closed untouched: the grid stores nothing, so the 3 stays.
    EXPECT_FALSE(rtl::GridEditorChanged(align, align));
    EXPECT_EQ(config->CP.Items[0].Align, 3);
    rtl::TGridEditor chosen = align;
    // The list index is the stored alignment, so index 2 replaces the unknown 3 and the cell now
    // reads as right aligned.
    chosen.ItemIndex = 2;
    model.StoreEditor(CPC::colAlign, 1, chosen);
    EXPECT_EQ(CPCellText(model, CPC::colAlign, 1), "вправо");

    rtl::TGridEditor text;
    ASSERT_TRUE(model.CreateEditor(CPC::colText, 1, text));
    EXPECT_EQ(text.Kind, rtl::TGridEditorKind::ButtonEdit);
    EXPECT_EQ(text.MaxLength, 64);
    text.Text = "Табло";  // the code page holds it; the check refuses it later
    model.StoreEditor(CPC::colText, 1, text);
    EXPECT_EQ(config->CP.Items[0].Text, utf8_to_cp1251("Табло"));
    EXPECT_EQ(CPCellText(model, CPC::colText, 1), "Табло");
    // Three ASCII letters come before the é, hence position 4 in the message. The code page has no
    // é, so the conversion has to fail instead of storing a substitute.
    text.Text = "café";
    try {
        model.StoreEditor(CPC::colText, 1, text);
        // Without this line the test would pass silently if StoreEditor did not throw.
        ADD_FAILURE() << "a character the code page lacks was stored";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Недопустимый символ в позиции 4");
    }
    // The refused store must leave the earlier text whole: conversion comes before any change to
    // the item.
    EXPECT_EQ(config->CP.Items[0].Text, utf8_to_cp1251("Табло"));
}

TEST(CPFrame, TheTextButtonRunsThePickerOnTheEditorsText) {
    auto config = CPPlant({CPScreen(1, 1, 0, "abc")});
    TCPFrameModel model;
    model.SetConfig(config.get());
    std::string handed;
    bool accept = false;
    model.PickText = [&](std::string& text) {
        handed = text;
        text = "%a1";
        return accept;
    };
    rtl::TGridEditor e;
    ASSERT_TRUE(model.CreateEditor(CPC::colText, 1, e));
    e.Text = "typed";
    // The editor holds "typed" while the item still holds "abc". The picker must be given the
    // first, or unsaved typing would be lost when the button is pressed.
    model.EditorButtonClick(CPC::colText, 1, e);
    EXPECT_EQ(handed, "typed");
    EXPECT_EQ(e.Text, "typed");  // cancelled
    accept = true;
    model.EditorButtonClick(CPC::colText, 1, e);
    EXPECT_EQ(e.Text, "%a1");
    EXPECT_EQ(config->CP.Items[0].Text, "abc");  // the model gets it when the editor closes
}

// Validate names the row of the first bad screen, counted from 1, and checks the total size too.
// The limit for one text is 64 characters, so 64 pass and 65 are refused.
TEST(CPFrame, ValidateReportsTheFirstProblemOfTheList) {
    const std::string cyrillic = utf8_to_cp1251("Жук");
    // The screens hold code page bytes here, so each Cyrillic letter is one byte; after the "a"
    // the first one stands at position 2. In the size cases a screen costs its text length plus 5,
    // and 207 + 40 = 247 is the first total refused.
    const struct {
        std::vector<TRegCPConfigItem> Screens;
        std::string Message;
    } cases[] = {
        {{CPScreen(1, 1, 0, std::string(64, 'a'))}, ""},
        {{CPScreen(1, 1, 0, "ok"), CPScreen(1, 1, 0, std::string(65, 'a'))},
         "Строка 2: Текст слишком длинный (макс. 64 символа)"},
        {{CPScreen(1, 1, 0, "a" + cyrillic)}, "Строка 1: Недопустимый символ в позиции 2"},
        {{CPScreen(1, 1, 0, "")}, "Строка 1: Не задан текст"},
        // (64 + 5) x 3 + (34 + 5) = 246 fits; one character more does not.
        {{CPScreen(1, 1, 0, std::string(64, 'a')), CPScreen(1, 1, 0, std::string(64, 'b')),
          CPScreen(1, 1, 0, std::string(64, 'c')), CPScreen(1, 1, 0, std::string(34, 'd'))},
         ""},
        {{CPScreen(1, 1, 0, std::string(64, 'a')), CPScreen(1, 1, 0, std::string(64, 'b')),
          CPScreen(1, 1, 0, std::string(64, 'c')), CPScreen(1, 1, 0, std::string(35, 'd'))},
         "Превышен допустимый размер конфигурации табло"},
    };
    TCPFrameModel model;
    for (const auto& c : cases) {
        auto config = CPPlant(c.Screens);
        model.SetConfig(config.get());
        // No problem comes back as an empty optional, which value_or turns into the empty string
        // used in the table for a valid list.
        EXPECT_EQ(model.Validate().value_or(""), c.Message);
    }
    // Without remote text panels the list is not the device's concern.
    auto other = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).Make();
    // The same empty text gives "Строка 1: Не задан текст" when the panel option is set, so the
    // missing option alone makes this list pass.
    other->CP.Items = {CPScreen(1, 1, 0, "")};
    model.SetConfig(other.get());
    EXPECT_FALSE(model.Validate());
}

TEST(CPFrame, ScreenTextsAreCheckedAsTyped) {
    // These texts are UTF-8, unlike the stored ones that Validate reads. Length and position count
    // characters, so "Жук" fails at 1. The last case has both faults, 65 characters and an é, and
    // shows that the length is reported first.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(64, 'x'), "passes"},
        {"", "Не задан текст"},
        {std::string(65, 'x'), "Текст слишком длинный (макс. 64 символа)"},
        {"Жук", "Недопустимый символ в позиции 1"},
        // é has no byte in the code page: refused, never stored as '?'.
        {"caf\xC3\xA9", "Недопустимый символ в позиции 4"},
        {"a\tb", "Недопустимый символ в позиции 2"},
        {std::string(64, 'x') + "é", "Текст слишком длинный (макс. 64 символа)"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(CPCheckMessage(text), message) << text;
}

TEST(CPFrame, TheConnectionKeepsItsValuesWhereTheStoreHasNone) {
    // Nothing has been written to this stage, so Load finds no values and must leave the
    // connection as it was, here with its defaults.
    rtl::TRegistryIniStage empty("\\SOFTWARE\\Test\\CP");
    TCPConnection connection;
    connection.Load(empty);
    EXPECT_EQ(connection, TCPConnection{});
    EXPECT_EQ(connection.PortName, "/dev/ttyS0");
    EXPECT_EQ(connection.BaudRate, 115200u);
    EXPECT_EQ(connection.Address, 1);

    rtl::TRegistryIniStage stage("\\SOFTWARE\\Test\\CP");
    const TCPConnection chosen{"/dev/ttyUSB3", 9600, 42};
    chosen.Save(stage);
    EXPECT_EQ(stage.ReadString("CP", "DeviceName", ""), "/dev/ttyUSB3");
    EXPECT_EQ(stage.ReadInteger("CP", "BaudRate", 0), 9600);
    EXPECT_EQ(stage.ReadInteger("CP", "DeviceAddress", 0), 42);
    // The connection still holds the defaults from the first part, so equality with the chosen
    // values proves that Load replaced all three fields.
    connection.Load(stage);
    EXPECT_EQ(connection, chosen);
}

// ---- Panel settings over the emulator's panel ----

namespace {

using PanelBytes = std::vector<std::uint8_t>;

// Runs the settings functions over a pseudo-terminal against an emulated panel at address 1,
// 115200 baud and brightness 9. The master is declared after the panel, so it is destroyed first.
class CPPanelSettings : public ::testing::Test {
protected:
    void SetUp() override {
        Panel.Start();
        Master.PortName = Panel.PtyPath();
        Master.BaudRate = 115200;
        Master.Timeout = 300;
    }
    // The requests the panel heard, whole.
    std::vector<PanelBytes> Heard(std::size_t count) {
        // The panel logs requests on its own thread, so the log is read after a wait of up to 2000
        // ms. The count is a minimum: the result holds the whole log since the start of the test.
        EXPECT_TRUE(Panel.WaitForRequests(count, 2000));
        std::vector<PanelBytes> frames;
        for (const auto& r : Panel.Requests()) frames.push_back(r.Frame);
        return frames;
    }

    emulator::TextPanel Panel{1, {115200, 0, 1}, 9};
    CPMaster::TCPMaster Master;
};

// A brightness write is 34 bytes: 7 of header, 24 equal values and 3 of trailer. The caller
// supplies the sum, low byte first, so that the expected frame does not rest on the checksum code
// under test.
PanelBytes CPBrightnessFrame(std::uint8_t value, std::uint8_t sumLow, std::uint8_t sumHigh) {
    PanelBytes frame{0xA5, 0x68, 0x32, 0x01, 0x46, 0x01, 0x00};
    frame.insert(frame.end(), 24, value);
    frame.insert(frame.end(), {sumLow, sumHigh, 0xAE});
    return frame;
}

}  // namespace

TEST_F(CPPanelSettings, AReadSetsTheTrackBarFromTheFirstBrightnessByte) {
    const TCPPanelRead read = ReadPanelBrightness(Master, 1);
    EXPECT_FALSE(read.Message);
    EXPECT_EQ(read.Brightness, 9);
    EXPECT_FALSE(Master.IsOpen());
    // The sum leaves out the leading A5 and the closing AE: 68 + 32 + 01 + 46 + 01 + 01 = E3, sent
    // as E3 00.
    EXPECT_EQ(Heard(1), (std::vector<PanelBytes>{{0xA5, 0x68, 0x32, 0x01, 0x46, 0x01, 0x01, 0xE3, 0x00, 0xAE}}));

    Panel.ScriptReply(emulator::PanelReply::Silence);
    const TCPPanelRead silent = ReadPanelBrightness(Master, 1);
    EXPECT_FALSE(silent.Brightness);
    // Silence gives the code 4 in brackets; replies that arrive but are malformed give 5 in the
    // tests of writing below.
    EXPECT_EQ(silent.Message, (TCPPanelMessage{TCPPanelMessage::Error, "Ошибка чтения [4]"}));
    EXPECT_FALSE(Master.IsOpen());
}

TEST_F(CPPanelSettings, WritesSendTheBrightnessInAllPlacesAndThenTheNewAddress) {
    // 68 + 32 + 01 + 46 + 01 = E2, plus 24 x FF = 17E8: 18CA.
    EXPECT_TRUE(WritePanelSettings(Master, 1, -1, 1, 0).empty());
    // Position -1 of the track bar goes out as byte FF and reads back as -1, so it survives the
    // round trip.
    EXPECT_EQ(Panel.Brightnesses(), PanelBytes(24, 0xFF));
    EXPECT_EQ(ReadPanelBrightness(Master, 1).Brightness, -1);
    EXPECT_TRUE(WritePanelSettings(Master, 1, 31, 1, 0).empty());
    EXPECT_EQ(Panel.Brightnesses(), PanelBytes(24, 0x1F));
    EXPECT_FALSE(Master.IsOpen());
    // Each write sends two frames, first the brightness and then the address and speed; the read
    // sends one. That makes 2 + 1 + 2 = 5, with the second brightness write at index 3.
    const auto frames = Heard(5);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], CPBrightnessFrame(0xFF, 0xCA, 0x18));
    EXPECT_EQ(frames[3], CPBrightnessFrame(0x1F, 0xCA, 0x03));  // E2 + 24 x 1F = 3CA

    // A new address 5 at 57600 goes to the old address and holds after.
    EXPECT_TRUE(WritePanelSettings(Master, 1, 31, 5, 1).empty());
    // The fourth byte is still the old address 1, since the panel answers there until the move is
    // done. The data bytes 05 and 01 are the new address and the speed code for 57600.
    EXPECT_EQ(Heard(7).back(), (PanelBytes{0xA5, 0x68, 0x32, 0x01, 0x3E, 0x01, 0x00, 0x05, 0x01, 0xE0, 0x00, 0xAE}));
    EXPECT_EQ(Panel.Address(), 5);
    EXPECT_EQ(Panel.Baud(), 57600u);
    // The panel has moved to 57600 but the master keeps its own rate, so a later exchange needs
    // the new settings put into the master first.
    EXPECT_EQ(Master.BaudRate, 115200u);
}

TEST_F(CPPanelSettings, FaultsAreToldAndAnUnconfirmedMoveIsNotCalledASuccess) {
    Panel.ScriptReply(emulator::PanelReply::Silence);
    Panel.ScriptReply(emulator::PanelReply::BadSum);
    // Scripted replies are used up in order: silence meets the brightness write and the bad sum
    // meets the address write. The first failure does not stop the second request, so both
    // messages come back, in that order.
    EXPECT_EQ(WritePanelSettings(Master, 1, 3, 1, 0),
              (std::vector<TCPPanelMessage>{
                  {TCPPanelMessage::Error, "Ошибка записи {1} [4]"},
                  {TCPPanelMessage::Information,
                   "Табло не подтвердило смену адреса и скорости [5]. Проверьте связь с новыми параметрами."}}));
    // Byte 4 is the command, and 62 (3E) is the address and speed write, which proves that it went
    // out after the failed brightness write.
    EXPECT_EQ(Heard(2).back()[4], 62);
    Panel.ScriptReply(emulator::PanelReply::OneByteLess);  // the brightness reply fails its length
    Panel.ScriptReply(emulator::PanelReply::Silence);
    EXPECT_EQ(WritePanelSettings(Master, 1, 3, 1, 0),
              (std::vector<TCPPanelMessage>{
                  {TCPPanelMessage::Error, "Ошибка записи {1} [5]"},
                  {TCPPanelMessage::Information,
                   "Табло не подтвердило смену адреса и скорости [4]. Проверьте связь с новыми параметрами."}}));
    EXPECT_FALSE(Master.IsOpen());

    // No speed: nothing goes out.
    const std::size_t before = Panel.Requests().size();
    // Speed -1 means none chosen. It is refused before the brightness is sent, so the panel is not
    // left with half of the settings; the unchanged request count shows this.
    EXPECT_EQ(WritePanelSettings(Master, 1, 3, 1, -1),
              (std::vector<TCPPanelMessage>{{TCPPanelMessage::Error, "Выберите скорость"}}));
    EXPECT_EQ(Panel.Requests().size(), before);

    Master.PortName = "/dev/no-such-panel-port";
    EXPECT_EQ(ReadPanelBrightness(Master, 1).Message, (TCPPanelMessage{TCPPanelMessage::Error, "Connect error [2]"}));
    // A port that will not open gives one message and not one for each of the two writes.
    EXPECT_EQ(WritePanelSettings(Master, 1, 3, 1, 0),
              (std::vector<TCPPanelMessage>{{TCPPanelMessage::Error, "Connect error [2]"}}));
}

TEST(CPPanelCodes, SpeedsAndBrightnessBytes) {
    // The code is a position in the panel's own speed list, and a rate outside it gives -1, be it
    // too low (1200) or too high (230400).
    const std::pair<std::uint32_t, int> speeds[] = {{115200, 0}, {57600, 1}, {9600, 4}, {1200, -1}, {230400, -1}};
    for (const auto& [rate, code] : speeds) EXPECT_EQ(CPSpeedCode(rate), code) << rate;
    // Bytes above 31 are held at 31, the end of the track bar, except 255, which maps to -1. The
    // pairs use int so that a failure prints a number and not a character.
    const std::pair<int, int> shown[] = {{0, 0}, {31, 31}, {32, 31}, {200, 31}, {254, 31}, {255, -1}};
    for (const auto& [byte, position] : shown) EXPECT_EQ(CPBrightnessOfByte(std::uint8_t(byte)), position) << byte;
    EXPECT_EQ(CPByteOfBrightness(-1), 0xFF);
    EXPECT_EQ(CPByteOfBrightness(31), 31);
}

// ---- Text picker ----

TEST(CPPicker, ChannelPagesFollowTheDeviceAndEntriesInsertByTheirPage) {
    auto config = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AI(3).DI(2).DO(1).Make();
    const TRegInfo& info = config->Info;
    const auto ai = CPPickerChannelEntries(info, cppAI);
    ASSERT_EQ(ai.size(), 3u);
    EXPECT_EQ(ai[2].Caption, "a3");
    // Captions count channels from 1 and operand indexes from 0, so "a3" is described by the
    // operand {ckAI, 2}.
    EXPECT_EQ(ai[2].Description, "Значение " + info.GetOperandName({ckAI, 2}));
    // A page is empty when the device has no channels of its kind; this one was built without
    // analog outputs.
    EXPECT_TRUE(CPPickerChannelEntries(info, cppAO).empty());
    EXPECT_EQ(CPPickerChannelEntries(info, cppDI).back().Caption, "d2");
    EXPECT_EQ(CPPickerChannelEntries(info, cppDO).size(), 1u);
    auto outputs = testsupport::ConfigBuilder(RegVersion(2, 1, 140)).AO(2, 1).Make();
    EXPECT_EQ(CPPickerChannelEntries(outputs->Info, cppAO).back().Caption, "e3");

    const auto escapes = CPPickerEscapeEntries();
    ASSERT_EQ(escapes.size(), 6u);
    // The doubled backslash is C++ spelling: the entry is two characters, a backslash and an n,
    // and not a line break.
    EXPECT_EQ(escapes[0], (TCPPickerEntry{"\\n", "Перевод строки"}));
    EXPECT_EQ(escapes[3], (TCPPickerEntry{"\\2", "Размер шрифта: 16"}));
    EXPECT_EQ(escapes[5], (TCPPickerEntry{"\\4", "Размер шрифта: 32"}));

    // Channel pages put a percent sign before the caption, the escape page inserts its caption
    // unchanged, and the help page inserts nothing whatever the caption.
    EXPECT_EQ(CPPickerInsertion(cppAI, "a3"), "%a3");
    EXPECT_EQ(CPPickerInsertion(cppDO, "r1"), "%r1");
    EXPECT_EQ(CPPickerInsertion(cppEscapes, "\\2"), "\\2");
    EXPECT_EQ(CPPickerInsertion(cppHelp, "anything"), "");
}
