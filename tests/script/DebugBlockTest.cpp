// The debug block behind the data of a whole program: read back with its
// own reader and checked against the declarations and the header.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "ScriptFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Reader {
    const Bytes& B;
    std::size_t At;
    std::uint32_t N(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(B.at(At + static_cast<std::size_t>(i))) << (8 * i);
        At += static_cast<std::size_t>(bytes);
        return v;
    }
    std::string Text() {
        std::string s;
        while (B.at(At) != 0) s += static_cast<char>(B.at(At++));
        ++At;
        return s;
    }
};

struct Symbol {
    std::uint32_t Address, Tag, CodeStart, CodeEnd;
    int Kind, Storage;
    std::string Name;
    std::vector<std::uint32_t> Lengths;
};

struct Block {
    std::uint32_t Size = 0, Magic = 0, Versions = 0;
    std::vector<std::string> Files;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Lines;  // address, 0-based line
    std::vector<Symbol> Symbols;
    std::vector<std::pair<std::uint32_t, std::string>> Tags;  // number, name
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> Automata;  // number, variable, name
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> States;    // number, automaton, name
    std::size_t End = 0;

    const Symbol* Find(const std::string& name) const {
        for (const Symbol& s : Symbols)
            if (s.Name == name) return &s;
        return nullptr;
    }
    std::uint32_t Tag(const std::string& name) const {
        for (const auto& [number, n] : Tags)
            if (n == name) return number;
        return 0xFFFFFFFF;
    }
};

Block ReadBlock(const Bytes& image, std::size_t at) {
    Reader r{image, at};
    Block b;
    b.Size = r.N(4), b.Magic = r.N(2), b.Versions = r.N(2);
    r.N(2);  // flags
    const std::uint32_t files = r.N(2), lines = r.N(2), symbols = r.N(2), tags = r.N(2);
    const std::uint32_t automata = r.N(2), states = r.N(2);
    for (std::uint32_t i = 0; i < files; ++i) r.N(4), b.Files.push_back(r.Text());
    for (std::uint32_t i = 0; i < lines; ++i) {
        const std::uint32_t address = r.N(4);
        b.Lines.emplace_back(address, r.N(4));
    }
    for (std::uint32_t i = 0; i < symbols; ++i) {
        Symbol s;
        s.Address = r.N(4);
        s.Tag = r.N(2);
        s.CodeStart = r.N(4), s.CodeEnd = r.N(4);
        s.Kind = static_cast<int>(r.N(1)), s.Storage = static_cast<int>(r.N(1));
        const std::uint32_t dims = r.N(2);
        s.Name = r.Text();
        for (std::uint32_t d = 0; d < dims; ++d) r.N(2), s.Lengths.push_back(r.N(4));
        b.Symbols.push_back(s);
    }
    for (std::uint32_t i = 0; i < tags; ++i) {
        const std::uint32_t number = r.N(2);
        b.Tags.emplace_back(number, r.Text());
    }
    for (std::uint32_t i = 0; i < automata; ++i) {
        const std::uint32_t number = r.N(2), variable = r.N(4);
        b.Automata.emplace_back(number, variable, r.Text());
    }
    for (std::uint32_t i = 0; i < states; ++i) {
        const std::uint32_t number = r.N(2), automaton = r.N(2);
        b.States.emplace_back(number, automaton, r.Text());
    }
    b.End = r.At;
    return b;
}

using scripttest::U32;

TEST(ProgramDebugBlock, DescribesTheFilesLinesAndDeclarations) {
    const std::string source =
        "new g = 5;\n"                 // line 1
        "new grid[3][5];\n"            // 2
        "main()\n"                     // 3
        "{\n"                          // 4
        "    new x = g;\n"             // 5
        "    new Float:w[4];\n"        // 6
        "    grid[1][2] = x;\n"        // 7
        "    w[0] = Float:x;\n"        // 8
        "}\n";
    for (const char* level : {"-d2", "-d3"}) {
        ksc::MemoryHost host;
        host.PutFile("x.p", source);
        ASSERT_EQ(scripttest::Compile(host, {level, "-O0", "x"}), 0) << level;
        const Bytes& image = host.Image();
        const std::uint32_t cod = U32(image, 12), dat = U32(image, 16), hea = U32(image, 20), cip = U32(image, 28);
        ASSERT_GT(image.size(), hea) << level;
        const Block b = ReadBlock(image, hea);
        EXPECT_EQ(b.Size, image.size() - hea) << level;
        EXPECT_EQ(b.End, image.size()) << level;
        EXPECT_EQ(b.Magic, 0xF1EFu);
        EXPECT_EQ(b.Versions, 11u | 11u << 8);
        ASSERT_FALSE(b.Files.empty());
        EXPECT_EQ(b.Files.back(), "x.p");

        // The function's own line and each statement's, 0-based, at
        // rising code addresses inside the code.
        std::vector<std::uint32_t> lines;
        std::uint32_t last = 0;
        for (const auto& [address, line] : b.Lines) {
            lines.push_back(line);
            EXPECT_GE(address, last) << level;
            EXPECT_LT(address, dat - cod) << level;
            last = address;
        }
        EXPECT_EQ(lines, (std::vector<std::uint32_t>{3, 4, 5, 6, 7})) << level;

        const Symbol* g = b.Find("g");
        ASSERT_NE(g, nullptr) << level;
        EXPECT_EQ(g->Address, 0u);
        EXPECT_EQ(g->Kind, 1);
        EXPECT_EQ(g->Storage, 0);
        const Symbol* grid = b.Find("grid");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->Kind, 3);
        EXPECT_EQ(grid->Address, 4u);  // after g
        EXPECT_EQ(grid->Lengths, (std::vector<std::uint32_t>{3, 5}));
        const Symbol* x = b.Find("x");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->Storage, 1);
        EXPECT_EQ(x->Address, 0xFFFFFFFCu);  // the first cell below the frame
        const Symbol* w = b.Find("w");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Address, 0xFFFFFFECu);  // 4 cells below x
        EXPECT_EQ(w->Lengths, (std::vector<std::uint32_t>{4}));
        const Symbol* main = b.Find("main");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->Kind, 9);
        EXPECT_EQ(main->CodeStart, cip);
        EXPECT_GT(main->CodeEnd, main->CodeStart);
        EXPECT_LE(main->CodeEnd, dat - cod);
        // A local's range runs from its declaration to the end of its scope.
        EXPECT_LE(main->CodeStart, x->CodeStart);
        EXPECT_LT(x->CodeStart, w->CodeStart);
        EXPECT_LT(w->CodeStart, w->CodeEnd);
        EXPECT_EQ(x->CodeEnd, w->CodeEnd);  // one block
        EXPECT_GE(main->CodeEnd, x->CodeEnd);
        EXPECT_NE(b.Tag("Float"), 0xFFFFFFFFu);
    }
}

TEST(ProgramDebugBlock, DescribesArgumentsAutomataAndStates) {
    const std::string source =
        "new total;\n"
        "new m[2][3];\n"
        "forward sum(const grid[][3], rows, &Float:out);\n"
        "sum(const grid[][3], rows, &Float:out)\n"
        "{\n"
        "    new s = 0;\n"
        "    for (new i = 0; i < rows; i++)\n"
        "        s += grid[i][0];\n"
        "    out = Float:s;\n"
        "    return s;\n"
        "}\n"
        "main()\n"
        "{\n"
        "    new Float:f;\n"
        "    m[1][0] = 4;\n"
        "    total = sum(m, 2, f);\n"
        "    state idle;\n"
        "    tick();\n"
        "    state lamp:on;\n"
        "    blink();\n"
        "}\n"
        "tick() <idle>\n{\n    state busy;\n}\n"
        "tick() <busy>\n{\n    state idle;\n}\n"
        "blink() <lamp:on>\n{\n    state lamp:off;\n}\n"
        "blink() <lamp:off>\n{\n    state lamp:on;\n}\n";
    for (const char* level : {"-O0", "-O3"}) {
        ksc::MemoryHost host;
        host.PutFile("x.p", source);
        ASSERT_EQ(scripttest::Compile(host, {"-d2", level, "x"}), 0) << level;
        const Bytes& image = host.Image();
        const std::uint32_t dat = U32(image, 16), hea = U32(image, 20);
        const Block b = ReadBlock(image, hea);
        ASSERT_EQ(b.End, image.size()) << level;
        EXPECT_EQ(b.Size, image.size() - hea);

        // Arguments above the frame, 3 + position cells, each once (the
        // forward declaration describes none), for the whole body.
        const Symbol* sum = b.Find("sum");
        ASSERT_NE(sum, nullptr) << level;
        struct Argument {
            const char* Name;
            std::uint32_t Address, Tag;
            int Kind;
            std::vector<std::uint32_t> Lengths;
        };
        const Argument arguments[] = {
            {"grid", 12, 0, 4, {0, 3}},
            {"rows", 16, 0, 1, {}},
            {"out", 20, b.Tag("Float"), 2, {}},
        };
        for (const Argument& a : arguments) {
            int seen = 0;
            for (const Symbol& s : b.Symbols) {
                if (s.Name != a.Name) continue;
                ++seen;
                EXPECT_EQ(s.Address, a.Address) << a.Name;
                EXPECT_EQ(s.Tag, a.Tag) << a.Name;
                EXPECT_EQ(s.Kind, a.Kind) << a.Name;
                EXPECT_EQ(s.Storage, 1) << a.Name;
                EXPECT_EQ(s.Lengths, a.Lengths) << a.Name;
                EXPECT_EQ(s.CodeStart, sum->CodeStart) << a.Name;
                EXPECT_EQ(s.CodeEnd, sum->CodeEnd) << a.Name;
            }
            EXPECT_EQ(seen, 1) << a.Name << " " << level;
        }

        // The loop's counter lives inside the loop, within s's range.
        const Symbol* s = b.Find("s");
        const Symbol* i = b.Find("i");
        ASSERT_TRUE(s != nullptr && i != nullptr) << level;
        EXPECT_LT(sum->CodeStart, s->CodeStart);
        EXPECT_LT(s->CodeStart, i->CodeStart);
        EXPECT_LT(i->CodeStart, i->CodeEnd);
        EXPECT_LT(i->CodeEnd, s->CodeEnd);
        EXPECT_LE(s->CodeEnd, sum->CodeEnd);

        // The anonymous automaton first, each numbered from 1; their state
        // variables open the data, as the selectors come before the
        // declarations, so total and m's 2 + 6 cells follow them. States
        // in the order the implementations' headers name them (a state
        // statement only finds one), numbered from 1 within each automaton.
        using Entry = std::tuple<std::uint32_t, std::uint32_t, std::string>;
        EXPECT_EQ(b.Automata, (std::vector<Entry>{{1, 0, ""}, {2, 4, "lamp"}})) << level;
        ASSERT_NE(b.Find("total"), nullptr);
        EXPECT_EQ(b.Find("total")->Address, 8u);
        EXPECT_EQ(hea - dat, 44u);
        EXPECT_EQ(b.States, (std::vector<Entry>{{1, 1, "idle"}, {2, 1, "busy"}, {1, 2, "on"}, {2, 2, "off"}}))
            << level;
        // A function with states is described by its selector, where its
        // calls land.
        const Symbol* tick = b.Find("tick");
        ASSERT_NE(tick, nullptr) << level;
        EXPECT_EQ(tick->Kind, 9);
        EXPECT_LT(tick->CodeStart, tick->CodeEnd);
        EXPECT_LE(tick->CodeEnd, dat - U32(image, 12));
    }
}

}  // namespace
