#pragma once
// A compiler run over the in-memory host, and a compilation held open for
// tests that drive one unit of the compiler directly.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/Compiler.h"
#include "script/MemoryHost.h"
#include "script/State.h"

namespace scripttest {

// The little-endian 32-bit word at that byte of an image.
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
}

// An argument vector as a program gets it: a program name, then args.
class ArgumentVector {
public:
    explicit ArgumentVector(std::vector<std::string> args) : FArgs(std::move(args)) {
        FArgs.insert(FArgs.begin(), "ksc");
        for (const std::string& a : FArgs) FPointers.push_back(a.c_str());
    }
    int Count() const { return static_cast<int>(FPointers.size()); }
    const char* const* Values() const { return FPointers.data(); }

private:
    std::vector<std::string> FArgs;
    std::vector<const char*> FPointers;
};

inline int Compile(ksc::KscHost& host, std::vector<std::string> args) {
    const ArgumentVector argv(std::move(args));
    return ksc_compile(host, argv.Count(), argv.Values());
}

// Each test runs inside one open compilation over Host, in the generating
// pass (so messages show), and ends it afterwards.
class OpenCompilation : public ::testing::Test {
protected:
    void SetUp() override {
        ksc::begin_compilation(Host);
        ksc::state().Pass = ksc::PASS_GENERATE;
    }
    void TearDown() override { ksc::end_compilation(); }

    // Runs step; true when it abandoned the compilation.
    template <class Step>
    static bool Abandons(Step step) {
        try {
            step();
        } catch (const ksc::Abandoned&) {
            return true;
        }
        return false;
    }

    // The message numbers the host received, in order (one per line).
    std::vector<int> Numbers() const {
        std::vector<int> n;
        for (const ksc::TCompilerMsg& m : Host.Messages()) n.push_back(m.Number);
        return n;
    }

    ksc::MemoryHost Host;
};

}  // namespace scripttest
