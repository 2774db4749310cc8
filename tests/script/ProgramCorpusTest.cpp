// The corpus of small programs in tests/script/corpus, one per rule
// family. A line that should draw messages ends with a comment "//!"
// followed by their numbers, each optionally with ":hint"; every message
// must be one of them, at that line of that file, and none may be missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ScriptFixture.h"
#include "script/Messages.h"

namespace {

// Compiles each corpus program in a memory host and compares the messages it draws with those its
// own marks announce. Marks and messages both become lists of line, number and hint, sorted by the
// defaulted comparison in field order and then turned into text, so a failure prints both lists
// whole. Duplicates are kept, so a message drawn twice on a line has to be marked twice.
struct Expected {
    int Line = 0;
    int Number = 0;
    int Hint = 0;
    auto operator<=>(const Expected&) const = default;
};

std::filesystem::path CorpusFolder() {
    const char* root = std::getenv("RS_SOURCE_DIR");
    // Without the variable the path is relative to the working directory.
    return std::filesystem::path(root != nullptr ? root : ".") / "tests" / "script" / "corpus";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Expected> Expectations(const std::string& source) {
    std::vector<Expected> expected;
    std::istringstream lines(source);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t mark = line.find("//!");
        if (mark == std::string::npos) continue;
        std::istringstream items(line.substr(mark + 3));
        std::string item;
        while (items >> item) {
            Expected e;
            e.Line = number;
            const std::size_t colon = item.find(':');
            // std::stoi throws on an item that does not start with a number, so no prose may
            // follow the mark.
            e.Number = std::stoi(item.substr(0, colon));
            if (colon != std::string::npos) e.Hint = std::stoi(item.substr(colon + 1));
            expected.push_back(e);
        }
    }
    std::sort(expected.begin(), expected.end());
    return expected;
}

// The hint a message carries: the fixed part of a hint's text (before its
// argument) closing the message.
int HintOf(const ksc::TCompilerMsg& m) {
    for (int h = 1; h <= 3; ++h) {
        const std::string hint = ksc::hint_text(h);
        const std::string fixed = hint.substr(0, hint.find('%'));
        // An empty fixed part would be found at the end of every text, so it counts as no match.
        const std::size_t at = fixed.empty() ? std::string::npos : m.Text.rfind(fixed);
        // A match at 0 would be the whole message rather than its closing hint; the lowest
        // matching hint wins.
        if (at != std::string::npos && at > 0) return h;
    }
    return 0;
}

std::string Describe(const std::vector<Expected>& list) {
    std::string s;
    for (const Expected& e : list) {
        s += std::to_string(e.Line) + ":" + std::to_string(e.Number);
        if (e.Hint != 0) s += "/" + std::to_string(e.Hint);
        s += " ";
    }
    return s;
}

TEST(ProgramCorpus, EachFileDrawsExactlyItsMarkedMessages) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder())) {
        if (entry.path().extension() == ".p") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    // Keeps a wrong or nearly empty folder from passing with few or no programs compiled.
    ASSERT_GE(files.size(), 8u) << CorpusFolder();
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        const std::string source = ReadFile(path);
        ksc::MemoryHost host;
        host.PutFile(name, source);
        const std::vector<Expected> expected = Expectations(source);
        const int result = scripttest::Compile(host, {"-a", "-O0", name});
        std::vector<Expected> seen;
        bool errors = false;
        for (const ksc::TCompilerMsg& m : host.Messages()) {
            if (m.Number <= 0) continue;
            EXPECT_EQ(m.FileName, name) << m.Number;
            EXPECT_EQ(m.FirstLine, -1) << name << " " << m.Number;
            seen.push_back({m.LastLine, m.Number, HintOf(m)});
            // Numbers below FirstWarning are errors, and a single one makes the expected result 1.
            errors = errors || m.Number < ksc::FirstWarning;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(Describe(seen), Describe(expected)) << name;
        EXPECT_EQ(result, errors ? 1 : 0) << name;
        // The assembler text must exist even for programs that draw errors.
        EXPECT_EQ(host.File(path.stem().string() + ".asm").has_value(), true) << name;
    }
}

}  // namespace
