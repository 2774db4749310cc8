/*
 * Checks the line scanner that splits script source into coloured tokens. ScanLine takes a line
 * and the range state in which it starts, and returns the tokens and the state in which it ends;
 * feeding that state to the next line is what carries comments, strings and directives across line
 * ends. The tables compare tokens and end state for single lines, while the last test drives the
 * stateful scanner over several lines in order. The keyword lookup is checked separately through
 * its hash buckets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/core/Synpsyn.h"
#include "platform/Text.h"

using namespace Configurator;

namespace {

// An expected token, held by its text instead of by offsets so that the case table stays readable.
struct TExpected {
    std::u16string Text;
    TtkTokenKind Kind;
};

// Text for failure messages: each token in brackets followed by its kind number, blanks included,
// then the number of the end state.
std::string Dump(const std::u16string& line, const TSynPSyn::TLineScan& scan) {
    std::string out;
    for (const auto& t : scan.Tokens)
        out += "[" + rtl::Utf16ToUtf8(line.substr(t.Start, t.Length)) + "]" + std::to_string(int(t.Kind)) + " ";
    return out + "end " + std::to_string(int(scan.EndRange));
}

// The tokens of a line that are not blanks, in order.
std::vector<TExpected> Visible(const std::u16string& line, const TSynPSyn::TLineScan& scan) {
    std::vector<TExpected> out;
    for (const auto& t : scan.Tokens)
        if (t.Kind != tkSpace) out.push_back({line.substr(t.Start, t.Length), t.Kind});
    return out;
}

bool Same(const std::vector<TExpected>& a, const std::vector<TExpected>& b) {
    // Comparing the sizes first keeps the index valid for both lists in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Text != b[i].Text || a[i].Kind != b[i].Kind) return false;
    return true;
}

}  // namespace

TEST(SynPSynTest, LinesToTokens) {
    const struct {
        std::u16string Line;
        // The state left by the previous line. The same text scans differently by it: "  + 2" is a
        // single directive token after a continued directive.
        TRangeState Start;
        // Blank tokens are left out, but blanks inside other tokens stay, as in "#define N 5 "
        // with its trailing space. Numbers split where they stop being valid: "1..2" gives "1",
        // "." and ".2".
        std::vector<TExpected> Tokens;
        // An empty line must hand on its start state, or an open comment would end at the first
        // blank line. A comment opened within a directive has its own state, so that the text
        // after its end is a directive again. A trailing backslash continues a string but not a
        // character literal.
        TRangeState End;
    } cases[] = {
        {u"@tick()", rsUnknown, {{u"@", tkUnknown}, {u"tick", tkIdentifier}, {u"(", tkSymbol}, {u")", tkSymbol}}, rsUnknown},
        {u"Entry entry", rsUnknown, {{u"Entry", tkIdentifier}, {u"entry", tkKey}}, rsUnknown},
        {u"0x1F 017 019", rsUnknown, {{u"0x1F", tkHex}, {u"017", tkOctal}, {u"019", tkUnknown}}, rsUnknown},
        {u"1.5e-3 .5 10UL 10UU", rsUnknown,
         {{u"1.5e-3", tkFloat}, {u".5", tkFloat}, {u"10UL", tkNumber}, {u"10UU", tkUnknown}}, rsUnknown},
        {u"1e", rsUnknown, {{u"1", tkUnknown}, {u"e", tkIdentifier}}, rsUnknown},
        {u"a-1 0x 1e+x 2.5f 0x1.2", rsUnknown,
         {{u"a", tkIdentifier}, {u"-", tkSymbol}, {u"1", tkNumber}, {u"0x", tkUnknown}, {u"1e+", tkUnknown},
          {u"x", tkIdentifier}, {u"2.5f", tkFloat}, {u"0x1.2", tkUnknown}},
         rsUnknown},
        {u"1..2 x...", rsUnknown,
         {{u"1", tkNumber}, {u".", tkSymbol}, {u".2", tkFloat}, {u"x", tkIdentifier}, {u"...", tkSymbol}},
         rsUnknown},
        {u"a<<=b<=c<d", rsUnknown,
         {{u"a", tkIdentifier}, {u"<<=", tkSymbol}, {u"b", tkIdentifier}, {u"<=", tkSymbol},
          {u"c", tkIdentifier}, {u"<", tkSymbol}, {u"d", tkIdentifier}},
         rsUnknown},
        {u"x = 1 # $ \u0436", rsUnknown,
         {{u"x", tkIdentifier}, {u"=", tkSymbol}, {u"1", tkNumber}, {u"#", tkUnknown}, {u"$", tkUnknown},
          {u"\u0436", tkUnknown}},
         rsUnknown},
        // Directives, with and without a comment after them.
        {u"  #define N 5 // five", rsUnknown, {{u"#define N 5 ", tkDirective}, {u"// five", tkComment}}, rsUnknown},
        {u"#define A /* open", rsUnknown, {{u"#define A ", tkDirective}, {u"/* open", tkComment}}, rsDirectiveComment},
        {u"close */ 1", rsDirectiveComment, {{u"close */", tkComment}, {u" 1", tkDirective}}, rsUnknown},
        {u"close */", rsDirectiveComment, {{u"close */", tkComment}}, rsUnknown},
        {u"#define B 1 \\", rsUnknown, {{u"#define B 1 \\", tkDirective}}, rsMultiLineDirective},
        {u"  + 2", rsMultiLineDirective, {{u"  + 2", tkDirective}}, rsUnknown},
        {u"", rsMultiLineDirective, {}, rsMultiLineDirective},
        // Block comments and strings over lines.
        {u"a /* b", rsUnknown, {{u"a", tkIdentifier}, {u"/* b", tkComment}}, rsAnsiC},
        {u"", rsAnsiC, {}, rsAnsiC},
        {u"/*/ still */ x", rsUnknown, {{u"/*/ still */", tkComment}, {u"x", tkIdentifier}}, rsUnknown},
        {u"c */ d", rsAnsiC, {{u"c */", tkComment}, {u"d", tkIdentifier}}, rsUnknown},
        {u"s = \"a\\\"b\" 'q' '\\''", rsUnknown,
         {{u"s", tkIdentifier}, {u"=", tkSymbol}, {u"\"a\\\"b\"", tkString}, {u"'q'", tkChar}, {u"'\\''", tkChar}},
         rsUnknown},
        {u"\"open \\", rsUnknown, {{u"\"open \\", tkString}}, rsMultiLineString},
        {u"rest\" x", rsMultiLineString, {{u"rest\"", tkString}, {u"x", tkIdentifier}}, rsUnknown},
        {u"'unclosed \\", rsUnknown, {{u"'unclosed \\", tkChar}}, rsUnknown},
    };
    for (const auto& c : cases) {
        const auto scan = TSynPSyn::ScanLine(c.Line, c.Start);
        // Same gives just a yes or no, so the dump shows where the scan went another way.
        EXPECT_TRUE(Same(Visible(c.Line, scan), c.Tokens)) << Dump(c.Line, scan);
        EXPECT_EQ(scan.EndRange, c.End) << Dump(c.Line, scan);
    }
}

TEST(SynPSynTest, TokensCoverTheLineAndNameTheirSymbols) {
    const std::u16string line = u"if (a->b != 0x10) { c += d; }";
    const auto scan = TSynPSyn::ScanLine(line, rsUnknown);
    std::size_t at = 0;
    std::vector<TxtkTokenKind> symbols;
    for (const auto& t : scan.Tokens) {
        // Each token must begin where the one before it ended; together with the length check
        // after the loop this rules out gaps, overlaps and an uncovered tail.
        EXPECT_EQ(t.Start, at);
        at += t.Length;
        // Symbol has a meaning for symbol tokens alone; the other kinds must leave it at xtkNone.
        if (t.Kind == tkSymbol) symbols.push_back(t.Symbol);
        else EXPECT_EQ(t.Symbol, xtkNone);
    }
    EXPECT_EQ(at, line.size());
    // In line order: "(", "->", "!=", ")", "{", "+=", ";" and "}". Two-character operators count
    // as one symbol.
    EXPECT_EQ(symbols, (std::vector<TxtkTokenKind>{xtkRoundOpen, xtkArrow, xtkNotEqual, xtkRoundClose, xtkBraceOpen,
                                                   xtkAddAssign, xtkSemiColon, xtkBraceClose}));
    EXPECT_EQ(scan.Tokens.front().Kind, tkKey);
}

TEST(SynPSynTest, KeywordBuckets) {
    // The expected buckets are all different, so no two keywords collide. A change to the hash or
    // to the bucket count shows up here.
    const struct {
        const char16_t* Word;
        unsigned Bucket;
    } buckets[] = {{u"const", 0},    {u"exit", 1},    {u"operator", 2}, {u"sizeof", 3},  {u"sleep", 4},
                   {u"for", 5},      {u"else", 6},    {u"goto", 7},     {u"continue", 8}, {u"defined", 10},
                   {u"new", 11},     {u"public", 18}, {u"state", 19},   {u"do", 20},     {u"case", 22},
                   {u"assert", 23},  {u"if", 24},     {u"default", 25}, {u"entry", 26},  {u"switch", 28},
                   {u"while", 29},   {u"tagof", 31},  {u"forward", 33}, {u"stock", 35},  {u"native", 36},
                   {u"static", 37},  {u"return", 38}, {u"break", 40}};
    // Makes the table complete: a keyword added to the scanner has to get its row here too.
    ASSERT_EQ(TSynPSyn::Keywords().size(), std::size(buckets));
    for (const auto& b : buckets) {
        EXPECT_EQ(TSynPSyn::KeywordHash(b.Word) % TSynPSyn::KeywordBuckets, b.Bucket) << rtl::Utf16ToUtf8(b.Word);
        EXPECT_TRUE(TSynPSyn::IsKeyword(b.Word));
    }
    // Words that share a keyword's bucket are still identifiers.
    for (const char16_t* word : {u"main", u"tick", u"If", u"returns", u"x", u"_"})
        EXPECT_FALSE(TSynPSyn::IsKeyword(word)) << rtl::Utf16ToUtf8(word);
}

TEST(SynPSynTest, ScannerSteppedByHand) {
    // What the editor binding does: the range of one line starts the next.
    const std::u16string lines[] = {u"#if 0 /* a", u"b */ x", u"y"};
    // One object serves all three lines, because the range it keeps between them is what is being
    // tested.
    TSynPSyn s;
    std::vector<TtkTokenKind> firstKinds;
    for (const auto& line : lines) {
        // SetLine keeps the range of the previous line and already reads the first token, so its
        // kind is available before the first call of Next.
        s.SetLine(line);
        firstKinds.push_back(s.GetTokenKind());
        while (!s.GetEol()) s.Next();
    }
    // Line one ends inside a comment within a directive, so line two begins with a comment. After
    // that comment the directive resumes and ends with the line, which leaves "y" a plain
    // identifier.
    EXPECT_EQ(firstKinds, (std::vector<TtkTokenKind>{tkDirective, tkComment, tkIdentifier}));
    EXPECT_EQ(s.GetRange(), rsUnknown);
    // The range is first set to something other than rsUnknown, so that the reset has a visible
    // effect.
    s.SetRange(rsAnsiC);
    s.ResetRange();
    EXPECT_EQ(s.GetRange(), rsUnknown);
    EXPECT_EQ(TokenAttribute(tkDirective), TSynPSynAttribute::Preprocessor);
    EXPECT_EQ(TokenAttribute(tkUnknown), TSynPSynAttribute::IllegalChar);
    EXPECT_EQ(TokenAttribute(tkNull), TSynPSynAttribute::None);
}
