/*
 * Checks a totaliser grid in which one totaliser takes as many rows as the firmware gives it
 * events, under two header rows. Settings of the totaliser itself sit in its first row, while set
 * point, log and acknowledgement belong to the event of their row. Tests build a device, edit or
 * describe cells by grid row, and compare with the TTL array. The last test runs the check, where
 * the answer to a question decides whether it goes on, jumps to a cell or stops.
 */
#include <gtest/gtest.h>

#include "GridFakes.h"
#include "base/cp1251.h"
#include "configurator/core/Configttlgrid.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using namespace gridfakes;

namespace {

constexpr std::uint32_t SourceKindsFw = RegVersion(2, 1, 160);    // 2 events, source kinds
constexpr std::uint32_t ReportKindsFw = RegVersion(2, 1, 100);    // 4 events as reports
constexpr std::uint32_t NoEventsFw = RegVersion(2, 1, 20);        // no events at all
// Passed to the device options to allow a serial source. The validation test builds its device
// with options 0, and there source type 3 is refused.
constexpr std::uint32_t SerialSourceOption = 1u << 26;

// Plays the dialogs of the page. Copying and connection editing are declined; expression editing
// succeeds with a fixed text and records the name it was opened for, so a test can tell which
// totaliser was asked about. The text is handed back in cp1251, the encoding the configuration
// stores, whereas editor texts are UTF-8.
class TNoAsker final : public TTTLPageAsker {
public:
    std::optional<std::vector<int>> PickCopyTargets(const std::string&, const std::vector<TTTLCopyCandidate>&) override {
        return std::nullopt;
    }
    bool EditConnection(const TRegConfig&, TTTLConnection&) override { return false; }
    bool EditExpression(const TRegConfig&, const std::string& name, std::string& text) override {
        Names.push_back(name);
        text = utf8_to_cp1251("AI1+1");
        return true;
    }
    std::vector<std::string> Names;
};

struct TTLGrid {
    explicit TTLGrid(std::uint32_t firmware, unsigned totalisers = 3, unsigned ai = 4, std::uint32_t options = 0) {
        testsupport::ConfigBuilder builder(firmware);
        builder.AI(ai).Totalisers(totalisers).Device().Options(options);
        Config = builder.Make();
        Grid.SetConfig(Config.get());
    }
    // Starts from a fresh designed layout at each call, so widths and spans of an earlier device
    // cannot carry over. The device needs at least one row to lay out, since a false result fails
    // the test.
    rtl::TGridLayout Layout() {
        rtl::TGridLayout layout;
        TConfigTTLGrid::DesignedLayout(layout);
        EXPECT_TRUE(Grid.Layout(layout));
        return layout;
    }
    std::unique_ptr<TRegConfig> Config;
    TScriptedChooser Chooser;
    TNoAsker Asker;
    TConfigTTLGrid Grid{Chooser, Asker};
};

}  // namespace

TEST(ConfigTTLGrid, RowsFollowTheEventsPerTotaliser) {
    TTLGrid g(SourceKindsFw, 3);
    ASSERT_EQ(g.Config->Info.GetTTLEventCount(), 2u);
    const rtl::TGridLayout layout = g.Layout();
    EXPECT_EQ(layout.ColCount(), 17);
    // Three totalisers of two events plus two header rows make 8 rows, numbered 0 to 7. Row 5 is
    // data row 3, and 3 / 2 gives totaliser 1 with event 1 left over; row 8 is already past the
    // end.
    EXPECT_EQ(layout.RowCount(), 8);
    EXPECT_EQ(layout.FixedRows(), 2);
    unsigned ttl = 9, event = 9;
    ASSERT_TRUE(g.Grid.RowOf(5, ttl, event));
    EXPECT_EQ(ttl, 1u);
    EXPECT_EQ(event, 1u);
    EXPECT_FALSE(g.Grid.RowOf(8, ttl, event));
    EXPECT_EQ(layout.CellSpan(ttcName, 4), (rtl::TGridSpan{1, 2}));
    // No report kinds: the events are numbered in a narrow column.
    EXPECT_EQ(layout.ColWidth(ttcEvent), 25);
    EXPECT_EQ(Look(g.Grid, ttcEvent, 4).Text, "1");
    EXPECT_EQ(Look(g.Grid, ttcEvent, 5).Text, "2");
    EXPECT_EQ(Look(g.Grid, ttcSource, 0).Text, "Источник");
    EXPECT_EQ(layout.ColWidth(ttcSource), 2 * layout.DefaultColWidth());
    EXPECT_EQ(layout.ColWidth(ttcExpression), 105);

    TTLGrid reports(ReportKindsFw, 2);
    const rtl::TGridLayout wide = reports.Layout();
    // Two totalisers of four events plus two headers make 10 rows, so the second totaliser covers
    // rows 6 to 9. The event column is wide here because it holds report names instead of numbers.
    EXPECT_EQ(wide.RowCount(), 10);
    EXPECT_EQ(wide.ColWidth(ttcEvent), 105);
    const char* const kinds[] = {"сумматор", "часовой отчет", "суточный отчет", "месячный отчет"};
    for (int e = 0; e < 4; ++e) EXPECT_EQ(Look(reports.Grid, ttcEvent, 6 + e).Text, kinds[e]);
    EXPECT_EQ(Look(reports.Grid, ttcSource, 0).Text, "Канал");
    EXPECT_EQ(wide.ColWidth(ttcTimeUnit), 0);

    // Firmware without totaliser events: one row per totaliser, no event cells.
    TTLGrid bare(NoEventsFw, 3);
    ASSERT_EQ(bare.Config->Info.GetTTLEventCount(), 0u);
    const rtl::TGridLayout rows = bare.Layout();
    // Zero events still count as one row per totaliser: 3 + 2 = 5. Row 4 is therefore totaliser 2,
    // with event reported as 0 although no such event exists, and the event columns must stay
    // closed to editing.
    EXPECT_EQ(rows.RowCount(), 5);
    ASSERT_TRUE(bare.Grid.RowOf(4, ttl, event));
    EXPECT_EQ(ttl, 2u);
    EXPECT_EQ(event, 0u);
    for (int c = ttcEvent; c < ttcColCount; ++c) EXPECT_EQ(rows.ColWidth(c), 0) << c;
    rtl::TGridEditor editor;
    EXPECT_FALSE(bare.Grid.CreateEditor(ttcAction1, 3, editor));
    EXPECT_TRUE(bare.Grid.CreateEditor(ttcWork, 3, editor));
    EXPECT_TRUE(Look(bare.Grid, ttcType, 3).Text.empty());
}

TEST(ConfigTTLGrid, SerialSourceShowsItsConnection) {
    TTLGrid g(SourceKindsFw, 2, 4, SerialSourceOption);
    TRegTTLConfig& t = g.Config->TTL[1];
    t.SourceType = TTLSourceSerial;
    t.MbInterface = 0;
    t.MbProtocol = 0;
    t.MbAddress = 5;
    t.MbRegisterType = 1;
    t.MbRegister = 100;
    t.MbValueType = 0;
    // The layout is taken after the source type is set, because the wide source cell in row 5
    // exists only for a serial source. Row 3, the second row of a totaliser with another source,
    // keeps a span of one cell.
    const rtl::TGridLayout layout = g.Layout();
    EXPECT_EQ(Look(g.Grid, ttcSource, 4).Text, "RS-485");
    const rtl::TGridCellLook second = Look(g.Grid, ttcSource, 5);
    // Interface and address are stored from zero and shown from one: 0 reads as №1 and 5 as @6.
    // The register number 100 is shown unchanged.
    EXPECT_EQ(second.Text, "инт №1; Modbus RTU; @6; Holding register #100: \"Kremix sum\"");
    EXPECT_EQ(second.Background, rtl::TGridBackground::ButtonFace);
    // It reads across the grey cells of the row.
    EXPECT_EQ(layout.CellSpan(ttcSource, 5).Cols, ttcLabel);
    EXPECT_EQ(layout.CellSpan(ttcSource, 3), (rtl::TGridSpan{1, 1}));
    EXPECT_TRUE(Look(g.Grid, ttcSource, 3).Text.empty());
    EXPECT_EQ(Look(g.Grid, ttcWork, 3).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_EQ(Look(g.Grid, ttcSetpoint, 3).Background, rtl::TGridBackground::Default);
    // A protocol outside the known ones is shown as its number in braces, and the text stops
    // there, without address or register.
    t.MbProtocol = 4;
    EXPECT_EQ(Look(g.Grid, ttcSource, 5).Text, "инт №1; {4}");
}

TEST(ConfigTTLGrid, CellsStoreIntoTheTotaliser) {
    TTLGrid g(SourceKindsFw, 2);
    // Rows 4 and 5 are the two events of TTL[1]. Values are fitted while storing: the step 2.5e8
    // is cut to 1e8, acknowledgement index 9 to 2, and 23.9 becomes hour 23. Storing -0.25 also
    // sets the digits of the set point to 2.
    g.Grid.StoreEditor(ttcStep, 4, Numeric(2.5e8));
    g.Grid.StoreEditor(ttcSetpoint, 5, Numeric(-0.25));
    g.Grid.StoreEditor(ttcLog, 5, Combo(2));
    g.Grid.StoreEditor(ttcAck, 5, Combo(9));
    g.Grid.StoreEditor(ttcFunction, 4, Combo(3));
    g.Grid.StoreEditor(ttcTimeUnit, 4, Combo(2));
    g.Grid.StoreEditor(ttcReportStart, 4, Numeric(23.9));
    g.Grid.StoreEditor(ttcUnits, 4, Text("м3"));
    g.Grid.StoreEditor(ttcWork, 5, Combo(1));  // the second row holds no settings
    const TRegTTLConfig& t = g.Config->TTL[1];
    EXPECT_EQ(t.Step, 100000000.0f);
    EXPECT_EQ(t.Events[1].Setpoint, -0.25f);
    EXPECT_EQ(t.Events[1].Digits, 2);
    EXPECT_EQ(t.Events[1].LogMode(), 2);
    EXPECT_EQ(t.Events[1].AckMode(), 2);
    EXPECT_EQ(t.Function, 3);
    EXPECT_EQ(t.TimeUnits, 2);
    EXPECT_EQ(t.ReportStartHour, 23);
    EXPECT_EQ(t.Units, "м3");
    EXPECT_EQ(t.WorkMode, 0);
    EXPECT_EQ(Look(g.Grid, ttcTimeUnit, 4).Text, "/мин");

    // The event type through its menu: the chosen bits only.
    g.Config->TTL[0].Events[1].TypeByte = 0xA0;
    g.Chooser.Answers.push_back(1);
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(ttcType, 3, editor));
    g.Grid.EditorButtonClick(ttcType, 3, editor);
    EXPECT_EQ(g.Config->TTL[0].Events[1].TypeByte, 0xA1);
    EXPECT_EQ(editor.Text, "Н");
    ASSERT_EQ(g.Chooser.Offered.size(), 1u);
    ASSERT_EQ(g.Chooser.Offered[0].Items.size(), 2u);
    EXPECT_EQ(g.Chooser.Offered[0].Items[0].Caption, "В (Выше уставки)");
    EXPECT_TRUE(g.Chooser.Offered[0].Items[0].Checked);

    // The expression is edited only for an expression source.
    EXPECT_FALSE(g.Grid.CreateEditor(ttcExpression, 4, editor));
    EXPECT_EQ(Look(g.Grid, ttcExpression, 4).Background, rtl::TGridBackground::ButtonFace);
    g.Config->TTL[1].SourceType = TTLSourceExpression;
    ASSERT_TRUE(g.Grid.CreateEditor(ttcExpression, 4, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::ButtonEdit);
    g.Grid.EditorButtonClick(ttcExpression, 4, editor);
    // The cp1251 answer of the dialog reaches the editor as UTF-8. StoreEditor converts the other
    // way, which the Cyrillic text below makes visible; a pure ASCII text would be the same in
    // both encodings.
    EXPECT_EQ(editor.Text, "AI1+1");
    ASSERT_EQ(g.Asker.Names.size(), 1u);
    EXPECT_EQ(g.Asker.Names[0], g.Config->TTL[1].NameText());
    editor.Text = "АВ1*2";
    g.Grid.StoreEditor(ttcExpression, 4, editor);
    EXPECT_EQ(g.Config->TTL[1].Expression, utf8_to_cp1251("АВ1*2"));

    rtl::TGridCell cell;
    ASSERT_TRUE(g.Grid.ActionCell(1, 1, 0, cell));
    // Unlike the focus rows of the check, this row includes the headers: 2 + 1 * 2 + 1 = 5. Event
    // 2 does not exist on a device with two events, so no cell is returned.
    EXPECT_EQ(cell, (rtl::TGridCell{ttcAction1, 5}));
    EXPECT_FALSE(g.Grid.ActionCell(1, 2, 0, cell));
}

TEST(ConfigTTLGrid, ValidationChains) {
    testsupport::TScriptedPrompt prompt;
    TTLGrid g(SourceKindsFw, 3, 2);
    // An input that is off raises a question of its own, so the first input must be on for the
    // expected prompts to hold.
    ASSERT_TRUE(g.Config->AI[0].IsOn());
    // Prompts, answers and the error count are reset for each run. The configuration is not: later
    // blocks build on the faults set by earlier ones, so their order matters.
    const auto run = [&](std::deque<TPromptAnswer> answers, int& errors, TRecordingFocus& focus) {
        prompt.Shown.clear();
        prompt.Answers = std::move(answers);
        errors = 0;
        return g.Grid.Validate(focus, prompt, [&errors] { ++errors; });
    };
    int errors = 0;
    {
        g.Config->TTL[1].SourceType = 3;  // RS-485, which this device lacks
        TRecordingFocus focus;
        EXPECT_FALSE(run({}, errors, focus));
        EXPECT_EQ(errors, 1);
        ASSERT_EQ(focus.Cells.size(), 1u);
        // Focus rows are counted below the two headers. TTL[1] starts at grid row 4, which is row
        // 2 here.
        EXPECT_EQ(focus.Cells[0], (rtl::TGridCell{ttcSource, 2}));
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].second, "Канал " + g.Config->TTL[1].NameText() + ": неподдерживаемый тип сигнала");
    }
    {
        g.Config->TTL[1].SourceType = TTLSourceChannel;
        g.Config->TTL[1].SourceChannel = 2;  // beyond the two inputs
        TRecordingFocus focus;
        EXPECT_FALSE(run({}, errors, focus));
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].second,
                  "Канал " + g.Config->TTL[1].NameText() + ": введены некорректные параметры сигнала");
    }
    g.Config->TTL[1].SourceChannel = 1;
    // Channel 1 is now a valid source but is switched off, which raises a question and not an
    // error.
    g.Config->AI[1].Signal = 0xFF;  // switched off
    ASSERT_FALSE(g.Config->AI[1].IsOn());
    g.Config->TTL[2].SourceType = TTLSourceExpression;
    g.Config->TTL[2].Expression = "(";
    {
        // No goes on to the next totaliser, whose expression fails.
        TRecordingFocus focus;
        EXPECT_FALSE(run({TPromptAnswer::No}, errors, focus));
        ASSERT_EQ(prompt.Shown.size(), 2u);
        EXPECT_EQ(prompt.Shown[0].first, "question");
        const std::string name = g.Config->TTL[1].NameText();
        EXPECT_EQ(prompt.Shown[0].second, "Конфигурация \"" + name + "\": выбранный в качестве источника канал \"" +
                                              g.Config->GetChannelFullNameOf(ckAI, 1) +
                                              "\" выключен.\nСумматор суммировать не будет.\n"
                                              "Перейти к параметрам сумматора \"" + name + "\"?");
        EXPECT_EQ(prompt.Shown[1].first, "error");
        // Searching from position 0 makes this a prefix test: the message must begin with the
        // channel name and a line break, while the explanation after it is left open.
        EXPECT_EQ(prompt.Shown[1].second.rfind("Канал " + g.Config->TTL[2].NameText() + "\n", 0), 0u);
        EXPECT_EQ(errors, 1);
        ASSERT_EQ(focus.Cells.size(), 1u);
        EXPECT_EQ(focus.Cells[0], (rtl::TGridCell{ttcExpression, 4}));
    }
    {
        TRecordingFocus focus;
        EXPECT_FALSE(run({TPromptAnswer::Yes}, errors, focus));
        EXPECT_EQ(prompt.Shown.size(), 1u);
        // Yes opens the source cell and counts as one error. Cancel below also fails the check,
        // but moves no focus and counts none.
        EXPECT_EQ(errors, 1);
        ASSERT_EQ(focus.Cells.size(), 1u);
        EXPECT_EQ(focus.Cells[0], (rtl::TGridCell{ttcSource, 2}));
    }
    {
        TRecordingFocus focus;
        EXPECT_FALSE(run({TPromptAnswer::Cancel}, errors, focus));
        EXPECT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(errors, 0);
        EXPECT_TRUE(focus.Cells.empty());
    }
    g.Config->TTL[2].Expression = "";
    {
        TRecordingFocus focus;
        // With the later fault gone, No lets the whole check succeed, and the disabled source is
        // not counted as an error.
        EXPECT_TRUE(run({TPromptAnswer::No}, errors, focus));
        EXPECT_EQ(errors, 0);
    }
}
