#include "script/Lexer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Messages.h"
#include "script/State.h"

using ksc::state;

namespace {

class Lexer : public scripttest::SourceCompilation {};

struct LiteralCase {
    const char* Source;
    int Code;
    std::int64_t Value;
    std::vector<int> Messages;
};

TEST_F(Lexer, LiteralsGiveTheirTokensValuesAndMessages) {
    const LiteralCase cases[] = {
        {"1'000'000", ksc::TOKEN_INTEGER, 1000000, {}},
        {"1'00", ksc::TOKEN_INTEGER, 0, {92}},
        {"0x12'3456", ksc::TOKEN_INTEGER, 1193046, {}},
        {"0xFF'FF", ksc::TOKEN_INTEGER, 0, {92}},
        {"0b1010'10101010", ksc::TOKEN_INTEGER, 2730, {}},
        {"0xfF", ksc::TOKEN_INTEGER, 255, {}},
        {"12abc", ksc::TOKEN_INTEGER, 0, {92}},
        {"3.14", ksc::TOKEN_RATIONAL, 0, {70}},
        {"#pragma rational Fixed(3)\n1.5", ksc::TOKEN_RATIONAL, 1500, {}},
        {"#pragma rational Fixed(3)\n1.2345", ksc::TOKEN_RATIONAL, 1234, {222}},
        {"#pragma rational Fixed(3)\n1.5e-1", ksc::TOKEN_RATIONAL, 150, {}},
        {"#pragma rational Fixed(3)\n1.5e2", ksc::TOKEN_RATIONAL, 150000, {}},
        {"#pragma rational Fixed(3)\n2.5e-3", ksc::TOKEN_RATIONAL, 3, {}},
        {"#pragma rational Fixed(3)\n1.4e-400", ksc::TOKEN_RATIONAL, 0, {}},
        {"'a'", ksc::TOKEN_INTEGER, 'a', {}},
        {"'\\n'", ksc::TOKEN_INTEGER, 10, {}},
        {"'\\x41;'", ksc::TOKEN_INTEGER, 65, {}},
        {"'\\65;'", ksc::TOKEN_INTEGER, 65, {}},
        {"'\\q'", ksc::TOKEN_INTEGER, 0, {27}},
    };
    for (const LiteralCase& c : cases) {
        SCOPED_TRACE(c.Source);
        SetUp();
        Open(c.Source);
        const std::vector<ksc::Token> tokens = Tokens();
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].Code, c.Code);
        EXPECT_EQ(tokens[0].Value, c.Value);
        EXPECT_EQ(Numbers(), c.Messages);
        Host.ClearMessages();
        TearDown();
    }
}

TEST_F(Lexer, OversizedLiteralsWrapInsteadOfOverflowing) {
    Open("#pragma rational Fixed(9)\n99999999999999999999.5e30 '\\99999999999999999999999;'");
    EXPECT_EQ(Codes(), (std::vector<int>{ksc::TOKEN_RATIONAL, ksc::TOKEN_INTEGER}));
    EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(Lexer, FloatingRationalIsTheSinglePrecisionPattern) {
    Open("#pragma rational Float\n3.14");
    const auto tokens = Tokens();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Value, std::bit_cast<std::uint32_t>(3.14f));
    EXPECT_EQ(state().Lexer.RationalTag, ksc::add_tag("Float"));
}

TEST_F(Lexer, CharacterWithoutClosingApostrophe) {
    Open("'ab' x;\n'c\n");
    const auto tokens = Tokens();
    // The first skips to the later apostrophe (with the hint), the second has none.
    ASSERT_EQ(Numbers(), (std::vector<int>{27, 27}));
    EXPECT_NE(Host.Messages()[0].Text.find(ksc::hint_text(2)), std::string::npos);
    EXPECT_EQ(Host.Messages()[1].Text.find(ksc::hint_text(2)), std::string::npos);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].Text, "x");
}

std::vector<std::int64_t> Cells(std::int64_t from) {
    const auto& q = state().LiteralQueue;
    return {q.begin() + from, q.end()};
}

TEST_F(Lexer, PackedStringsFillCellsFromTheTop) {
    Open("\"abcde\" \"abcd\"");
    const auto tokens = Tokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].Code, ksc::TOKEN_PACKED_STRING);
    EXPECT_EQ(tokens[0].Value, 0);
    EXPECT_EQ(tokens[1].Value, 2);
    // A full last cell is followed by a 0 cell.
    EXPECT_EQ(Cells(0), (std::vector<std::int64_t>{0x61626364, 0x65000000, 0x61626364, 0}));
    EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(Lexer, PackedStringRejectsWideCharacters) {
    Open("\"a\\300;\"");
    Tokens();
    EXPECT_EQ(Numbers(), std::vector<int>{43});
}

TEST_F(Lexer, UnpackedAndRawStrings) {
    Open("''ab\\n'' \\\"a\\n\"");
    const auto tokens = Tokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].Code, ksc::TOKEN_UNPACKED_STRING);
    EXPECT_EQ(tokens[1].Code, ksc::TOKEN_PACKED_STRING);
    // Unpacked: a cell per character and a 0; raw keeps the escape.
    EXPECT_EQ(Cells(0), (std::vector<std::int64_t>{'a', 'b', 10, 0, 0x615c6e00}));
}

TEST_F(Lexer, ConcatenationAcrossLinesWarnsOnAFormMismatch) {
    Open("\"ab\"\n... ''c''\n\"x\" ... \"y\" z");
    const auto tokens = Tokens();
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(Numbers(), std::vector<int>{238});
    // The first part's packed form is kept.
    EXPECT_EQ(Cells(0), (std::vector<std::int64_t>{0x61626300, 0x78790000}));
    EXPECT_EQ(tokens[2].Text, "z");
}

TEST_F(Lexer, UnterminatedStringIsError37) {
    Open("\"abc\n");
    Tokens();
    EXPECT_EQ(Numbers(), std::vector<int>{37});
}

TEST_F(Lexer, LongNamesAreCutAndShareOneSymbol) {
    const std::string a(40, 'a');
    const std::string b = std::string(31, 'a') + std::string(9, 'b');
    Open(a + " " + b);
    const auto tokens = Tokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(Numbers(), (std::vector<int>{200, 200}));
    EXPECT_EQ(tokens[0].Text, std::string(31, 'a'));
    EXPECT_EQ(tokens[0].Text, tokens[1].Text);
    ksc::insert_symbol(tokens[0].Text, 1, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, 0);
    EXPECT_NE(ksc::find_global(tokens[1].Text, 0), nullptr);
}

TEST_F(Lexer, NamesLabelsAndOperators) {
    Open("@ _ _: @: name: x::y .field <<= <= >>>= >>= ... .. a+=b while whilex #if");
    const std::vector<int> expected = {64, 95, ksc::TOKEN_LABEL, 64, ':', ksc::TOKEN_LABEL, ksc::TOKEN_IDENTIFIER, 280, ksc::TOKEN_IDENTIFIER,
                                       ksc::TOKEN_FIELD_REF, 261, 271, 262, 263, 278, 279,
                                       ksc::TOKEN_IDENTIFIER, 259, ksc::TOKEN_IDENTIFIER, 307,
                                       ksc::TOKEN_IDENTIFIER};
    // "#if" inside a program line is no directive (the line is program text).
    std::vector<int> codes = Codes();
    ASSERT_GE(codes.size(), expected.size());
    codes.resize(expected.size());
    EXPECT_EQ(codes, expected);
}

TEST_F(Lexer, RecordingKeepsEachTokenText) {
    Open("state (a && 12)");
    state().Lexer.Recording = true;
    Tokens();
    EXPECT_EQ(state().Lexer.Recorded, (std::vector<std::string>{"state", "(", "a", "&&", "12", ")"}));
}

TEST_F(Lexer, TagLabelsWhenNotAllowed) {
    ksc::add_tag("Float");
    Open("Float: other:");
    state().Lexer.TagLabelsAllowed = false;
    EXPECT_EQ(Codes(), (std::vector<int>{ksc::TOKEN_IDENTIFIER, ':', ksc::TOKEN_IDENTIFIER, ':'}));
    EXPECT_EQ(Numbers(), std::vector<int>{81});
}

TEST_F(Lexer, AcceptAndRequire) {
    Open("a ;\nb\n");
    ASSERT_EQ(ksc::read_token(), ksc::TOKEN_IDENTIFIER);
    EXPECT_EQ(ksc::accept_token(ksc::TOKEN_END_STATEMENT), 1);
    ASSERT_EQ(ksc::read_token(), ksc::TOKEN_IDENTIFIER);
    // Optional semicolons: the line end or the input's end is a statement end.
    EXPECT_EQ(ksc::accept_token(ksc::TOKEN_END_STATEMENT), 2);
    state().Options.SemicolonsRequired = true;
    EXPECT_EQ(ksc::require_token(';'), 0);
    ASSERT_EQ(Host.Messages().size(), 1u);
    EXPECT_NE(Host.Messages()[0].Text.find("-end of file-"), std::string::npos);
}

TEST_F(Lexer, IndentationAndTabSizeGuesses) {
    const ksc::Indentation tab = ksc::measure_indentation("\tx", 8);
    EXPECT_EQ(tab.Column, 8);
    state().Lexer.SpacesSeen = true;
    state().Pass = ksc::PASS_SCAN;
    struct Case {
        const char* Previous;
        const char* Current;
        int Size;
    } cases[] = {
        {"    x", "\tx", 4}, {"  x", "\tx", 2}, {"      x", "\tx", 6}, {"        x", "\tx", 8},
        {"\tx", "        x", 8}, {"\tx", "            x", 4}, {"\tx", "         x", 3}, {"\tx", "  x", 2},
        {"\tx", "     x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Current);
        state().Options.TabSize = 8;
        state().Options.TabSizeExplicit = false;
        const bool found = ksc::guess_tab_size(ksc::measure_indentation(c.Previous, 8),
                                               ksc::measure_indentation(c.Current, 8));
        EXPECT_EQ(found, c.Size != 0);
        EXPECT_EQ(state().Options.TabSize, c.Size != 0 ? c.Size : 8);
    }
    // A tab size given with -t is never guessed.
    state().Options.TabSize = 8;
    state().Options.TabSizeExplicit = true;
    EXPECT_FALSE(ksc::guess_tab_size(ksc::measure_indentation("    x", 8), ksc::measure_indentation("\tx", 8)));
    EXPECT_EQ(state().Options.TabSize, 8);
}

TEST_F(Lexer, LiteralQueueInsertAndRemoveShift) {
    ksc::queue_literal(1);
    ksc::queue_literal(3);
    ksc::insert_literal(1, 2);
    EXPECT_EQ(state().LiteralQueue, (std::vector<std::int64_t>{1, 2, 3}));
    ksc::remove_literal(0);
    EXPECT_EQ(state().LiteralQueue, (std::vector<std::int64_t>{2, 3}));
}

}  // namespace
