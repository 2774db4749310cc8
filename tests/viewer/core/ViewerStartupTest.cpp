#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archivemodel/ArchiveFixtures.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "viewer/core/Filetypes.h"
#include "viewer/core/Viewerstartup.h"

namespace {

using Viewer::ParseViewerCommandLine;
using Args = std::vector<std::string>;

TEST(ViewerCommandLine, RegisterSwitchMatchesFromTheSecondCharacter) {
    const struct {
        Args args;
        bool reg;
    } cases[] = {
        {{"/reg"}, true},       {{"-REG"}, true},         {{"xreg"}, true},
        {{"a.vtq", "-Reg"}, true}, {{"/registry"}, false}, {{"reg"}, false},
        {{"--reg"}, false},     {{}, false},              {{""}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(ParseViewerCommandLine(c.args).Register, c.reg) << shown;
    }
}

TEST(ViewerCommandLine, TimeoutSwitchValueAndItsChecks) {
    const struct {
        Args args;
        bool present;
        std::string value;
        std::optional<std::int32_t> timeout;
    } cases[] = {
        {{"-to:600"}, true, "600", std::nullopt},
        {{"-to:0"}, true, "0", std::nullopt},
        {{"-to:abc"}, true, "abc", std::nullopt},
        {{"-to"}, true, "", std::nullopt},
        {{"-to", "30"}, true, "", std::nullopt},
        {{"-to:599"}, true, "599", 599},
        {{"-TO1"}, true, "1", 1},
        {{"-to30"}, true, "30", 30},
        {{"-to:30", "-to:5"}, true, "30", 30},
        {{"-to:-3"}, true, "-3", std::nullopt},
        {{"-to:12x"}, true, "12x", std::nullopt},
        {{"/TO1"}, false, "", std::nullopt},
        {{"to:30"}, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = ParseViewerCommandLine(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(r.HasTimeout, c.present);
        EXPECT_EQ(r.TimeoutValue, c.value);
        if (c.present) {
            EXPECT_EQ(Viewer::ParseReplyTimeout(r.TimeoutValue), c.timeout);
        }
    }
    EXPECT_EQ(Viewer::InvalidTimeoutMessage("abc"), "Некорректное значение параметра командной строки \"to\":\n\"abc\"");
    EXPECT_EQ(Viewer::InvalidTimeoutMessage(""), "Некорректное значение параметра командной строки \"to\":\n\"\"");
}

TEST(ViewerCommandLine, OnlyTheLastArgumentNamesTheFile) {
    const struct {
        Args args;
        std::string file;
    } cases[] = {
        {{"file.vtq", "-to:30"}, ""},
        {{"-to:30", "file.vtq"}, "file.vtq"},
        {{"-to:30", "/data/plant.vtq"}, "/data/plant.vtq"},
        {{"/TO1"}, "/TO1"},
        {{"a.vtq", "b.vtq"}, "b.vtq"},
        {{"a.vtq", ""}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseViewerCommandLine(c.args).File, c.file) << c.args.size();
}

TEST(ViewerSettingsCodecs, ReportPeriods) {
    using Viewer::DecodeTTLReportPeriods;
    const auto bit = [](int p) { return static_cast<Viewer::TTTLReportPeriods>(1u << p); };
    EXPECT_EQ(DecodeTTLReportPeriods("1=0,2=1,3=x"), bit(2));
    EXPECT_EQ(DecodeTTLReportPeriods(""), 0);
    EXPECT_EQ(DecodeTTLReportPeriods("1=1,2=1,3=1"), Viewer::AllTTLReportPeriods);
    EXPECT_EQ(DecodeTTLReportPeriods(" 3 = 7 ,4=1,0=1,1"), bit(3));
    EXPECT_EQ(DecodeTTLReportPeriods("2=-1"), bit(2));
    EXPECT_EQ(Viewer::EncodeTTLReportPeriods(Viewer::AllTTLReportPeriods), "1=1,2=1,3=1");
    EXPECT_EQ(Viewer::EncodeTTLReportPeriods(bit(1) | bit(3)), "1=1,2=0,3=1");
    for (unsigned set = 0; set < 16; set += 2) {
        auto s = static_cast<Viewer::TTTLReportPeriods>(set);
        EXPECT_EQ(DecodeTTLReportPeriods(Viewer::EncodeTTLReportPeriods(s)), s);
    }
}

TEST(ViewerSettingsCodecs, EncodingIndexIsClamped) {
    const int cases[][2] = {{7, 2}, {-5, -1}, {-1, -1}, {0, 0}, {2, 2}, {3, 2}};
    for (const auto& c : cases) EXPECT_EQ(Viewer::ClampEncodingIndex(c[0], 3), c[1]) << c[0];
}

TEST(ViewerRecentFiles, FourPlacesNewestFirst) {
    Viewer::TRecentFiles mru;
    for (const char* f : {"/a.vtq", "/b.vtq", "/c.vtq", "/d.vtq", "/e.vtq"}) mru.Add(f);
    EXPECT_EQ(mru.Items(), (Args{"/e.vtq", "/d.vtq", "/c.vtq", "/b.vtq"}));
    mru.Add("/c.vtq");
    EXPECT_EQ(mru.Items(), (Args{"/c.vtq", "/e.vtq", "/d.vtq", "/b.vtq"}));
    mru.Add("");
    EXPECT_EQ(mru.Items().size(), 4u);
}

TEST(ViewerRecentFiles, SavedEmptyPlacesAreDeleted) {
    testsupport::TempSettings settings;
    const std::string section = std::string("\\") + Viewer::ViewerKey + "\\" + Viewer::TRecentFiles::Section;
    {
        rtl::TRegistry key;
        ASSERT_TRUE(key.OpenKey(section, true));
        for (const char* n : {"MRU1", "MRU2", "MRU3", "MRU4"}) key.WriteString(n, std::string("/old/") + n);
    }
    Viewer::TRecentFiles mru;
    {
        rtl::TRegistryIniFile ini(Viewer::ViewerKey, rtl::KEY_READ);
        mru.Load(ini);
    }
    EXPECT_EQ(mru.Items(), (Args{"/old/MRU1", "/old/MRU2", "/old/MRU3", "/old/MRU4"}));

    Viewer::TRecentFiles two;
    two.Add("/x.vtq");
    two.Add("/y.vtq");
    {
        rtl::TRegistry key;
        ASSERT_TRUE(key.OpenKey(section, true));
        two.Save(key);
    }
    rtl::TRegistry key;
    ASSERT_TRUE(key.OpenKey(section, false));
    EXPECT_EQ(key.ReadString("MRU1"), "/y.vtq");
    EXPECT_EQ(key.ReadString("MRU2"), "/x.vtq");
    EXPECT_FALSE(key.ValueExists("MRU3"));
    EXPECT_FALSE(key.ValueExists("MRU4"));
}

TEST(ViewerWindowFigures, ScaleBoxAndStatusPanel) {
    auto texts = Viewer::ScaleBoxTexts();
    ASSERT_EQ(texts.size(), 9u);
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_NE(texts[i], texts[i - 1]);
    EXPECT_EQ(Viewer::StatusHintPanelWidth(300), 140);
}

using archivemodeltest::ReadBytes;

TEST(ViewerFileTypes, ExecLineEscapesWhatTheEntryFormatNeeds) {
    const struct {
        std::string exe, exec;
    } cases[] = {
        {"/opt/tallo/tallo", "\"/opt/tallo/tallo\" %f"},
        {"/opt/my tallo/tallo", "\"/opt/my tallo/tallo\" %f"},
        {"/a\"b/t", "\"/a\\\\\"b/t\" %f"},
        {"/a$b`c/t", "\"/a\\\\$b\\\\`c/t\" %f"},
        {"/a\\b/t", "\"/a\\\\\\\\b/t\" %f"},
        {"/100%/t", "\"/100%%/t\" %f"},
    };
    for (const auto& c : cases) EXPECT_EQ(Viewer::DesktopExecLine(c.exe), c.exec) << c.exe;
}

TEST(ViewerFileTypes, BothEntriesWrittenAndReplaced) {
    testsupport::TempDir home;
    std::vector<std::string> failures;
    ASSERT_TRUE(Viewer::WriteFileTypeEntries(home.Path.string(), "/opt/t/tallo", failures));
    EXPECT_TRUE(failures.empty());
    std::string desktop = ReadBytes(home.File("applications/tallo.desktop"));
    EXPECT_NE(desktop.find("Exec=\"/opt/t/tallo\" %f\n"), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=application/x-vtq;\n"), std::string::npos);
    EXPECT_NE(ReadBytes(home.File("mime/packages/tallo-vtq.xml")).find("<glob pattern=\"*.vtq\"/>"), std::string::npos);

    ASSERT_TRUE(Viewer::WriteFileTypeEntries(home.Path.string(), "/usr/bin/tallo", failures));
    EXPECT_NE(ReadBytes(home.File("applications/tallo.desktop")).find("Exec=\"/usr/bin/tallo\" %f\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.File("applications/tallo.desktop.new")));
}

TEST(ViewerFileTypes, EachFailureIsNamed) {
    testsupport::TempDir home;
    // A file where a folder must be: neither entry can be written.
    std::ofstream(home.File("applications")) << "x";
    std::ofstream(home.File("mime")) << "x";
    std::vector<std::string> failures;
    EXPECT_FALSE(Viewer::WriteFileTypeEntries(home.Path.string(), "/opt/t/tallo", failures));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("tallo-vtq.xml"), std::string::npos);
    EXPECT_NE(failures[1].find("tallo.desktop"), std::string::npos);
}

}  // namespace
