#include "script/Options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/Messages.h"
#include "script/State.h"

using ksc::state;
using scripttest::Compile;

namespace {

// The first line may be skipped ("-s1").
const char* const Program = "// a program\nmain()\n{\n}\n";

// The files a compilation added to the host beside the ones put in.
std::set<std::string> FilesMade(const ksc::MemoryHost& host, const std::set<std::string>& put) {
    std::set<std::string> made;
    for (const auto& [name, bytes] : host.Files()) {
        if (!put.contains(name)) made.insert(name);
    }
    return made;
}

// The settings after parsing args, in an open compilation.
class Arguments : public scripttest::OpenCompilation {
protected:
    void Parse(std::vector<std::string> args) {
        const scripttest::ArgumentVector argv(std::move(args));
        state().Lists.IncludePaths.Append("/opt/ksc/include/");
        ksc::parse_arguments(argv.Count(), argv.Values());
    }
    int ParseResult(std::vector<std::string> args) {
        try {
            Parse(std::move(args));
        } catch (const ksc::Abandoned& a) {
            return a.Result;
        }
        return 0;
    }
    const ksc::Settings& O() const { return state().Options; }
};

}  // namespace

TEST(CommandLine, ResultAndFilesMade) {
    struct Case {
        std::vector<std::string> Args;
        int Result;
    };
    // Every case also has "-a" and, unless it tests a missing one, the source.
    const Case cases[] = {
        {{}, 0},
        {{"-C16"}, 0},        {{"-C64"}, 0},       {{"-C24"}, 3},       {{"-C"}, 3},
        {{"-O3"}, 0},         {{"-O=0"}, 0},       {{"-O4"}, 3},        {{"-O12"}, 3},
        {{"-S33"}, 0},        {{"-S:100"}, 0},     {{"-S32"}, 3},       {{"-S1k"}, 3},
        {{"-X100000"}, 0},    {{"-X=65536"}, 0},   {{"-X64"}, 3},
        {{"-XD100000"}, 0},   {{"-XD:65536"}, 0},  {{"-XD64"}, 3},
        {{"-X65"}, 1},        {{"-XD65"}, 1},  // taken, and then reached by the stack alone
        {{"-A8"}, 0},         {{"-A2"}, 3},        {{"-A0"}, 3},        {{"-C16", "-A2"}, 0},
        {{"-ax"}, 3},         {{"-l"}, 0},         {{"-lx"}, 3},
        {{"-d0"}, 0},         {{"-d3"}, 0},        {{"-d4"}, 3},        {{"-d"}, 3},
        {{"-v"}, 0},          {{"-v2"}, 0},        {{"-vx"}, 3},
        {{"-t4"}, 0},         {{"-t9"}, 0},        {{"-tx"}, 0},  // out of range: ignored
        {{"-V"}, 0},          {{"-V+"}, 0},        {{"-V512"}, 0},      {{"-V-5"}, 3},
        {{"-;"}, 0},          {{"-;+"}, 0},        {{"-;x"}, 3},
        {{"-(-"}, 0},         {{"-(*"}, 3},
        {{"-\\"}, 0},         {{"-^"}, 0},         {{"-T"}, 0},         {{"-cCP1251"}, 0},
        {{"-w203-"}, 0},      {{"-w203x"}, 0},     {{"-w"}, 3},         {{"-wx"}, 3},
        {{"-Nprint=-1"}, 0},  {{"-Nprint"}, 0},    {{"-k0123abcd"}, 0},
        {{"-e"}, 0},          {{"-pdefault.inc"}, 0},                   {{"-iinc"}, 0},
        {{"-s1"}, 0},         {{"-s-1"}, 3},       {{"-ox.bin"}, 0},    {{"-o"}, 3},
        {{"-q"}, 3},          {{"-"}, 3},          {{"-Z9"}, 3},
    };
    for (const Case& c : cases) {
        ksc::MemoryHost host;
        host.PutFile("x.p", Program);
        std::vector<std::string> args = c.Args;
        args.push_back("-a");
        args.push_back("x");
        const bool listing = std::find(args.begin(), args.end(), "-l") != args.end();
        EXPECT_EQ(Compile(host, args), c.Result) << testing::PrintToString(c.Args);
        if (c.Result == 3) {
            EXPECT_TRUE(FilesMade(host, {"x.p"}).empty()) << testing::PrintToString(c.Args);
            EXPECT_TRUE(host.Messages().empty()) << testing::PrintToString(c.Args);
        } else {
            const std::set<std::string> made = {listing ? "x.lst" : "x.asm"};
            EXPECT_EQ(FilesMade(host, {"x.p"}), made) << testing::PrintToString(c.Args);
        }
    }
}

TEST(CommandLine, NoSourceIsAnInvalidCall) {
    ksc::MemoryHost host;
    EXPECT_EQ(Compile(host, {"-C32", "-d1"}), 3);
    EXPECT_EQ(Compile(host, {}), 3);
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_TRUE(host.Files().empty());
}

TEST(CommandLine, CipherKeyNeedsCellsOf32BitsOrMore) {
    ksc::MemoryHost host;
    host.PutFile("x.p", Program);
    EXPECT_EQ(Compile(host, {"-k1", "-C16", "-a", "x.p"}), 1);
    ASSERT_EQ(host.Messages().size(), 5u);  // the message, "Compilation aborted." and the count line
    EXPECT_EQ(host.Messages()[0].Number, 104);
    EXPECT_NE(host.Messages()[0].Text.find("cell size < 32-bits"), std::string::npos);
    EXPECT_NE(host.Messages()[0].Text.find("-k"), std::string::npos);
    EXPECT_EQ(host.Messages()[2].Text, "Compilation aborted.");
    EXPECT_EQ(host.Messages()[4].Text, "1 Error.");
    EXPECT_EQ(FilesMade(host, {"x.p"}), std::set<std::string>{});

    ksc::MemoryHost ok;
    ok.PutFile("x.p", Program);
    EXPECT_EQ(Compile(ok, {"-k1", "-C32", "-a", "x.p"}), 0);
}

TEST_F(Arguments, ValuesTakeEffect) {
    Parse({"-C16", "-d2", "-O3", "-S100", "-X70000", "-XD:1000", "-t4", "-^", "-;+", "-(+", "-v", "-s2", "x"});
    EXPECT_EQ(O().CellSize, 2);
    EXPECT_EQ(O().DataAlignment, 2);
    EXPECT_EQ(O().DebugLevel, 3);
    EXPECT_EQ(O().OptimisationLevel, 3);
    EXPECT_EQ(O().StackCells, 100);
    EXPECT_EQ(O().ImageLimit, 70000);
    EXPECT_EQ(O().DataStackLimit, 1000);
    EXPECT_EQ(O().TabSize, 4);
    EXPECT_TRUE(O().TabSizeExplicit);
    EXPECT_EQ(O().ControlChar, '^');
    EXPECT_TRUE(O().SemicolonsRequired);
    EXPECT_FALSE(O().BareCallsAllowed);
    EXPECT_EQ(O().Verbosity, 2);
    EXPECT_EQ(O().SkipLines, 2);
}

TEST_F(Arguments, InteractionsBetweenOptions) {
    struct Case {
        std::vector<std::string> Args;
        int Alignment, Verbosity, Debug, Optimisation;
        std::int64_t Overlay;
        int TabSize;
        bool TabExplicit;
    };
    const Case cases[] = {
        {{"-C64"}, 8, 1, 1, 1, 0, 8, false},
        {{"-A16", "-C64"}, 16, 1, 1, 1, 0, 8, false},   // a larger alignment stays
        {{"-A8", "-C16"}, 8, 1, 1, 1, 0, 8, false},
        {{"-v3", "-a"}, 4, 1, 1, 1, 0, 8, false},       // assembler only lowers verbosity
        {{"-a", "-v"}, 4, 1, 1, 1, 0, 8, false},
        {{"-d3", "-O2"}, 4, 1, 3, 2, 0, 8, false},      // the later option wins
        {{"-O2", "-d3"}, 4, 1, 3, 0, 0, 8, false},
        {{"-d1"}, 4, 1, 1, 1, 0, 8, false},
        {{"-d0"}, 4, 1, 0, 1, 0, 8, false},
        {{"-V100000"}, 4, 1, 1, 1, 65536, 8, false},    // cut to 2^(cell bits / 2)
        {{"-C16", "-V300"}, 2, 1, 1, 1, 256, 8, false},
        {{"-V"}, 4, 1, 1, 1, 1, 8, false},
        {{"-V", "-V"}, 4, 1, 1, 1, 0, 8, false},
        {{"-V7", "-V-"}, 4, 1, 1, 1, 0, 8, false},
        {{"-t1"}, 4, 1, 1, 1, 0, 8, false},
        {{"-t=2"}, 4, 1, 1, 1, 0, 2, true},
    };
    for (const Case& c : cases) {
        ksc::end_compilation();
        SetUp();
        std::vector<std::string> args = c.Args;
        args.push_back("x");
        Parse(args);
        const std::string what = testing::PrintToString(c.Args);
        EXPECT_EQ(O().DataAlignment, c.Alignment) << what;
        EXPECT_EQ(O().Verbosity, c.Verbosity) << what;
        EXPECT_EQ(O().DebugLevel, c.Debug) << what;
        EXPECT_EQ(O().OptimisationLevel, c.Optimisation) << what;
        EXPECT_EQ(O().OverlaySize, c.Overlay) << what;
        EXPECT_EQ(O().TabSize, c.TabSize) << what;
        EXPECT_EQ(O().TabSizeExplicit, c.TabExplicit) << what;
    }
}

TEST_F(Arguments, IncludeFoldersKeyNativesAndWarnings) {
    Parse({"-iinc\\lib", "-i~sub", "-i~/other\\", "-i", "-i/abs/", "-k0123abcdefABCDEF", "-Nprint=-5",
           "-Nsend=5", "-w203-", "-w204", "x"});
    EXPECT_EQ(state().Lists.IncludePaths.Items(),
              (std::vector<std::string>{"/opt/ksc/include/", "inc/lib/", "/opt/ksc/include/sub/",
                                        "/opt/ksc/include/other/", "/abs/"}));
    EXPECT_EQ(O().CipherKey, 0x0123abcdefABCDEFull);
    ASSERT_EQ(state().Lists.NativeNumbers.size(), 1u);
    EXPECT_EQ(state().Lists.NativeNumbers[0].Name, "print");
    EXPECT_EQ(state().Lists.NativeNumbers[0].Number, -5);
    EXPECT_FALSE(O().WriteLibraryTable);
    EXPECT_TRUE(ksc::warning_disabled(203));
    EXPECT_TRUE(ksc::warning_disabled(204));  // toggled from enabled
    EXPECT_FALSE(ksc::warning_disabled(205));

    // Any other character adds its low four bits.
    ksc::end_compilation();
    SetUp();
    Parse({"-kz1", "x"});
    EXPECT_EQ(O().CipherKey, 0xA1u);
}

TEST_F(Arguments, ConstantsAndSourceNames) {
    Parse({"n=5", "m=-3", "x=y", "a.b=5", "/x/y.p", "1n=2", "two", std::string(40, 'c') + "=7"});
    ASSERT_EQ(state().Constants.size(), 3u);
    EXPECT_EQ(state().Constants[0].Name, "n");
    EXPECT_EQ(state().Constants[0].Value, 5);
    EXPECT_EQ(state().Constants[1].Value, -3);
    EXPECT_EQ(state().Constants[2].Name, std::string(31, 'c'));
    EXPECT_EQ(state().Constants[2].Value, 7);
    EXPECT_EQ(state().Lists.Sources.Items(),
              (std::vector<std::string>{"x=y.p", "a.b=5", "/x/y.p", "1n=2.p", "two.p"}));
    EXPECT_EQ(O().OutputName, "x=y.asm");  // from the first source
}

TEST_F(Arguments, ResponseFilesNest) {
    Host.PutFile("r.rsp", "# options for the recorder\r\n-C16\t-O2 # trailing note\r\n@inner.rsp\r\n-v3");
    Host.PutFile("inner.rsp", "x.p\n#n=6\nn=5\n");
    Parse({"-d0", "@r.rsp", "y"});
    EXPECT_EQ(O().CellSize, 2);
    EXPECT_EQ(O().OptimisationLevel, 2);
    EXPECT_EQ(O().DebugLevel, 0);
    EXPECT_EQ(O().Verbosity, 3);
    EXPECT_EQ(state().Lists.Sources.Items(), (std::vector<std::string>{"x.p", "y.p"}));
    ASSERT_EQ(state().Constants.size(), 1u);
    EXPECT_EQ(state().Constants[0].Name, "n");
    EXPECT_EQ(state().Constants[0].Value, 5);
}

TEST_F(Arguments, ResponseFileErrors) {
    EXPECT_EQ(ParseResult({"@missing.rsp", "x"}), ksc::ResultErrors);
    ASSERT_FALSE(Host.Messages().empty());
    EXPECT_EQ(Host.Messages()[0].Number, 100);
    EXPECT_NE(Host.Messages()[0].Text.find("missing.rsp"), std::string::npos);

    // A response file that names itself again would never end.
    Host.PutFile("a.rsp", "-O2 @b.rsp");
    Host.PutFile("b.rsp", "@a.rsp");
    EXPECT_EQ(ParseResult({"@a.rsp", "x"}), ksc::ResultInvalidArguments);
    Host.PutFile("c.rsp", "@b2.rsp @b2.rsp");  // the same file twice in a row is fine
    Host.PutFile("b2.rsp", "-O3");
    EXPECT_EQ(ParseResult({"@c.rsp", "x"}), 0);
}

TEST_F(Arguments, FileNames) {
    struct Case {
        std::vector<std::string> Args;
        std::string Source, Output, Image;
    };
    const Case cases[] = {
        {{"x"}, "x.p", "x.asm", "x.ksx"},
        {{"x", "-oy.ksx"}, "x.p", "y.asm", "y.ksx"},
        {{"x", "-oy.bin"}, "x.p", "y.asm", "y.bin"},
        {{"x", "-oy.ASM"}, "x.p", "y.asm", "y.ksx"},
        {{"x", "-oy", "-l"}, "x.p", "y.lst", "y.ksx"},
        {{"-l", "x"}, "x.p", "x.lst", "x.ksx"},
        {{"./a.b/c"}, "./a.b/c.p", "c.asm", "c.ksx"},
        {{"dir\\x.ksc"}, "dir\\x.ksc", "x.asm", "x.ksx"},
        {{"src/.hidden"}, "src/.hidden.p", ".hidden.asm", ".hidden.ksx"},
        {{"x", "-oout/a.b/y"}, "x.p", "out/a.b/y.asm", "out/a.b/y.ksx"},
        {{"/tmp/ksc-edit/program.p"}, "/tmp/ksc-edit/program.p", "program.asm", "program.ksx"},
    };
    for (const Case& c : cases) {
        ksc::end_compilation();
        SetUp();
        Parse(c.Args);
        ksc::derive_file_names();
        const std::string what = testing::PrintToString(c.Args);
        EXPECT_EQ(*state().Lists.Sources.At(0), c.Source) << what;
        EXPECT_EQ(O().OutputName, c.Output) << what;
        EXPECT_EQ(O().ImageName, c.Image) << what;
    }
}

TEST(FileExtension, Rule) {
    const std::map<std::string, std::string> cases = {
        {"x.p", ".p"},   {"x", ""},        {".p", ""},          {"a/.p", ""},        {"a\\.p", ""},
        {"a.b/c", ""},   {"a.b\\c", ""},   {"a.b/c.d", ".d"},   {"x.tar.gz", ".gz"}, {"x.", "."},
    };
    for (const auto& [name, ext] : cases) EXPECT_EQ(ksc::file_extension(name), ext) << name;
    EXPECT_EQ(ksc::change_extension("a.b/c", ".asm"), "a.b/c.asm");
    EXPECT_EQ(ksc::change_extension("c.p", ".asm"), "c.asm");
}

TEST(DefaultIncludeFolder, BesideTheProgramOrAboveIt) {
    const std::string folder = ksc::default_include_folder();
    ASSERT_GE(folder.size(), 9u);
    EXPECT_EQ(folder.substr(folder.size() - 8), "include/");
    EXPECT_EQ(folder[0], '/');
    // The test program lies in the build tree, under the folder it names.
    std::string exe(4096, '\0');
    exe.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", exe.data(), exe.size())));
    const std::string base = folder.substr(0, folder.size() - 8);
    EXPECT_EQ(exe.rfind(base, 0), 0u) << folder << " " << exe;
}
