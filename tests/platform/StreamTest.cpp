#include "platform/Stream.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "support/NonFiles.h"

namespace {

using namespace rtl;
namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "stream-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream over a text that hands out at most Chunk bytes a call, as a
// pipe or a terminal does, and seeks (so the default GetSize works).
class ChunkyStream : public TStream {
public:
    ChunkyStream(std::string data, std::int32_t chunk) : data_(std::move(data)), chunk_(chunk) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        const auto n = std::min<std::int64_t>({count, chunk_, static_cast<std::int64_t>(data_.size()) - pos_});
        if (n <= 0) return 0;
        std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        const auto n = std::min(count, chunk_);
        data_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<std::int64_t>(data_.size());
        pos_ = base + offset;
        return pos_;
    }
    const std::string& Data() const { return data_; }

private:
    std::string data_;
    std::int64_t pos_ = 0;
    std::int32_t chunk_;
};

// A stream that accepts nothing: a full disk.
class FullStream : public TStream {
public:
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
};

TEST(StreamBuffer, ExactTransfersGatherPartialCallsAndRaiseOnShortfall) {
    ChunkyStream s("0123456789", 3);
    char buf[16] = {};
    s.ReadBuffer(buf, 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(s.Size(), 10);  // the default size seeks to the end and back
    EXPECT_EQ(s.Position(), 10);

    s.SetPosition(8);
    try {
        s.ReadBuffer(buf, 3);
        FAIL() << "short read did not raise";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }

    s.WriteBuffer("abcdefg", 7);  // three calls of at most three bytes
    EXPECT_EQ(s.Data(), "0123456789abcdefg");

    FullStream full;
    EXPECT_THROW(full.WriteBuffer("x", 1), EWriteError);
    EXPECT_NO_THROW(full.WriteBuffer("x", 0));
    EXPECT_NO_THROW(full.ReadBuffer(buf, 0));
    EXPECT_THROW(full.ReadBuffer(buf, -1), EReadError);
}

TEST(StreamBuffer, PipeReadsWholeCountAcrossWritesThenRaisesAtEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    THandleStream reader(fds[0]);
    THandleStream writer(fds[1]);
    writer.WriteBuffer("abc", 3);
    writer.WriteBuffer("def", 3);
    char buf[6];
    reader.ReadBuffer(buf, 6);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    ::close(fds[1]);
    EXPECT_THROW(reader.ReadBuffer(buf, 1), EReadError);
    ::close(fds[0]);
}

TEST(MemoryStream, GrowsByWholeBlocksAndKeepsEveryByte) {
    TMemoryStream s;
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        const char c = static_cast<char>(i * 7);
        ASSERT_EQ(s.Write(&c, 1), 1);
        expected += c;
        ASSERT_GE(s.Capacity(), s.Size());
        ASSERT_EQ(s.Capacity() % 0x2000, 0);
    }
    EXPECT_EQ(s.Size(), 100000);
    EXPECT_EQ(s.Position(), 100000);
    EXPECT_EQ(std::memcmp(s.Memory(), expected.data(), expected.size()), 0);

    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, WritingPastTheEndZeroesTheGap) {
    TMemoryStream s;
    s.WriteBuffer("ab", 2);
    s.SetPosition(6);
    s.WriteBuffer("z", 1);
    ASSERT_EQ(s.Size(), 7);
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 7), std::string("ab\0\0\0\0z", 7));
}

TEST(MemoryStream, SetSizeZeroesGrowthAndPullsBackThePosition) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    s.SetSize(3);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 3);
    s.SetPosition(1);
    s.SetSize(5);
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 5), std::string("abc\0\0", 5));
    EXPECT_THROW(s.SetSize(-1), EStreamError);
}

TEST(MemoryStream, SeekOriginsAndReadsOutsideTheData) {
    TMemoryStream s;
    s.WriteBuffer("0123456789", 10);
    struct Case {
        std::int64_t start, offset;
        TSeekOrigin origin;
        std::int64_t position;
    } cases[] = {
        {5, 2, soBeginning, 2}, {5, 2, soCurrent, 7}, {5, -3, soEnd, 7},
        {5, 4, soEnd, 14},      {5, -9, soCurrent, -4},
    };
    for (const auto& c : cases) {
        s.SetPosition(c.start);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(s.Position(), c.position);
    }
    char buf[4];
    s.SetPosition(-4);
    EXPECT_EQ(s.Read(buf, 4), 0);
    s.SetPosition(12);
    EXPECT_EQ(s.Read(buf, 4), 0);
    s.SetPosition(8);
    EXPECT_EQ(s.Read(buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
}

TEST(MemoryStream, FileAndStreamRoundTrip) {
    TempDir dir;
    TMemoryStream out;
    out.WriteBuffer("payload\0with zero", 17);
    out.SaveToFile(dir / "m.bin");
    EXPECT_EQ(ReadAll(dir / "m.bin"), std::string("payload\0with zero", 17));

    TMemoryStream in;
    in.WriteBuffer("old content that is longer", 26);
    in.LoadFromFile(dir / "m.bin");
    EXPECT_EQ(in.Size(), 17);
    EXPECT_EQ(in.Position(), 0);
    EXPECT_EQ(std::memcmp(in.Memory(), out.Memory(), 17), 0);
}

TEST(Stream, CopyFromWholeSourceOrCountFromItsPosition) {
    TMemoryStream source;
    source.WriteBuffer("0123456789", 10);
    TMemoryStream target;
    EXPECT_EQ(target.CopyFrom(source, 0), 10);  // 0: all of it, from its start
    EXPECT_EQ(std::string(static_cast<const char*>(target.Memory()), 10), "0123456789");

    source.SetPosition(4);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(part.Memory()), 3), "456");
    EXPECT_EQ(source.Position(), 7);
    // Too few bytes left: nothing is written.
    EXPECT_THROW(part.CopyFrom(source, 10), EReadError);
    EXPECT_EQ(part.Size(), 3);
}

// ReadBytesInto from memory and from a stream that is not: the same bytes
// replacing what the vector held, the position after them, and a shortfall
// raised; a view reads memory it does not own and refuses writes.
TEST(Stream, ReadBytesIntoAndMemoryView) {
    const std::string text = "0123456789";
    TMemoryView view(text.data(), static_cast<std::int64_t>(text.size()));
    ChunkyStream chunky(text, 3);
    for (TStream* s : {static_cast<TStream*>(&view), static_cast<TStream*>(&chunky)}) {
        s->SetPosition(2);
        std::vector<std::uint8_t> bytes = {9, 9, 9, 9, 9, 9, 9, 9, 9};
        ReadBytesInto(*s, bytes, 5);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "23456");
        EXPECT_EQ(s->Position(), 7);
        ReadBytesInto(*s, bytes, 0);
        EXPECT_TRUE(bytes.empty());
        EXPECT_THROW(ReadBytesInto(*s, bytes, 4), EReadError);
    }
    view.SetPosition(0);
    EXPECT_THROW(view.WriteBuffer("x", 1), EWriteError);
    EXPECT_EQ(view.Memory(), static_cast<const void*>(text.data()));
    view.Reset(text.data() + 8, 2);
    EXPECT_EQ(view.Position(), 0);
    EXPECT_EQ(view.Size(), 2);
}

TEST(FileStream, OpenModesAllowOnlyTheirAccess) {
    TempDir dir;
    const std::string name = dir / "f.dat";
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("hello world", 11);
        f.SetPosition(0);
        char buf[5];
        f.ReadBuffer(buf, 5);  // a created file is open for reading too
        EXPECT_EQ(std::string(buf, 5), "hello");
    }
    struct Case {
        std::uint16_t mode;
        bool canRead, canWrite;
    } cases[] = {
        {fmOpenRead | fmShareDenyNone, true, false},
        {fmOpenWrite | fmShareDenyWrite, false, true},
        {fmOpenReadWrite | fmShareExclusive, true, true},
    };
    for (const auto& c : cases) {
        TFileStream f(name, c.mode);
        EXPECT_EQ(f.Size(), 11) << c.mode;
        char buf[1];
        EXPECT_EQ(f.Read(buf, 1) == 1, c.canRead) << c.mode;
        f.SetPosition(0);
        EXPECT_EQ(f.Write("H", 1) == 1, c.canWrite) << c.mode;
    }
    EXPECT_EQ(ReadAll(name), "Hello world");

    {
        TFileStream f(name, fmCreate | fmShareDenyWrite);  // create truncates
        EXPECT_EQ(f.Size(), 0);
    }
    EXPECT_EQ(ReadAll(name), "");
}

TEST(FileStream, SetSizeTruncatesAndExtends) {
    TempDir dir;
    TFileStream f(dir / "s.dat", fmCreate);
    f.WriteBuffer("abcdef", 6);
    f.SetSize(2);
    EXPECT_EQ(f.Size(), 2);
    EXPECT_EQ(f.Position(), 2);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
    EXPECT_EQ(ReadAll(dir / "s.dat"), std::string("ab\0\0", 4));
    EXPECT_THROW(f.SetSize(-1), EOSError);
}

TEST(FileStream, OpenFailuresNameTheFullPathAndTheSystemReason) {
    TempDir dir;
    const std::string missing = dir / "missing.dat";
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Не удалось открыть файл \"" + missing + "\": файл не найден");
    }
    const std::string noFolder = dir / "no/such/folder.dat";
    try {
        TFileStream f(noFolder, fmCreate);
        FAIL() << "created a file in a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Не удалось создать файл \"" + noFolder + "\": файл не найден");
    }
    // A folder is no file, although Linux would open it for reading.
    try {
        TFileStream f(dir / "", fmOpenRead);
        FAIL() << "opened a folder as a file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("это папка, а не файл"), std::string::npos) << e.Message();
    }
    // A relative name is reported expanded.
    const std::string cwd = fs::current_path().string();
    try {
        TFileStream f("no-such-file-here.dat", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("\"" + cwd + "/no-such-file-here.dat\""), std::string::npos) << e.Message();
    }
}

TEST(FileStream, WhatIsNoFileIsRefusedInEveryModeWithoutBlocking) {
    TempDir dir;
    // A writer freed from a pipe meets it closed.
    ::signal(SIGPIPE, SIG_IGN);
    const auto others = testsupport::MakeNonFiles(dir / "", ".dat");
    ASSERT_GE(others.size(), 4u);
    const std::pair<const char*, std::uint16_t> modes[] = {
        {"read", fmOpenRead}, {"write", fmOpenWrite}, {"read-write", fmOpenReadWrite}, {"create", fmCreate}};
    for (const auto& other : others) {
        for (const auto& [mode, bits] : modes) {
            SCOPED_TRACE(std::string(other.What) + ", " + mode);
            testsupport::TFifoWatchdog watchdog(other.Path);
            std::string message;
            try {
                TFileStream f(other.Path, bits);
                ADD_FAILURE() << "opened";
            } catch (const EStreamError& e) {
                message = e.Message();
            }
            EXPECT_FALSE(watchdog.Stop()) << "the open blocked";
            EXPECT_NE(message.find("\"" + other.Path + "\": " + other.Reason), std::string::npos) << message;
        }
    }
    // The device was never opened for a create: it is still a link to it.
    EXPECT_TRUE(fs::is_symlink(dir / "device.dat"));
    // A link to a regular file is that file.
    {
        TFileStream f(dir / "real.dat", fmCreate);
        f.WriteBuffer("abc", 3);
    }
    fs::create_symlink(dir / "real.dat", dir / "link.dat");
    EXPECT_EQ(ReadFileBytes(dir / "link.dat"), "abc");
}

TEST(FileStream, ReadFileBytesReadsToTheEndAndRefusesWhatIsNoFile) {
    TempDir dir;
    EXPECT_EQ(ReadFileBytes("/proc/self/stat").substr(0, 1).size(), 1u) << "a file whose size says 0";
    {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(ReadFileBytes("/proc/self/cmdline"), plain) << "a file whose size says 0, whole";
    }
    // Larger than a read's step, and kept to its size: every byte, no more.
    std::string large(200'001, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
    {
        TFileStream f(dir / "large.dat", fmCreate);
        f.WriteBuffer(large.data(), static_cast<std::int64_t>(large.size()));
    }
    EXPECT_EQ(ReadFileBytes(dir / "large.dat"), large);
    {
        TFileStream f(dir / "empty.dat", fmCreate);
    }
    EXPECT_EQ(ReadFileBytes(dir / "empty.dat"), "");
    testsupport::MakeFifo(dir / "pipe");
    testsupport::TFifoWatchdog watchdog(dir / "pipe");
    EXPECT_THROW(ReadFileBytes(dir / "pipe"), EFOpenError);
    EXPECT_FALSE(watchdog.Stop());
}

TEST(FileStream, AFailedWriteOrReadSaysWhyFromTheSystem) {
    // /dev/full refuses every write as a full disk does.
    const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(full, 0);
    THandleStream disk(full);
    try {
        disk.WriteBuffer("abc", 3);
        ADD_FAILURE() << "wrote onto a full disk";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Ошибка записи: на диске нет места");
    }
    ::close(full);
    // A descriptor open for writing only cannot be read.
    TempDir dir;
    const int writeOnly = ::open((dir / "w.dat").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writeOnly, 0);
    ASSERT_EQ(::write(writeOnly, "abc", 3), 3);
    ::lseek(writeOnly, 0, SEEK_SET);
    THandleStream writer(writeOnly);
    char buffer[3];
    try {
        writer.ReadBuffer(buffer, 3);
        ADD_FAILURE() << "read from a descriptor open for writing";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Ошибка чтения: " + SysErrorMessage(EBADF));
    }
    ::close(writeOnly);
}

TEST(FileStream, NotAFileReasonNamesEachKindAndTheSystemsFailure) {
    TempDir dir;
    for (const auto& other : testsupport::MakeNonFiles(dir / "", ".cfg")) {
        int error = -1;
        EXPECT_EQ(NotAFileReason(other.Path, &error).rfind(other.Reason, 0), 0u) << other.What;
        EXPECT_EQ(error, std::string(other.What) == "loop of links" ? ELOOP : 0) << other.What;
    }
    int error = 0;
    EXPECT_EQ(NotAFileReason(dir / "missing.cfg", &error), "файл не найден");
    EXPECT_EQ(error, ENOENT);
    {
        TFileStream f(dir / "real.cfg", fmCreate);
    }
    EXPECT_EQ(NotAFileReason(dir / "real.cfg", &error), "");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(FileErrorReason(EXDEV), SysErrorMessage(EXDEV)) << "a code without words of ours";
}

}  // namespace
