// A program compiled as the configurator compiles it goes into a
// configuration's program slot and comes back unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "model/Registratorinfo.h"
#include "model/Regsection_programs.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Firmware = RegVersion(2, 1, 160);

struct Compiled {
    int Result = -1;
    Bytes Image;
    bool Fatal106 = false;
};

// The configurator's arguments: 32-bit cells, run-time checks, level 2,
// its image limit and two include folders.
Compiled CompileAsConfigurator(const std::string& source, const std::string& limit = "-X65536") {
    ksc::MemoryHost host;
    host.PutFile("prog.p", source);
    Compiled c;
    c.Result = scripttest::Compile(host, {"-C32", "-d1", "-O2", limit, "-iinclude/", "-ilib/", "prog"});
    c.Image = host.Image();
    for (const ksc::TCompilerMsg& m : host.Messages()) c.Fatal106 = c.Fatal106 || m.Number == 106;
    return c;
}

TEST(ConfigurationImage, StoredInTheProgramSlotAndReadBackByteForByte) {
    const Compiled c = CompileAsConfigurator(
        "new counter;\nforward public tick();\npublic tick()\n{\n    counter++;\n}\n"
        "main()\n{\n    for (new i = 0; i < 10; i++)\n        tick();\n}\n");
    ASSERT_EQ(c.Result, 0);
    rtl::TMemoryStream file;
    file.WriteBuffer(c.Image.data(), static_cast<std::int64_t>(c.Image.size()));
    TRegKSXConfig slot;
    ASSERT_NO_THROW(slot.LoadFromStream(Firmware, file));
    EXPECT_EQ(slot.Program, c.Image);

    rtl::TMemoryStream block;
    slot.Save(Firmware, block);
    block.SetPosition(0);
    TRegKSXConfig back;
    back.Load(Firmware, block);
    EXPECT_EQ(back.Program, c.Image);
    EXPECT_EQ(back, slot);
}

TEST(ConfigurationImage, OverTheLimitIsFatalWithNoImage) {
    // 4096 cells of stack alone are 16 KB: over a 1 KB limit.
    const Compiled c = CompileAsConfigurator("main()\n{\n}\n", "-X1024");
    EXPECT_EQ(c.Result, 1);
    EXPECT_TRUE(c.Fatal106);
    EXPECT_TRUE(c.Image.empty());
}

}  // namespace
