/*
 * Runs tables of inputs and expected results through helpers that need no window: command line
 * parsing, device address clamping and path expansion, plus a start of the compression library.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "configurator/core/Mainformstartup.h"

using namespace Configurator;

TEST(ConfiguratorCommandLine, SwitchesAndTheFileArgument) {
    // Only the last argument can name the file, while the training switch counts before or after
    // it and in upper or lower case. An empty last argument gives no file even when a name
    // precedes it.
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool training;
    } cases[] = {
        {{}, "", false},
        {{"-tt"}, "", true},
        {{"-TT"}, "", true},
        {{"-tT", "/data/a.cfg"}, "/data/a.cfg", true},
        {{"/data/a.cfg", "-tt"}, "", true},  // a switch last names no file
        {{"-x"}, "", false},
        // A leading "/" is a path on this system, not a switch.
        {{"/x"}, "/x", false},
        {{"/tt"}, "/tt", false},
        {{"-ttx"}, "", false},
        {{"a.cfg", ""}, "", false},
        {{"first.cfg", "second.cfg"}, "second.cfg", false},
    };
    for (const auto& c : cases) {
        const auto r = ParseConfiguratorCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.File, c.file) << what;
        EXPECT_EQ(r.Training, c.training) << what;
    }
}

TEST(ConfiguratorSettings, DeviceAddressIsForcedIntoTheUnitRange) {
    // Each pair is input and expected result. The type is unsigned, so 0xFFFFFFFF has to land on
    // 247; taken as a signed -1 it would end at 1.
    const std::uint32_t cases[][2] = {{0, 1},     {1, 1},     {2, 2},         {246, 246},
                                      {247, 247}, {248, 247}, {300, 247}, {0xFFFFFFFFu, 247}};
    for (const auto& c : cases) EXPECT_EQ(ClampDeviceAddress(c[0]), c[1]) << c[0];
}

TEST(ConfiguratorPaths, ExpandPathNameGivesAnAbsoluteNormalisedPath) {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    // In the root directory getcwd gives "/", and joining that with "/a.cfg" would double the
    // slash.
    const std::string prefix = here == "/" ? "" : here;
    struct Case {
        std::string name, full;
    } cases[] = {
        {"", ""},
        {"a.cfg", prefix + "/a.cfg"},
        {"./x/../b.cfg", prefix + "/b.cfg"},
        {"/data//plant/./c.cfg", "/data/plant/c.cfg"},
        {"/data/plant/../d.CFG", "/data/d.CFG"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandPathName(c.name), c.full) << c.name;
    // Beyond the system's path limit there is no name.
    EXPECT_EQ(ExpandPathName("/" + std::string(PATH_MAX, 'n')), "");
    // PATH_MAX counts the closing null, so the longest name has PATH_MAX - 1 characters: the slash
    // and PATH_MAX - 2 letters.
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'n');
    EXPECT_EQ(ExpandPathName(longest), longest);
}

TEST(ConfiguratorStartup, CompressionLibraryStarts) { EXPECT_TRUE(InitCompression()); }
