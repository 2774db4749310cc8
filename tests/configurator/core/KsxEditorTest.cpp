#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "configurator/core/Ksxeditor.h"
#include "platform/FileSystem.h"
#include "script/FileHost.h"
#include "support/NonFiles.h"
#include "support/TempDir.h"

using namespace Configurator;

namespace {

std::string KsxReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void KsxWriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct TCompileRun {
    TKsxCompileResult Result;
    std::vector<ksc::TCompilerMsg> Messages;
};

TCompileRun KsxRun(TKsxCompileJob job) {
    TCompileRun run;
    job.ProgramPath = "/nonexistent/bin/mervane";
    job.CurrentDir = "/nonexistent/cwd";
    run.Result = CompileKsx(job, [&](const ksc::TCompilerMsg& m) { run.Messages.push_back(m); });
    return run;
}

}  // namespace

TEST(KsxEditorTest, FilesKeepTheirEncoding) {
    const std::string cyr = "\xD0\x96";  // U+0416 in UTF-8
    const struct {
        const char* What;
        std::string Bytes;
        TScriptEncoding Encoding;
        std::string Text;
    } cases[] = {
        {"UTF-8", "a" + cyr, TScriptEncoding::Utf8, "a" + cyr},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + cyr, TScriptEncoding::Utf8Bom, cyr},
        {"code page 1251", "a\xC6", TScriptEncoding::Cp1251, "a" + cyr},
        {"plain ASCII", "main()\n", TScriptEncoding::Cp1251, "main()\n"},
        {"a mark before bytes that are not UTF-8", "\xEF\xBB\xBF\xC6", TScriptEncoding::Cp1251,
         "\xD0\xBF\xC2\xBB\xD1\x97" + cyr},
    };
    for (const auto& c : cases) {
        const TScriptText t = DecodeScriptBytes(c.Bytes);
        EXPECT_EQ(t.Encoding, c.Encoding) << c.What;
        EXPECT_EQ(t.Text, c.Text) << c.What;
        EXPECT_EQ(EncodeScriptText(t.Text, t.Encoding), c.Bytes) << c.What;
    }
}

TEST(KsxEditorTest, CodePageRefusesWhatItCannotHold) {
    try {
        EncodeScriptText("ok\nline two \xE2\x82\xAC\xE2\x82\xAC", TScriptEncoding::Cp1251);  // euro is 0x88
    } catch (...) {
        ADD_FAILURE() << "the euro sign is in the code page";
    }
    EXPECT_EQ(EncodeScriptText("\t\xE2\x82\xAC\r\n", TScriptEncoding::Cp1251), "\t\x88\r\n");
    try {
        EncodeScriptText("a\nb\n\xE4\xB8\xAD", TScriptEncoding::Cp1251);
        ADD_FAILURE() << "no refusal";
    } catch (const EScriptEncoding& e) {
        EXPECT_NE(e.Message().find("\xE4\xB8\xAD"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("строке 3"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(EncodeScriptText("\xE4\xB8\xAD", TScriptEncoding::Utf8), "\xE4\xB8\xAD");
}

TEST(KsxEditorTest, SaveReplacesOnlyWithACompleteFileAndKeepsABackup) {
    testsupport::TempDir dir;
    const std::string path = dir.File("prog.p");
    KsxWriteBytes(path, "old\n");
    SaveScriptFile(path, {"new \xD0\x96\n", TScriptEncoding::Cp1251});
    EXPECT_EQ(KsxReadBytes(path), "new \xC6\n");
    EXPECT_EQ(KsxReadBytes(path + ".bak"), "old\n");

    // A refused character writes nothing at all: no target, no backup, no
    // temporary file left behind.
    EXPECT_THROW(SaveScriptFile(path, {"\xE4\xB8\xAD", TScriptEncoding::Cp1251}), EScriptEncoding);
    EXPECT_EQ(KsxReadBytes(path), "new \xC6\n");
    EXPECT_EQ(KsxReadBytes(path + ".bak"), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 2);

    const TScriptText loaded = LoadScriptFile(path);
    EXPECT_EQ(loaded.Text, "new \xD0\x96\n");
    EXPECT_THROW(LoadScriptFile(dir.File("missing.p")), rtl::Exception);
    EXPECT_NE(KsxOpenErrorText("a.p", std::make_exception_ptr(rtl::Exception("why"))).find("why"), std::string::npos);
}

// A script named that is no file (a pipe above all) is refused by what it
// is, and neither the editor's load, an include nor a file the compiler
// makes waits on it.
TEST(KsxEditorTest, ANameThatIsNoFileIsRefusedWithoutBlocking) {
    testsupport::TempDir dir;
    for (const auto& other : testsupport::MakeNonFiles(dir.Path.string(), ".p")) {
        SCOPED_TRACE(other.What);
        testsupport::TFifoWatchdog watchdog(other.Path);
        std::string told;
        try {
            LoadScriptFile(other.Path);
            ADD_FAILURE() << "loaded";
        } catch (...) {
            told = KsxOpenErrorText(other.Path, std::current_exception());
        }
        EXPECT_NE(told.find("\"" + other.Path + "\": " + other.Reason), std::string::npos) << told;
        EXPECT_EQ(ksc::FileHost().ksc_srcopen(other.Path), nullptr);
        EXPECT_EQ(ksc::FileHost().ksc_srccreate(other.Path), nullptr);
        EXPECT_FALSE(watchdog.Stop()) << "blocked";
    }
}

// The compiler looks for includes in the program's own "include" folder and
// in the working folder's, and keeps to the recorder's size limit.
TEST(KsxEditorTest, CompileFindsTheProgramsAndTheWorkingFoldersIncludes) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.Path / "bin" / "include");
    std::filesystem::create_directories(dir.Path / "work" / "include");
    KsxWriteBytes(dir.File("bin/include/lib.inc"), "#define FROM_PROGRAM 1\n");
    KsxWriteBytes(dir.File("work/include/work.inc"), "#define FROM_WORK 2\n");
    TKsxCompileJob job;
    job.ProgramPath = dir.File("bin/mervane");
    job.CurrentDir = dir.File("work");
    job.FileName = KsxUntitledName;
    job.Untitled = true;
    job.Modified = true;
    job.Script = {"#include \"lib.inc\"\n#include \"work.inc\"\nmain()\n  {\n  return FROM_PROGRAM + FROM_WORK\n  }\n",
                  TScriptEncoding::Cp1251};
    const auto compile = [](const TKsxCompileJob& j) {
        TCompileRun run;
        run.Result = CompileKsx(j, [&](const ksc::TCompilerMsg& m) { run.Messages.push_back(m); });
        return run;
    };
    const TCompileRun found = compile(job);
    EXPECT_EQ(found.Result.Code, 0);
    EXPECT_FALSE(found.Result.Image.empty());

    std::filesystem::remove(dir.Path / "work" / "include" / "work.inc");
    const TCompileRun missing = compile(job);
    EXPECT_NE(missing.Result.Code, 0);
    EXPECT_TRUE(missing.Result.Image.empty());
    ASSERT_FALSE(missing.Messages.empty());
    EXPECT_EQ(missing.Messages[0].Number, 100);
    EXPECT_EQ(missing.Messages[0].Text, "не удаётся прочитать файл \"work.inc\"");

    KsxWriteBytes(dir.File("work/include/work.inc"), "#define FROM_WORK 2\n");
    job.SizeLimit = 16;  // below the program's 88 bytes
    const TCompileRun tooBig = compile(job);
    EXPECT_NE(tooBig.Result.Code, 0);
    EXPECT_TRUE(tooBig.Result.Image.empty());
}

TEST(KsxEditorTest, CompileTheFileOrACopyBesideNothing) {
    testsupport::TempDir dir;
    const std::string source = dir.File("prog.p");
    KsxWriteBytes(dir.File("x.inc"), "#define VALUE 3\n");
    const std::string text = "#include \"x.inc\"\nmain()\n  {\n  return VALUE\n  }\n";
    KsxWriteBytes(source, text);

    TKsxCompileJob job;
    job.FileName = source;
    job.Untitled = false;
    job.Modified = false;
    job.Script = {text, TScriptEncoding::Cp1251};
    const TCompileRun saved = KsxRun(job);
    EXPECT_EQ(saved.Result.Code, 0);
    EXPECT_TRUE(saved.Result.CopyName.empty());
    EXPECT_FALSE(saved.Result.Image.empty());

    // A modified text: its copy lies in the temporary folder, yet the
    // include beside the source is found, and the copy is gone afterwards.
    job.Modified = true;
    job.Script.Text = "#include \"x.inc\"\nmain()\n  {\n  return VALUE + undefined_name\n  }\n";
    const TCompileRun copy = KsxRun(job);
    EXPECT_NE(copy.Result.Code, 0);
    EXPECT_TRUE(copy.Result.Image.empty());
    ASSERT_FALSE(copy.Result.CopyName.empty());
    EXPECT_FALSE(rtl::FileExists(copy.Result.CopyName));
    bool named = false;
    for (const auto& m : copy.Messages) {
        EXPECT_EQ(m.FileName.find(copy.Result.CopyName), std::string::npos) << m.Text;
        if (m.Number > 0 && m.Number < 100) {
            EXPECT_EQ(m.FileName, source);
            named = true;
        }
    }
    EXPECT_TRUE(named);

    job.Script.Text = text;
    const TCompileRun fixed = KsxRun(job);
    EXPECT_EQ(fixed.Result.Code, 0);
    EXPECT_EQ(fixed.Result.Image, saved.Result.Image);
}

TEST(KsxEditorTest, MessageLinesAndColours) {
    EXPECT_EQ(ksc::CompilerMsgLine({17, "a.p", -1, 4, "undefined symbol"}), "a.p(4) : error 017: undefined symbol");
    EXPECT_EQ(ksc::CompilerMsgLine({203, "a.p", 2, 5, "unused"}), "a.p(2 -- 5) : warning 203: unused");
    EXPECT_EQ(ksc::CompilerMsgLine({100, "a.p", -1, 1, "cannot read"}), "a.p(1) : fatal error 100: cannot read");
    EXPECT_EQ(ksc::CompilerMsgLine({0, "", 0, 0, "Compilation aborted."}), "Compilation aborted.");
    EXPECT_EQ(ksc::CompilerMsgLine({-1, "", -1, 0, "1 Warning."}), "1 Warning.");
    const struct {
        int Number;
        TCompilerMsgColour Colour;
    } colours[] = {{-1, TCompilerMsgColour::Normal},  {0, TCompilerMsgColour::Error},
                   {99, TCompilerMsgColour::Error},   {100, TCompilerMsgColour::Fatal},
                   {199, TCompilerMsgColour::Fatal},  {200, TCompilerMsgColour::Warning},
                   {299, TCompilerMsgColour::Warning}, {300, TCompilerMsgColour::Normal}};
    for (const auto& c : colours) EXPECT_EQ(CompilerMsgColour(c.Number), c.Colour) << c.Number;
}
