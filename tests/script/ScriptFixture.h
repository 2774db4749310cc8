#pragma once
// A compiler run over the in-memory host, and a compilation held open for
// tests that drive one unit of the compiler directly.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "script/Compiler.h"
#include "script/MemoryHost.h"
#include "script/State.h"

namespace scripttest {

// ksc_compile with a program name in front of args.
inline int Compile(ksc::KscHost& host, std::vector<std::string> args) {
    args.insert(args.begin(), "ksc");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ksc_compile(host, static_cast<int>(argv.size()), argv.data());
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
