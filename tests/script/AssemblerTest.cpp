// The assembler and the program image: hand-derived bytes of whole
// programs, the header flags, the instruction table and the assembler's
// own reading of operands, relative targets and bad lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ImageInterpreter.h"
#include "ScriptFixture.h"
#include "script/Assembler.h"
#include "script/Cipher.h"
#include "script/Host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using scripttest::U32;
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

struct Built {
    int Result = -1;
    Bytes Image;
    std::vector<ksc::TCompilerMsg> Messages;
    bool Has(int number) const {
        return std::any_of(Messages.begin(), Messages.end(), [&](const ksc::TCompilerMsg& m) { return m.Number == number; });
    }
};

Built Build(const std::string& source, std::vector<std::string> options) {
    ksc::MemoryHost host;
    host.PutFile("x.p", source);
    options.push_back("x");
    Built b;
    b.Result = scripttest::Compile(host, options);
    b.Image = host.Image();
    b.Messages = host.Messages();
    return b;
}

// Header field offsets.
enum : std::size_t {
    Size = 0, Magic = 4, Flags = 8, EntrySize = 10, Cod = 12, Dat = 16, Hea = 20, Stp = 24, Cip = 28,
    Publics = 32, Natives = 36, Libraries = 40, PubVars = 44, Tags = 48, NameTable = 52, Overlays = 56,
};

const char* const TablesProgram =
    "native result(v);\n"
    "native show(v) = outside;\n"
    "public counter = 5;\n"
    "forward public pub(a);\n"
    "public pub(a)\n{\n    result(a);\n    show(counter);\n    return a;\n}\n"
    "main()\n{\n    if (pub(2) == 2)\n        counter = 1;\n}\n";

TEST(ProgramImage, TablesNamesCodeAndDataByteForByte) {
    const Built b = Build(TablesProgram, {"-O0", "-d0"});
    ASSERT_EQ(b.Result, 0);

    // Tables: pub; result, outside (the external name); no libraries;
    // counter; no tags. Names 2 + 4 + 7 + 8 + 8 = 29 bytes; (60 + 29) mod 4
    // is 1, so 3 bytes of padding.
    const std::uint32_t names = 60 + 4 * 8, cod = names + 29 + 3;
    // Code: the exit point (halt 0, 2 cells), pub 24 cells, main 21 cells.
    const std::uint32_t pub = 8, main = pub + 24 * 4, code = main + 21 * 4;
    const std::uint32_t dat = cod + code, hea = dat + 4;
    Bytes expected;
    Put32(expected, hea);
    expected.insert(expected.end(), {0xE0, 0xF1, 11, 11, 0x04, 0x00, 8, 0});
    for (const std::uint32_t v : {cod, dat, hea, hea + 4096 * 4, main, 60u, 68u, 84u, 84u, 92u, names, 92u}) {
        Put32(expected, v);
    }
    for (const std::uint32_t v : {pub, names + 2, 0u, names + 6, 0u, names + 13, 0u, names + 21}) Put32(expected, v);
    expected.insert(expected.end(), {31, 0});
    for (const char* n : {"pub", "result", "outside", "counter"}) PutText(expected, n);
    expected.insert(expected.end(), 3, 0);
    const std::int32_t callPub = static_cast<std::int32_t>(pub) - static_cast<std::int32_t>(main + 7 * 4);
    const std::uint32_t cells[] = {
        67, 0,                                                 // halt 0
        30, 3, 12, 22, 9, 4, 22, 69, 0, 28, 8,                 // proc, result(a)
        1, 0, 22, 9, 4, 22, 69, 1, 28, 8,                      // show(counter)
        3, 12, 32,                                             // return a
        30, 9, 2, 22, 9, 4, 22, 33, static_cast<std::uint32_t>(callPub),  // pub(2)
        10, 2, 52, 35, 6 * 4,                                  // == 2, jzer l.0
        9, 1, 13, 0,                                           // counter = 1
        9, 0, 32,                                              // l.0: return 0
        5,                                                     // the data: counter
    };
    for (const std::uint32_t c : cells) Put32(expected, c);
    EXPECT_EQ(b.Image, expected);
}

TEST(ProgramImage, PaddingFollowsTheNameTableSize) {
    struct Case {
        const char* Name;      // the one public function
        std::uint32_t Padding;
    };
    // 2 + 8 = 10 bytes of names: 2 zeros; 2 + 6 = 8: none; 2 + 5 = 7: one.
    for (const Case c : {Case{"abcdefg", 2}, Case{"abcde", 0}, Case{"abcd", 1}}) {
        const std::string name = c.Name;
        const Built b = Build("forward public " + name + "();\npublic " + name + "()\n{\n}\n", {"-d0"});
        ASSERT_EQ(b.Result, 0) << name;
        const std::uint32_t nameTable = U32(b.Image, NameTable);
        EXPECT_EQ(nameTable, 68u) << name;
        EXPECT_EQ(U32(b.Image, Cod), nameTable + 2 + name.size() + 1 + c.Padding) << name;
        EXPECT_EQ(U32(b.Image, Cip), 0xFFFFFFFFu) << name;  // public functions, no entry
        EXPECT_EQ(U32(b.Image, Publics + 0), 60u);
        EXPECT_EQ(U16(b.Image, EntrySize), 8u);
    }
}

TEST(ProgramImage, FlagsFollowTheOptions) {
    struct Case {
        const char* Source;
        std::vector<std::string> Options;
        std::uint16_t Flags;
    };
    const char* plain = "main()\n{\n}\n";
    const Case cases[] = {
        {plain, {"-d0"}, 0x04},
        {plain, {"-d1"}, 0x00},
        {plain, {"-d2"}, 0x02},
        {"main()\n{\n    sleep;\n}\n", {"-d1"}, 0x08},
        {plain, {"-d1", "-V16"}, 0x01},
        {plain, {"-d1", "-k0123456789ABCDEF"}, 0x10},
    };
    for (const Case& c : cases) {
        const Built b = Build(c.Source, c.Options);
        ASSERT_EQ(b.Result, 0) << c.Options.back();
        EXPECT_EQ(U16(b.Image, Flags), c.Flags) << c.Options.back();
        const std::uint32_t size = U32(b.Image, Size);
        EXPECT_EQ(size, U32(b.Image, Hea));
        if (c.Flags & 0x02) {
            ASSERT_GT(b.Image.size(), size);
            EXPECT_EQ(U16(b.Image, size + 4), 0xF1EF);  // the debug block follows the data
        } else {
            EXPECT_EQ(b.Image.size(), size) << c.Options.back();
        }
    }
}

TEST(ProgramImage, OverlaysListTheirPiecesAndEnterByIndex) {
    const Built b = Build("main()\n{\n}\n", {"-d1", "-V16"});
    ASSERT_EQ(b.Result, 0);
    // The exit point (halt 0) and main (proc, const.pri 0, retn.ovl).
    const std::uint32_t table = U32(b.Image, Overlays);
    EXPECT_EQ(U32(b.Image, NameTable), table + 2 * 8);
    EXPECT_EQ(U32(b.Image, table), 0u);
    EXPECT_EQ(U32(b.Image, table + 4), 8u);
    EXPECT_EQ(U32(b.Image, table + 8), 8u);
    EXPECT_EQ(U32(b.Image, table + 12), 16u);
    EXPECT_EQ(U32(b.Image, Cip), 1u);
    const std::uint32_t cod = U32(b.Image, Cod);
    EXPECT_EQ(U32(b.Image, cod + 8), 30u);        // proc, though written "proc/index"
    EXPECT_EQ(U32(b.Image, cod + 20), 78u);       // retn.ovl
    EXPECT_EQ(U32(b.Image, Dat), cod + 24);
}

TEST(ProgramImage, CipherKeyEnciphersEveryCell) {
    const std::string key = "0123456789ABCDEF";
    const Built plain = Build(TablesProgram, {"-O0", "-d0"});
    const Built ciphered = Build(TablesProgram, {"-O0", "-d0", "-k" + key});
    ASSERT_EQ(ciphered.Result, 0);
    const std::uint32_t cod = U32(plain.Image, Cod);
    ASSERT_EQ(U32(ciphered.Image, Cod), cod);
    ASSERT_EQ(ciphered.Image.size(), plain.Image.size());
    EXPECT_TRUE(std::equal(plain.Image.begin() + 12, plain.Image.begin() + cod, ciphered.Image.begin() + 12));
    for (std::size_t at = cod; at < plain.Image.size(); at += 4) {
        EXPECT_EQ(U32(ciphered.Image, at), ksc::keeloq_encrypt(U32(plain.Image, at), 0x0123456789ABCDEFull)) << at;
    }
}

TEST(ProgramImage, ImageOverTheLimitIsFatalAndLeavesNoImage) {
    const Built over = Build("main()\n{\n}\n", {"-X100"});
    EXPECT_EQ(over.Result, 1);
    EXPECT_TRUE(over.Has(106));
    EXPECT_TRUE(over.Image.empty());
    const Built overlay = Build("main()\n{\n}\n", {"-V2"});
    EXPECT_TRUE(overlay.Has(112));
    EXPECT_TRUE(overlay.Image.empty());
    EXPECT_FALSE(Build("main()\n{\n}\n", {"-X65536"}).Image.empty());
}

TEST(InstructionTable, SortedWithEveryOpcodeOnce) {
    const auto table = ksc::instruction_table();
    ASSERT_EQ(table.size(), 180u);
    EXPECT_TRUE(table[0].Name.empty());
    EXPECT_EQ(table[0].Section, 0);
    std::set<std::int64_t> opcodes;
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_LT(table[i - 1].Name, table[i].Name);
        EXPECT_EQ(ksc::find_instruction(table[i].Name), static_cast<int>(i)) << table[i].Name;
        if (table[i].Opcode != 0) {
            EXPECT_TRUE(opcodes.insert(table[i].Opcode).second) << table[i].Name;
        }
    }
    EXPECT_EQ(opcodes.size(), 172u);  // 1 to 174 without 75 and 76
    EXPECT_EQ(*opcodes.rbegin(), 174);
}

TEST(InstructionTable, FindsAnyCaseAndRejectsTheRest) {
    const auto table = ksc::instruction_table();
    struct Case {
        std::string Text;
        std::int64_t Opcode;  // -1: not found
        ksc::OperandKind Kind;
    };
    const Case cases[] = {
        {"CODE", 0, ksc::OperandKind::Section},
        {"Load.S.Pri", 3, ksc::OperandKind::Value},
        {"sysreq.n", 112, ksc::OperandKind::TwoValues},
        {"pushm.p.adr", 152, ksc::OperandKind::PackedList},
        {"bounds.p", 174, ksc::OperandKind::Packed},
        {"switch", 70, ksc::OperandKind::Jump},
        {"call", 33, ksc::OperandKind::Call},
        {"load", -1, {}},
        {"", -1, {}},
        {"proc/1", -1, {}},
        {std::string(30, 'a'), -1, {}},
        {"stor.p" + std::string(24, ' '), -1, {}},
    };
    for (const Case& c : cases) {
        const int i = ksc::find_instruction(c.Text);
        if (c.Opcode < 0) {
            EXPECT_EQ(i, 0) << c.Text;
            continue;
        }
        ASSERT_GT(i, 0) << c.Text;
        EXPECT_EQ(table[static_cast<std::size_t>(i)].Opcode, c.Opcode) << c.Text;
        EXPECT_EQ(table[static_cast<std::size_t>(i)].Kind, c.Kind) << c.Text;
    }
    EXPECT_EQ(table[static_cast<std::size_t>(ksc::find_instruction("dump"))].Section, 2);
    EXPECT_EQ(table[static_cast<std::size_t>(ksc::find_instruction("stksize"))].Section, 0);
}

// The assembler on text written by hand, inside an open compilation.
class Assembler : public scripttest::OpenCompilation {
protected:
    Bytes Assemble(const std::string& text, int cellSize, int labels) {
        ksc::state().Options.CellSize = cellSize;
        ksc::state().CodeGen.Labels = labels;
        ksc::MemoryFile file("x.asm");
        file.Write(text);
        file.SetPosition(0);
        const int image = Host.ksc_imageopen("x.ksx");
        Cod = ksc::assemble_image(image, file);
        return Host.Image();
    }
    std::int64_t Cod = 0;
};

TEST_F(Assembler, PackedOperandsAndRelativeTargetsWithTwoByteCells) {
    const Bytes b = Assemble(
        "CODE 0\t; a comment\n"
        "\tproc\n"
        "L.1\n"
        "\tconst.p.pri 5\t; packed: the upper byte\n"
        "\tjump 1\n"
        "\tcase 3 1\n"
        "\tpushm.p.c 2 1 -1\n"
        "\tcall l.1\n"
        "data 0\n"
        "dump 1 2+3 -1 a+-2\n"
        "\n"
        "stksize 100\n"
        "\tnop\n",
        2, 2);
    // No tables: names 2 bytes, (60 + 2) mod 4 = 2, so 2 bytes of padding.
    ASSERT_EQ(Cod, 64);
    EXPECT_EQ(U16(b, Magic), 0xF1E2);
    const std::uint16_t code[] = {30, 0x0583, 34, 0xFFFE, 3, 0xFFFA, 0x0295, 1, 0xFFFF, 33, 0xFFF0, 0};
    const std::uint16_t data[] = {1, 5, 0xFFFF, 8};
    ASSERT_EQ(b.size(), 64 + 2 * (std::size(code) + std::size(data)));
    EXPECT_EQ(U32(b, Dat), 64 + 2 * std::size(code));
    EXPECT_EQ(U32(b, Stp), U32(b, Hea) + 4096 * 2);  // the compiler's stack size, not stksize's
    for (std::size_t i = 0; i < std::size(code); ++i) EXPECT_EQ(U16(b, 64 + 2 * i), code[i]) << i;
    for (std::size_t i = 0; i < std::size(data); ++i) EXPECT_EQ(U16(b, 64 + 2 * (std::size(code) + i)), data[i]) << i;
}

TEST_F(Assembler, ForwardTargetsAndFourByteCells) {
    const Bytes b = Assemble("\tjzer 0\n\tswitch 0\n\tshl.p.c.alt 3\nl.0\n\tretn\n", 4, 1);
    ASSERT_EQ(Cod, 64);
    const std::uint32_t code[] = {35, 20, 70, 12, 159 | 3u << 16, 32};
    ASSERT_EQ(b.size(), 64 + 4 * std::size(code));
    for (std::size_t i = 0; i < std::size(code); ++i) EXPECT_EQ(U32(b, 64 + 4 * i), code[i]) << i;
}

// Every reverse push form once, with 8-byte cells, assembled and run:
// each pushed cell is popped again (an address through load.i) and
// folded in as a decimal digit, so a wrong cell, operand or order shows.
TEST_F(Assembler, ReversePushesAssembleAndRun) {
    std::string text =
        "CODE 0\n"
        "\tproc\n"
        "\tpush.c 3\n"  // the local at FRM - 8
        "\tpush.c 5\n"  // and at FRM - 16
        "\tconst.pri 9\n"
        "\tpushr.pri\n"            // 9
        "\tpushr.c 4\n"            // 4
        "\tpushr.s -8\n"           // 3
        "\tpushr.adr -10\n"        // the address of 5
        "\tpushrm.c 2 1 2\n"       // 1, 2
        "\tpushrm.s 1 -10\n"       // 5
        "\tpushrm.adr 1 -8\n"      // the address of 3
        "\tpushr.p.c 6\n"          // 6
        "\tpushr.p.s -8\n"         // 3
        "\tpushr.p.adr -10\n"      // the address of 5
        "\tpushrm.p.c 2 7 8\n"     // 7, 8
        "\tpushrm.p.s 1 -10\n"     // 5
        "\tpushrm.p.adr 1 -8\n";   // the address of 3
    // Popped last first: 3 (address), 5, 8, 7, 5 (address), 3, 6,
    // 3 (address), 5, 2, 1, 5 (address), 3, 4, 9.
    const bool address[] = {true, false, false, false, true, false, false, true,
                            false, false, false, true, false, false, false};
    for (const bool a : address) {
        text += a ? "\tpop.pri\n\tload.i\n" : "\tpop.pri\n";
        text += "\tpush.pri\n\tload.pri 0\n\tsmul.c a\n\tpop.alt\n\tadd\n\tstor 0\n";
    }
    text += "\tload.pri 0\n\thalt 0\ndata 0\ndump 0\n";
    Bytes b = Assemble(text, 8, 0);
    ASSERT_EQ(Cod, 64);
    const auto cell = [&](std::size_t i) { return U32(b, 64 + 8 * i) | std::uint64_t{U32(b, 68 + 8 * i)} << 32; };
    // Cells: proc, two push.c and const.pri (7), pushr.pri, pushr.c 4 ...
    EXPECT_EQ(cell(7), 24u);
    EXPECT_EQ(cell(8), 89u);
    EXPECT_EQ(cell(9), 4u);
    EXPECT_EQ(cell(14), 117u);  // pushrm.c, its count, then 1 and 2
    EXPECT_EQ(cell(15), 2u);
    EXPECT_EQ(cell(25), 147u | std::uint64_t{0xFFFFFFF8} << 32);  // pushr.p.s -8, the operand packed
    EXPECT_EQ(cell(27), 153u | std::uint64_t{2} << 32);  // pushrm.p.c: the count packed, then 7 and 8
    EXPECT_EQ(cell(28), 7u);

    // No entry function in hand-written text: the run starts at the proc.
    for (std::size_t i = 28; i < 32; ++i) b[i] = 0;
    imagerun::Interpreter vm;
    ASSERT_TRUE(vm.Load(b)) << vm.Error();
    const imagerun::Outcome out = vm.Run();
    ASSERT_EQ(out.Fault, "");
    EXPECT_EQ(out.Halt, 0);
    EXPECT_EQ(out.Result, 358753635215349);
}

TEST_F(Assembler, UnknownOrOverlongLinesAreFatalAndNamed) {
    struct Case {
        std::string Text;
        std::string Line;
    };
    const Case cases[] = {
        {"\tproc\n\tfrobnicate 1\n\tretn\n", "2"},
        {"\tproc\n\tdump" + std::string(600, ' ') + "1\n", "2"},
        {"\tjump 7\n", "1"},  // a label beyond the generator's count
    };
    for (const Case& c : cases) {
        Host.ClearMessages();
        EXPECT_TRUE(Abandons([&] { Assemble(c.Text, 4, 1); }));
        ASSERT_FALSE(Host.Messages().empty());
        EXPECT_EQ(Host.Messages()[0].Number, 110);
        EXPECT_NE(Host.Messages()[0].Text.find("строка ассемблера " + c.Line), std::string::npos)
            << Host.Messages()[0].Text;
    }
}

}  // namespace

namespace {

TEST(ProgramImage, LongInitialisersAssembleWhole) {
    // 40 cells of 8 bytes are 680 characters on one dump line: past what
    // the assembler reads as one line, so the generator splits them.
    std::string source = "new table[40] = [\n";
    for (int i = 0; i < 40; ++i) source += "    " + std::to_string(i * 3 - 50) + (i < 39 ? ",\n" : "\n");
    source += "];\nmain()\n{\n    table[0] = table[39];\n}\n";
    const Built b = Build(source, {"-C64", "-d0"});
    ASSERT_EQ(b.Result, 0);
    const std::uint32_t dat = U32(b.Image, Dat);
    ASSERT_EQ(U32(b.Image, Hea), dat + 40 * 8);
    for (int i = 0; i < 40; ++i) {
        const std::size_t at = dat + 8 * static_cast<std::size_t>(i);
        const auto value = static_cast<std::int64_t>(U32(b.Image, at) | std::uint64_t{U32(b.Image, at + 4)} << 32);
        EXPECT_EQ(value, i * 3 - 50) << i;
    }
}

}  // namespace
