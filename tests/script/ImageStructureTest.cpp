// Every program of the corpus and the fuzz seeds that compiles, at every
// optimisation level: the code the assembler packs is as long as the
// generator counted, every jump, switch and case lands on an instruction,
// and every call, public function and the entry point on a "proc" (or on
// the state selector of a function with states).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/Assembler.h"

namespace {

namespace fs = std::filesystem;
using ksc::OperandKind;
using scripttest::U32;

fs::path SourceRoot() {
    const char* root = std::getenv("RS_SOURCE_DIR");
    return fs::path(root != nullptr ? root : ".");
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The corpus programs, and the fuzz seeds without their option byte.
std::vector<std::pair<std::string, std::string>> Programs() {
    std::vector<std::pair<std::string, std::string>> programs;
    for (const auto& e : fs::directory_iterator(SourceRoot() / "tests" / "script" / "corpus")) {
        if (e.path().extension() == ".p") programs.emplace_back(e.path().filename().string(), ReadFile(e.path()));
    }
    for (const auto& e : fs::directory_iterator(SourceRoot() / "fuzz" / "corpus" / "fuzz_script")) {
        const std::string bytes = ReadFile(e.path());
        if (!bytes.empty()) programs.emplace_back(e.path().filename().string(), bytes.substr(1));
    }
    // Switches, states, arrays and recursion, which the corpus compiles
    // only with messages.
    programs.emplace_back("switch", "native result(v);\nmain()\n{\n    new s = 0;\n"
                                    "    for (new i = 0; i < 12; i++)\n        switch (i)\n        {\n"
                                    "            case 0: s += 1;\n            case 2..4: s += 10;\n"
                                    "            case 7, 9: s += 100;\n            default: s += 1000;\n        }\n"
                                    "    result(s);\n}\n");
    programs.emplace_back("states", "native result(v);\nforward public tick();\n"
                                    "main()\n{\n    state idle;\n    tick();\n}\n"
                                    "public tick() <idle>\n{\n    state run;\n}\n"
                                    "public tick() <run>\n{\n    result(1);\n}\n"
                                    "entry() <run>\n{\n    result(2);\n}\n"
                                    "exit() <idle>\n{\n    result(3);\n}\n"
                                    "public tick() <>\n{\n    result(4);\n}\n");
    programs.emplace_back("arrays", "native result(v);\nnew grid[3][4];\n"
                                    "fact(n)\n{\n    return n <= 1 ? 1 : n * fact(n - 1);\n}\n"
                                    "main()\n{\n    for (new i = 0; i < 3; i++)\n        for (new j = 0; j < 4; j++)\n"
                                    "            grid[i][j] = i * j;\n    new s = 0;\n    for (new i = 0; i < 3; i++)\n"
                                    "        for (new j = 0; j < 4; j++)\n            s += grid[i][j];\n"
                                    "    result(s + fact(10));\n}\n");
    return programs;
}

struct Image {
    std::vector<std::uint8_t> Bytes;
    std::int64_t CodeSize = -1;  // as the size report gives it
};

std::int64_t Cell(const std::vector<std::uint8_t>& b, std::size_t at, int c) {
    std::uint64_t v = 0;
    for (int i = c - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    const int shift = 64 - 8 * c;
    return static_cast<std::int64_t>(v << shift) >> shift;
}

// Walks the code section; reports through ADD_FAILURE what is wrong.
void CheckCode(const std::string& name, const std::vector<std::uint8_t>& b, int c) {
    std::map<std::int64_t, OperandKind> kinds;
    for (const ksc::InstructionEntry& e : ksc::instruction_table()) {
        if (e.Opcode != 0 || e.Name == "nop") kinds[e.Opcode] = e.Kind;
    }
    const std::size_t cod = U32(b, 12), dat = U32(b, 16);
    const std::int64_t halfMask = (std::int64_t{1} << (4 * c)) - 1;
    std::set<std::int64_t> starts, procs;
    std::vector<std::pair<std::int64_t, std::int64_t>> jumps, calls;  // from, to
    std::int64_t at = 0;
    const std::int64_t size = static_cast<std::int64_t>(dat - cod);
    while (at < size) {
        starts.insert(at);
        const std::int64_t cell = Cell(b, cod + static_cast<std::size_t>(at), c);
        const std::int64_t opcode = cell & halfMask;
        const auto kind = kinds.find(opcode);
        ASSERT_NE(kind, kinds.end()) << name << ": opcode " << opcode << " at " << at;
        const auto operand = [&](int k) { return Cell(b, cod + static_cast<std::size_t>(at + k * c), c); };
        std::int64_t cells = 1;
        switch (kind->second) {
        case OperandKind::Value: cells = 2; break;
        case OperandKind::TwoValues: cells = 3; break;
        case OperandKind::List: cells = 2 + operand(1); break;
        case OperandKind::PackedList: cells = 1 + ((cell >> (4 * c)) & halfMask); break;
        case OperandKind::Jump: jumps.emplace_back(at, at + operand(1)), cells = 2; break;
        case OperandKind::Call: calls.emplace_back(at, at + operand(1)), cells = 2; break;
        default: break;
        }
        if (opcode == 30) procs.insert(at);
        // A state function's selector (load.pri of the state variable, then
        // switch) is called in place of a "proc"; its cases lead to them.
        if (opcode == 1 && Cell(b, cod + static_cast<std::size_t>(at + 2 * c), c) == 70) procs.insert(at);
        if (opcode == 74) {  // casetbl: a count and default record, then the cases
            const std::int64_t count = operand(1);
            for (std::int64_t k = 0; k <= count; ++k) {
                const std::int64_t record = at + c + 2 * c * k;
                jumps.emplace_back(record, record + Cell(b, cod + static_cast<std::size_t>(record + c), c));
            }
            cells = 1 + 2 * (count + 1);
        }
        at += cells * c;
    }
    EXPECT_EQ(at, size) << name << ": the last instruction runs past the code";
    for (const auto& [from, to] : jumps) EXPECT_TRUE(starts.count(to)) << name << ": jump at " << from << " to " << to;
    for (const auto& [from, to] : calls) EXPECT_TRUE(procs.count(to)) << name << ": call at " << from << " to " << to;
    const std::uint32_t cip = U32(b, 28);
    if (cip != 0xFFFFFFFFu) {
        EXPECT_TRUE(procs.count(cip)) << name << ": entry " << cip;
    }
    const std::size_t publics = U32(b, 32), natives = U32(b, 36);
    for (std::size_t p = publics; p < natives; p += 8) EXPECT_TRUE(procs.count(U32(b, p))) << name << ": public at " << p;
}

std::int64_t ReportedCodeSize(const ksc::MemoryHost& host) {
    for (const ksc::TCompilerMsg& m : host.Messages()) {
        if (m.Text.rfind("Code size:", 0) == 0) return std::stoll(m.Text.substr(10));
    }
    return -1;
}

TEST(ImageStructure, EveryCompiledProgramIsWellFormedAtEveryLevel) {
    int images = 0;
    for (const auto& [name, source] : Programs()) {
        for (const char* level : {"-O0", "-O1", "-O2", "-O3"}) {
            for (const char* cells : {"-C32", "-C64"}) {
                ksc::MemoryHost host;
                host.PutFile("f.p", source);
                if (scripttest::Compile(host, {level, cells, "-v2", "f"}) != 0) continue;
                const int c = std::string(cells) == "-C32" ? 4 : 8;
                const std::vector<std::uint8_t>& b = host.Image();
                ASSERT_GE(b.size(), 60u) << name;
                EXPECT_EQ(U32(b, 16) - U32(b, 12), ReportedCodeSize(host)) << name << " " << level;
                CheckCode(name + " " + level + " " + cells, b, c);
                ++images;
            }
        }
    }
    // The corpus is mostly about messages; enough of it compiles clean.
    EXPECT_GE(images, 40);
}

}  // namespace
