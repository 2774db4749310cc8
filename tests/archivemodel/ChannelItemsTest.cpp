/*
 * Covers the channel items that sit above the sample pieces: their titles, axis comparison, state
 * texts and cursor. A title template is expanded from the item's fields and, for an analog item,
 * from its axis. Time lookups pass through the list of pieces in order, and the cursor remembers
 * the piece it stands on and drops the samples of the one it leaves. Two adjoining tapes serve as
 * the shared fixture, since their common instant belongs to both.
 */
#include <gtest/gtest.h>

#include <string>

#include "Pieces.h"
#include "archivemodel/Channelitems.h"
#include "archivemodel/Exportctx.h"
#include "platform/FormatSettings.h"

using namespace RegArchive;
using namespace archivemodeltest;

namespace {

TRegAnChannelItem& Named(TRegAnChannelItem& a) {
    a.ShortName = "АВ1";
    a.Name = "Давление";
    a.Description = "котёл 2";
    a.DevName = "Цех";
    a.DevSerial = 1234;
    a.Axis.Low = 0;
    a.Axis.High = 1.5;
    a.Axis.Prec = 1;
    a.Axis.Units = "МПа";
    return a;
}

TEST(ChannelItems, TitleTemplates) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    TRegAnChannelItem a;
    Named(a);
    TRegDnChannelItem d;
    d.ShortName = "ДВ2";
    d.Name = "Насос";
    d.DevName = "Цех";
    d.DevSerial = -5;
    // An unknown letter loses its percent sign but stays, a doubled sign gives one, and a lone
    // sign at the end vanishes, so "%x%%%" becomes "x%". Without an axis %u, %l and %h count as
    // unknown letters, hence "ulh" for the discrete item.
    struct Case {
        const TRegChannelItem* Item;
        const TAnAxis* Axis;
        const char* Format;
        const char* Title;
    } cases[] = {
        {&a, &a.Axis, "%x%%%", "x%"},
        {&a, &a.Axis, "", ""},
        {&a, &a.Axis, "%s: %l..%h %u", "1234: 0,0..1,5 МПа"},
        {&d, nullptr, "%c %u%l%h #%s", "ДВ2 ulh #-5"},
        {&d, nullptr, "100%%", "100%"},
    };
    // The texts of the limits are made with the separator and precision in force now, so this must
    // follow both settings and precede the expansion of %l and %h.
    a.Axis.UpdateTexts();
    for (const Case& c : cases) EXPECT_EQ(ExpandAxisFormat(*c.Item, c.Axis, c.Format), c.Title) << c.Format;
}

TEST(ChannelItems, DefaultTitlesKeepTheFinalBlank) {
    TRegAnChannelItem a;
    Named(a);
    a.ApplyFormat("%r / %c %n, %u %k");
    EXPECT_EQ(a.Title, "Цех / АВ1 Давление, МПа котёл 2");
    EXPECT_EQ(a.Axis.Title, a.Title);
    EXPECT_EQ(a.Axis.HighText, "1,5");
    // An empty last field has no text after it to take away, so the blank between %u and %k stays
    // at the end of the title.
    a.Description.clear();
    a.ApplyFormat("%r / %c %n, %u %k");
    EXPECT_EQ(a.Title, "Цех / АВ1 Давление, МПа ");

    TRegDnChannelItem d;
    d.ShortName = "ДВ2";
    d.Name = "Насос";
    d.DevName = "Цех";
    d.ApplyFormat("%r / %c %n %k");
    EXPECT_EQ(d.Title, "Цех / ДВ2 Насос ");
}

// A separator goes with the empty field before it; text ahead of every
// field is the template's own and stays.
TEST(ChannelItems, EmptyFieldsTakeTheirSeparators) {
    TRegAnChannelItem a;
    a.ShortName = "АВ1";
    // In the first row the empty %r takes " / " with it, %c prints and keeps its blank, %n takes
    // ", " and %u takes the next blank, which leaves "АВ1 ". In the last row even the literal
    // percent sign goes as the separator of %r.
    struct Case {
        const char* DevName;
        const char* Name;
        const char* Units;
        const char* Description;
        const char* Format;
        const char* Title;
    } cases[] = {
        {"", "", "", "", "%r / %c %n, %u %k", "АВ1 "},
        {"", "Давление", "МПа", "", "%r / %c %n, %u %k", "АВ1 Давление, МПа "},
        {"Цех", "", "МПа", "котёл", "%r / %c %n, %u %k", "Цех / АВ1 МПа котёл"},
        {"Цех", "Давление", "", "котёл", "%r / %c %n, %u %k", "Цех / АВ1 Давление, котёл"},
        {"", "", "", "", "Канал %r: %c %k", "Канал АВ1 "},
        {"", "", "", "", "%r%%", ""},
    };
    for (const Case& c : cases) {
        a.DevName = c.DevName;
        a.Name = c.Name;
        a.Axis.Units = c.Units;
        a.Description = c.Description;
        a.ApplyFormat(c.Format);
        EXPECT_EQ(a.Title, c.Title) << c.Format << " " << c.Name << "|" << c.Units;
    }
}

TEST(ChannelItems, AxesCompareTheirGridParameterOnlyWithAGrid) {
    TAnAxis a;
    a.Low = 0;
    a.High = 100;
    a.Units = "°C";
    a.GridParam = 10;
    TAnAxis b = a;
    // While both grid modes are 0, a different grid parameter, title or limit text does not make
    // the axes differ.
    b.GridParam = 25;
    b.Title = "other";
    b.LowText = "x";
    EXPECT_TRUE(a == b);
    a.GridMode = b.GridMode = 1;
    EXPECT_FALSE(a == b);
    b.GridParam = 10;
    EXPECT_TRUE(a == b);
    // Each function changes a single field, which proves that the field counts by itself. The
    // unary plus turns the lambdas into plain function pointers, giving the list one common type.
    for (auto change : {+[](TAnAxis& x) { x.Prec = 2; }, +[](TAnAxis& x) { x.Units = "K"; },
                        +[](TAnAxis& x) { x.UpperOffset = 1; }, +[](TAnAxis& x) { x.LowerOffset = 1; },
                        +[](TAnAxis& x) { x.GridMode = 2; }, +[](TAnAxis& x) { x.High = 99; }}) {
        TAnAxis c = a;
        change(c);
        EXPECT_FALSE(a == c);
    }
    TAnAxis g;
    // A mode out of range is ignored and the old one stays.
    g.SetGridMode(3);
    EXPECT_EQ(g.GridMode, 0);
    g.SetGridMode(2);
    EXPECT_EQ(g.GridMode, 2);
}

TEST(ChannelItems, StateTexts) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    TRegAnChannelItem a;
    Named(a);
    TRegDnChannelItem d;
    TExportCtx texts;
    texts.NoDataStr = "н/д";
    texts.Discrete0Str = "выкл";
    texts.Discrete1Str = "вкл";
    struct Case {
        std::uint32_t State;
        const char* Analog;
        const char* AnalogUnits;
        const char* Discrete;
    } cases[] = {
        {vsNoData, "н/д", "н/д", "н/д"},        {vsBreak, "обрыв", "обрыв", "обрыв"},
        {vsPosOverload, "+OVL", "+OVL", ""},    {vsNegOverload, "-OVL", "-OVL", ""},
        {vsValue, "0,3", "0,3 МПа", ""},       {vsOff, "", "", "выкл"},
        {vsOn, "", "", "вкл"},                  {99, "", "", ""},
    };
    for (const Case& c : cases) {
        // The item's axis sets the decimals, not the 5 carried by the state: with Prec 1 the value
        // 0.25 prints as 0,3. A state that does not belong to the kind of item gives an empty
        // text.
        const ValueState s{c.State, 5, 0.25};
        EXPECT_EQ(a.StateText(texts, s, false), c.Analog) << c.State;
        EXPECT_EQ(a.StateText(texts, s, true), c.AnalogUnits) << c.State;
        EXPECT_EQ(d.StateText(texts, s, true), c.Discrete) << c.State;
    }
    a.Axis.Units.clear();
    EXPECT_EQ(a.StateText(texts, ValueState{vsValue, 0, 1}, true), "1,0");
}

// Two tapes back to back: the first one's stop is the second one's start.
struct TwoTapes : ::testing::Test {
    // Declared ahead of the tapes because members initialise in order and Second starts from it.
    const ArchiveTime Boundary = Plus(Start, 600);
    TRegAnChannelItem Item;
    // 61 codes over 60 ticks include the closing sample at the stop, reading 0. The second tape
    // has only 60, so it has no sample at its own stop; its code reads 100, which tells the two
    // apart.
    std::shared_ptr<TRegAnChannelData> First = Analog(Start, 60, 60, 1, std::vector<std::uint16_t>(61, 1));
    std::shared_ptr<TRegAnChannelData> Second = Analog(Boundary, 60, 60, 1, std::vector<std::uint16_t>(60, 0xFFFD));

    void SetUp() override {
        Item.Pieces = {First, Second};
    }
};

TEST_F(TwoTapes, AtTheBoundaryTheNextPieceAnswersButTheCursorTakesTheEarlier) {
    ValueState s;
    ASSERT_TRUE(Item.StateAt(Boundary, s));
    EXPECT_DOUBLE_EQ(s.Value, 100);  // the second tape
    EXPECT_EQ(Item.TextAt(TExportCtx(), Boundary), "100");
    // FindPiece counts the stop as part of a piece and returns the first match in the list, while
    // StateAt prefers the piece that begins there.
    EXPECT_EQ(Item.FindPiece(Boundary), First);
    Item.SetCursorTime(Boundary);
    EXPECT_EQ(Item.CurrentPiece, First);

    EXPECT_FALSE(Item.StateAt(Plus(Boundary, 600), s));  // the last stop is excluded
    EXPECT_EQ(Item.TextAt(TExportCtx(), Plus(Boundary, 600)), "");
    EXPECT_EQ(Item.FindPiece(Plus(Boundary, 600)), Second);
    EXPECT_EQ(Item.FindPiece(Plus(Start, -1)), nullptr);
}

// The last tape's sample at its very stop, as data.csv lists it.
TEST_F(TwoTapes, TheLastTapesSampleAtItsStopIsShown) {
    Item.Pieces = {First};
    ValueState s;
    // Tick 60 is the 61st code of this tape, and no later piece takes the instant over.
    ASSERT_TRUE(Item.StateAt(Boundary, s));
    EXPECT_EQ(s.State, vsValue);
    EXPECT_EQ(Item.TextAt(TExportCtx(), Boundary), "0");
    EXPECT_FALSE(Item.StateAt(Plus(Boundary, 1), s));
}

TEST_F(TwoTapes, CursorReleasesThePieceItLeaves) {
    TExportCtx texts;
    texts.NoDataStr = "нет";
    Item.SetCursorTime(Plus(Start, 100));
    EXPECT_EQ(Item.CursorText(texts), "0");
    // Moves are relative, so the cursor goes from 100 to 300 and then to 700, past the boundary at
    // 600. The result is false when the piece reached still has to be loaded.
    EXPECT_TRUE(Item.MoveCursor(200));  // within the first tape
    EXPECT_TRUE(First->Loaded);
    EXPECT_EQ(First->Codes.size(), 61u);

    Second->Clear();  // as the loader leaves a piece it has not decoded yet
    EXPECT_FALSE(Item.MoveCursor(400));  // into the second tape
    EXPECT_EQ(Item.CurrentPiece, Second);
    EXPECT_FALSE(First->Loaded);
    EXPECT_TRUE(First->Codes.empty());
    EXPECT_EQ(Item.CursorText(texts), "нет");

    // Done by hand as a loader would: 120 bytes make 60 codes, and the piece counts as readable
    // once Loaded is set.
    Second->SetByteSize(120);
    Second->Loaded = true;
    EXPECT_TRUE(Item.MoveCursor(10));
    EXPECT_EQ(Item.CursorText(texts), "0");  // the new samples are zero codes: a negative overload at VMin

    EXPECT_TRUE(Item.MoveCursor(10000));  // past every tape: no piece, nothing to load
    EXPECT_EQ(Item.CurrentPiece, nullptr);
    EXPECT_FALSE(Second->Loaded);
    EXPECT_EQ(Item.CursorText(texts), "нет");
}

TEST_F(TwoTapes, ClearDataKeepsTheCursorPiece) {
    Item.SetCursorTime(Plus(Start, 5));
    // The list is emptied but the cursor holds its own shared reference, so CurrentPiece need not
    // be null after this call.
    Item.ClearData();
    EXPECT_TRUE(Item.Pieces.empty());
    EXPECT_EQ(Item.CurrentPiece, First);
}

}  // namespace
