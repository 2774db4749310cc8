#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "opc/server/Archfiles.h"
#include "opc/server/Syncobj.h"
#include "support/TempDir.h"

using namespace opcserver;

TEST(Archfiles, CreateDirectoryChainMakesEveryMissingParent) {
    testsupport::TempDir dir;
    const std::string root = dir.Path.string();
    const std::string device = root + "/Arch/00012345";
    ASSERT_FALSE(IsFolder(root + "/Arch"));
    EXPECT_TRUE(CreateDirectoryChain(device + "/"));
    EXPECT_TRUE(IsFolder(root + "/Arch"));
    EXPECT_TRUE(IsFolder(device));
    EXPECT_TRUE(CreateDirectoryChain(device));  // exists already

    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(CreateDirectoryChain(root + "/file"));
    EXPECT_FALSE(CreateDirectoryChain(root + "/file/below"));
    EXPECT_FALSE(CreateDirectoryChain(""));
    EXPECT_TRUE(CreateDirectoryChain("/"));
    // A bare name has no parent to stand in.
    EXPECT_FALSE(CreateDirectoryChain("abcdef"));
}

TEST(Archfiles, PathTexts) {
    struct Case {
        std::string Path, Parent, Stripped;
    };
    const Case cases[] = {
        {"/srv/a", "/srv", "/srv/a"},
        {"/srv/a/", "/srv/a", "/srv/a"},
        {"/srv", "/", "/srv"},
        {"name", "", "name"},
        {"a//", "a/", "a/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ParentFolder(c.Path), c.Parent);
        EXPECT_EQ(StripTrailingBackslash(c.Path), c.Stripped);
    }
    EXPECT_EQ(DeviceFolderPath("/arch", 12345), "/arch/00012345");
    EXPECT_EQ(DeviceFolderPath("/arch", 4000000000u), "/arch/4000000000");
    EXPECT_EQ(TapeFilePath("/arch", 12345, 42), "/arch/00012345/0000002A");
    EXPECT_EQ(TapeFilePath("/arch", 1, 0xDEADBEEF), "/arch/00000001/DEADBEEF");
}

TEST(Archfiles, FileTests) {
    testsupport::TempDir dir;
    const std::string file = dir.File("tape");
    std::ofstream(file) << "12345";
    std::uint64_t size = 0;
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(GetFileSize64(file, size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(FileExists(dir.Path.string()));
    EXPECT_FALSE(GetFileSize64(dir.Path.string(), size));
    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_TRUE(CreateFolder(dir.File("new")));
    EXPECT_FALSE(CreateFolder(dir.File("new")));
}

TEST(Archfiles, VersionTexts) {
    struct Case {
        const char* Text;
        std::uint32_t Word;
    };
    const Case cases[] = {
        {"v1.9.0", 0x01090000}, {"1.9.0", 0}, {"v2.1", 0}, {"v2.1.90", 0x02015A00},
        {"v2.1.90.7", 0x02015A00}, {"", 0},
        // Not masked: the minor 256 spills into the major byte.
        {"v1.256.0", 0x02000000}, {"v0.0.300", 0x00012C00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseVersionText(c.Text), c.Word);
    }
}

TEST(Syncobj, GuardLocksReentrantlyAndUnlocksOnce) {
    syncobj::CCriticalSection lock;
    ASSERT_TRUE(lock.Init());
    EXPECT_THROW(syncobj::SingleLock(nullptr), syncobj::bad_arg);
    {
        syncobj::SingleLock outer(&lock);
        EXPECT_TRUE(outer.IsLocked());
        syncobj::SingleLock inner(&lock);  // the same thread again
        EXPECT_TRUE(inner.IsLocked());
        inner.Unlock();
        EXPECT_FALSE(inner.IsLocked());
        inner.Unlock();  // a second unlock leaves the outer hold alone
        std::atomic<bool> taken{false};
        std::thread other([&] {
            lock.Lock(0);
            taken = true;
            lock.Unlock();
        });
        // The other thread waits while this one still holds the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(taken);
        outer.Unlock();
        other.join();
        EXPECT_TRUE(taken);
    }
    EXPECT_STREQ(syncobj::bad_arg().what(), "Unknown exception");
    EXPECT_STREQ(syncobj::bad_arg("x").what(), "x");
}
