#include "script/Preprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Messages.h"
#include "script/State.h"

using ksc::state;

namespace {

class Preprocessor : public scripttest::SourceCompilation {
protected:
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const ksc::Token& t : Tokens()) texts.push_back(t.Text);
        return texts;
    }
};

TEST_F(Preprocessor, BackslashJoinsLinesAndStringsSpanTheJoin) {
    Open("a \\\n   b\n\"x\\\n   y\"\nc");
    const auto tokens = Tokens();
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].Text, "a");
    EXPECT_EQ(tokens[1].Text, "b");
    EXPECT_EQ(tokens[2].Text, "xy");
    EXPECT_EQ(tokens[3].Text, "c");
    EXPECT_EQ(state().CurrentLine, 5);
    EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(Preprocessor, LineErrors) {
    const struct {
        std::string Source;
        std::vector<std::string> Texts;
        int Message;
    } cases[] = {
        {std::string(1100, 'x') + "\nnext\n", {std::string(31, 'x'), "next"}, 75},
        {"a \\", {"a"}, 49},
        {"a \\\n b // c\n", {"a", "b"}, 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        SetUp();
        Open(c.Source);
        EXPECT_EQ(Texts(), c.Texts);
        ASSERT_FALSE(Diagnostics().empty());
        EXPECT_EQ(Diagnostics().front(), c.Message);
        Host.ClearMessages();
        TearDown();
    }
}

TEST_F(Preprocessor, CommentsAreBlankedAndNestedOnesWarn) {
    Open("a /* x /* y */ b // c\n\"/*\" /* spans\nlines */ d");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b", "/*", "d"}));
    EXPECT_EQ(Numbers(), std::vector<int>{216});
}


std::string Nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "#ifdef true\n";
    s += "x\n";
    for (int i = 0; i < levels; ++i) s += "#endif\n";
    return s;
}

TEST_F(Preprocessor, ThirtyTwoLevelsAreReadAndAThirtyThirdIsFatal) {
    Open(Nested(32));
    EXPECT_EQ(Texts(), std::vector<std::string>{"x"});
    EXPECT_TRUE(Host.Messages().empty());
    TearDown();
    SetUp();
    Open(Nested(33));
    EXPECT_TRUE(Abandons([&] { Tokens(); }));
    EXPECT_EQ(Diagnostics(), std::vector<int>{102});
}

TEST_F(Preprocessor, ConditionalBranches) {
    Open("#ifdef true\na\n#else\nb\n#endif\n"
         "#ifndef true\nc\n#elseif 1\nd\n#else\ne\n#endif\n"
         "#ifdef missing\n#ifdef true\nf\n#else\ng\n#endif\n#else\nh\n#endif\n"
         "#if 0\ni\n#elseif 0\nj\n#elseif 1\nk\n#endif\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "d", "h", "k"}));
    EXPECT_TRUE(Host.Messages().empty());
    ASSERT_EQ(state().Lists.UndefinedNames.Count(), 1u);
    EXPECT_EQ(state().Lists.UndefinedNames.At(0)->Name, "missing");
}


TEST_F(Preprocessor, DirectiveExpressionsGoThroughTheInstalledParser) {
    std::vector<std::string> seen;
    Open("#define ONE 1\n#if ONE + 1\nx\n#endif\ny\n");
    state().Preprocessor.ConstantExpression = [&](std::int64_t& value) {
        seen.push_back(state().Lexer.Line.substr(state().Lexer.Pos));
        value = 0;
        state().Lexer.Pos = state().Lexer.Line.size();
        return true;
    };
    EXPECT_EQ(Texts(), std::vector<std::string>{"y"});
    // The parser sees the rest of the line with the macros substituted.
    EXPECT_EQ(seen, std::vector<std::string>{" 1 + 1"});
}

TEST_F(Preprocessor, IfdefKnowsMacrosDefinedSymbolsAndPrototypes) {
    ksc::insert_symbol("declared", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, 0);
    ksc::insert_symbol("variable", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, ksc::USAGE_DEFINED);
    ksc::insert_symbol("prototype", 0, ksc::KIND_FUNCTION, ksc::STORAGE_GLOBAL, 0, ksc::USAGE_CONST);
    ksc::insert_symbol("called", 0, ksc::KIND_FUNCTION, ksc::STORAGE_GLOBAL, 0, ksc::USAGE_READ);
    Open("#define M(%1) %1\n"
         "#ifdef M\na\n#endif\n#ifdef declared\nb\n#endif\n#ifdef variable\nc\n#endif\n"
         "#ifdef prototype\nd\n#endif\n#ifdef called\ne\n#endif\n#ifndef called\nf\n#endif\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c", "d", "f"}));
}

TEST_F(Preprocessor, IncludedFilesAreReadOnceFromAnyFolder) {
    Host.PutFile("my-lib.inc", "one\n#include \"sub/my-lib.inc\"\n");
    Host.PutFile("sub/my-lib.inc", "never\n");
    Open("#include \"my-lib.inc\"\n#include <my-lib.inc>\ntwo\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_NE(ksc::find_constant("_inc_my_lib_inc"), nullptr);
    EXPECT_EQ(state().Lists.find_input_file("my-lib.inc"), 1);
    EXPECT_EQ(ksc::include_once_name("C:\\x\\My-Lib.inc"), "_inc_my_lib_inc");
}

TEST_F(Preprocessor, FilesAreNamedForMessagesAndDebugInformation) {
    Host.PutFile("inc.i", "#warning inside\n");
    state().Options.DebugLevel = 3;
    Open("#file \"real.p\"\n#include \"inc\"\n#warning outside\n");
    Tokens();
    ASSERT_EQ(Host.Messages().size(), 2u);
    EXPECT_EQ(Host.Messages()[0].FileName, "inc.i");
    EXPECT_EQ(Host.Messages()[0].LastLine, 1);
    EXPECT_EQ(Host.Messages()[1].FileName, "real.p");
    EXPECT_EQ(Host.Messages()[1].LastLine, 3);
    EXPECT_EQ(state().Lists.DebugStrings.Items(), (std::vector<std::string>{"F:0 real.p", "F:0 inc.i"}));
}

TEST_F(Preprocessor, IncludeSearchOrder) {
    Host.PutFile("src/a.p", "#include \"b\"\n#include \"c\"\n");
    Host.PutFile("src/b.ksc", "fromcurrent\n");
    Host.PutFile("inc/b.i", "never\n");
    Host.PutFile("inc/c.p", "frompath\n");
    state().Lists.IncludePaths.Append("inc/");
    Open("#include \"src/a.p\"\n#tryinclude \"nowhere\"\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"fromcurrent", "frompath"}));
    EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(Preprocessor, IncludeWithoutAFreePositionSlotIsFatal) {
    Host.PutFile("inc.i", "x\n");
    Open("#include \"inc\"\n");
    ksc::CompilerState& cs = state();
    cs.EncodingSlot = nullptr;
    while (Host.ksc_srcgetpos(*cs.Input, nullptr) != nullptr) {
    }
    EXPECT_TRUE(Abandons([&] { Tokens(); }));
    EXPECT_EQ(Diagnostics(), std::vector<int>{102});
}

TEST_F(Preprocessor, MissingIncludeIsFatal) {
    Open("#include <nowhere>\n");
    EXPECT_TRUE(Abandons([&] { Tokens(); }));
    EXPECT_EQ(Diagnostics(), std::vector<int>{100});
}

TEST_F(Preprocessor, MacroArgumentsTakeGroupsWhole) {
    Open("#define max(%1,%2) [(%1>%2)]\n#define name 7\nx = max(a, f(b,c)) + name + names\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"x", "=", "(", "a", ">", "f", "(", "b", ",", "c", ")", ")", "+",
                                                 "7", "+", "names"}));
    EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(Preprocessor, MacroStringifyAndMissingArgument) {
    Open("#define show(%1) #%1\n#define bad(%1) %2\nshow(abc) bad(x)\n");
    const auto tokens = Tokens();
    ASSERT_GE(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Code, ksc::TOKEN_PACKED_STRING);
    EXPECT_EQ(tokens[0].Text, "abc");
    EXPECT_EQ(Numbers(), std::vector<int>{236});
}

TEST_F(Preprocessor, EndlessSubstitutionEndsWithError75) {
    for (const char* source : {"#define a a\nb a c\n", "#define p q\n#define q p\np\n"}) {
        SCOPED_TRACE(source);
        SetUp();
        Open(source);
        const auto tokens = Tokens();
        EXPECT_EQ(Numbers(), std::vector<int>{75});
        ASSERT_FALSE(tokens.empty());
        Host.ClearMessages();
        TearDown();
    }
}

TEST_F(Preprocessor, RedefinitionAndUndef) {
    Open("#define m 1\n#define m 1\n#define m 2\nm\n#undef m\nm\n#undef cellbits\n#undef cellbits\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"2", "m"}));
    EXPECT_EQ(Numbers(), (std::vector<int>{201, 17}));
    EXPECT_EQ(ksc::find_constant("cellbits"), nullptr);
}

TEST_F(Preprocessor, BracketedSubstitutionSpansLines) {
    Open("#define m [a\n b] \nm\n#define n [x\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Numbers(), std::vector<int>{1});
    EXPECT_EQ(Numbers(), std::vector<int>{1});
}

TEST_F(Preprocessor, DirectivesAndTheirMessages) {
    const struct {
        const char* Source;
        std::vector<int> Messages;
        bool Fatal;
    } cases[] = {
        {"#bogus\n", {31}, false},
        {"#ifdef nothing\n", {1}, false},
        {"/* open", {1}, false},
        {"#endif\n", {26}, false},
        {"#else\n", {26}, false},
        {"#if 1\n#else\n#else\n#endif\n", {60}, false},
        {"#if 1\n#else\n#elseif 1\n#endif\n", {61}, false},
        {"#ifdef 12\n#endif\n", {76}, false},
        {"#undef 5\n", {20}, false},
        {"#if 0\n#bogus\n#endif\n", {31}, false},
        {"#error stop here\n", {111}, true},
        {"#warning look\n", {220}, false},
        {"#pragma nothing\n", {207}, false},
        {"#pragma\n", {207}, false},
        {"#pragma warning sideways\n", {207}, false},
        {"#endif x\n", {26}, false},
        {"#if 1\n#endif x\n", {38}, false},
        {"#line x\n", {8}, false},
        {"#define 1x 2\n", {74}, false},
        {"#pragma rational Fixed(12)\n", {68}, false},
        {"#pragma rational Fixed(2)\n#pragma rational Fixed(3)\n", {69}, false},
        {"#pragma unused nobody\n", {17}, false},
        {"#pragma ctrlchar x\n", {27}, false},
        {"#assert 0\n", {110}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        SetUp();
        Open(c.Source);
        EXPECT_EQ(Abandons([&] { Tokens(); }), c.Fatal);
        EXPECT_EQ(Diagnostics(), c.Messages);
        Host.ClearMessages();
        TearDown();
    }
}

TEST_F(Preprocessor, WarningTextAndLineNumbers) {
    Open("#warning look here  \n#line 41\nx\n");
    const auto tokens = Tokens();
    ASSERT_EQ(Host.Messages().size(), 1u);
    EXPECT_NE(Host.Messages()[0].Text.find("look here"), std::string::npos);
    EXPECT_EQ(state().CurrentLine, 42);
    EXPECT_EQ(ksc::find_constant("__line")->Value, 42);
}

TEST_F(Preprocessor, PragmasSetTheirSettings) {
    Open("#pragma tabsize 4\n#pragma semicolon false\n#pragma semicolon true\n#pragma ctrlchar 94\n#pragma library \"Lib\"\n"
         "#pragma deprecated use another\n#pragma warning disable 203\n#pragma unused cellbits\n"
         "#pragma library -\n");
    Tokens();
    EXPECT_TRUE(Host.Messages().empty());
    const ksc::CompilerState& cs = state();
    EXPECT_EQ(cs.Options.TabSize, 4);
    EXPECT_TRUE(cs.Options.TabSizeExplicit);
    EXPECT_TRUE(cs.Options.SemicolonsRequired);
    EXPECT_EQ(cs.Options.ControlChar, '^');
    EXPECT_EQ(cs.Preprocessor.Library, "Lib");
    EXPECT_NE(cs.Symbols.Libraries.FindName("Lib"), nullptr);
    EXPECT_EQ(cs.Preprocessor.Deprecation, "use another");
    EXPECT_TRUE(ksc::warning_disabled(203));
    EXPECT_FALSE(cs.Options.WriteLibraryTable);
    EXPECT_TRUE(ksc::find_constant("cellbits")->Usage & ksc::USAGE_READ);
}

TEST_F(Preprocessor, DirectiveAfterAnUnterminatedStatementEndsItFirst) {
    Open("a\n#define m b\nm\n");
    ASSERT_EQ(ksc::read_token(), ksc::TOKEN_IDENTIFIER);
    state().Preprocessor.StagingPending = true;
    EXPECT_EQ(ksc::read_token(), ksc::TOKEN_FORCED_END);
    ASSERT_EQ(ksc::read_token(), ksc::TOKEN_IDENTIFIER);
    EXPECT_EQ(ksc::current_token().Text, "b");
    // With semicolons required the directive runs at once.
    TearDown();
    SetUp();
    Open("a\n#define m b\nm\n");
    state().Options.SemicolonsRequired = true;
    ksc::read_token();
    state().Preprocessor.StagingPending = true;
    ksc::read_token();
    EXPECT_EQ(ksc::current_token().Text, "b");
    EXPECT_EQ(Numbers(), std::vector<int>{});
}

class Listing : public ::testing::Test {
protected:
    // The listing of "-l" after the token loop ran over the whole input.
    std::string List(const std::string& source, std::vector<std::string> extra = {}) {
        ksc::MemoryHost host;
        host.PutFile("m.p", source);
        host.PutFile("inc.i", "fromfile\n");
        extra.insert(extra.begin(), "-l");
        extra.push_back("m.p");
        const scripttest::ArgumentVector argv(extra);
        ksc::begin_compilation(host);
        std::string listing;
        try {
            ksc::prepare_compilation(argv.Count(), argv.Values());
            ksc::begin_scanning_pass();
            for (int guard = 0; guard < 10000 && ksc::read_token() != 0; ++guard) {
            }
            listing = ksc::state().Listing->Content();
        } catch (const ksc::Abandoned&) {
            listing = "(abandoned)";
        }
        ksc::end_compilation();
        return listing;
    }
};

TEST_F(Listing, CopiesProgramTextWithMarks) {
    const std::string source = "a\n#define m b\n#include \"inc\"\n#if 0\nnever\n#endif\nm\n\n#pragma align\n";
    const std::string listing = List(source);
    EXPECT_EQ(listing,
              "#pragma ctrlchar 0x5c\n#pragma semicolon false\n"
              "#file m.p\n#line 0\na\n#file inc.i\n#line 0\nfromfile\n#file m.p\n#line 6\nb\n\n#pragma align\n");
    std::string crlf;
    for (char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(List(crlf), listing);
    EXPECT_EQ(List("x\n", {"-t4"}).rfind("#pragma ctrlchar 0x5c\n#pragma semicolon false\n#pragma tabsize 4\n", 0), 0u);
}

}  // namespace
