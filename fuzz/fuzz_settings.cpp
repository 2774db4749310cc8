// The settings store's text file as the programs read it at start: every
// key and value it offers reads back by its type, a write either raises
// and leaves the file byte for byte as it was, or keeps every value that
// was read and leaves a file that reads again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/Text.h"

using fuzz::Require;

namespace {

std::string gFolder, gFile;

// Replaced by a rename, as the store itself does, so that the store sees a
// new file even when size and time match the last one.
void PutFile(const std::uint8_t* data, std::size_t size) {
    const std::string tmp = gFolder + "/next";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) || ::close(fd) != 0 ||
        ::rename(tmp.c_str(), gFile.c_str()) != 0)
        fuzz::Fail("cannot write the settings file");
}

std::string FileBytes() {
    std::ifstream in(gFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every value under the key as "path|name|type|data" lines, keys in the
// order the store enumerates them.
void Walk(rtl::TRegistry& reg, const std::string& path, int depth, std::vector<std::string>& out) {
    if (depth > 16 || !reg.OpenKeyReadOnly("\\" + path)) return;
    rtl::TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& name = names[i];
        const rtl::TRegDataType type = reg.GetDataType(name);
        std::string value;
        switch (type) {
        case rtl::rdString:
        case rtl::rdExpandString:
            value = reg.ReadString(name);
            break;
        case rtl::rdInteger:
            value = std::to_string(reg.ReadInteger(name));
            break;
        case rtl::rdBinary: {
            const int n = reg.GetDataSize(name);
            Require(n >= 0, "a binary value has no size");
            value.resize(static_cast<std::size_t>(n));
            Require(reg.ReadBinaryData(name, value.data(), n) == n, "a binary value reads short");
            break;
        }
        default:
            fuzz::Fail("a listed value has no type");
        }
        out.push_back(path + "|" + name + "|" + std::to_string(type) + "|" + value);
    }
    rtl::TStringList keys;
    reg.GetKeyNames(keys);
    for (int i = 0; i < keys.Count(); ++i) Walk(reg, path.empty() ? keys[i] : path + "\\" + keys[i], depth + 1, out);
}

std::vector<std::string> Snapshot() {
    rtl::TRegistry reg;
    std::vector<std::string> out;
    Walk(reg, "", 0, out);
    return out;
}

bool WriteOne() {
    try {
        rtl::TRegistry reg;
        if (!reg.OpenKey("\\Software\\FuzzProbe", true)) return false;
        reg.WriteString("Probe", "written");
        reg.CloseKey();
        return true;
    } catch (const rtl::ERegistryException&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz-settings-XXXXXX";
    if (!::mkdtemp(pattern)) fuzz::Fail("no temporary folder");
    gFolder = pattern;
    gFile = gFolder + "/settings.txt";
    ::setenv("RS_SETTINGS_USER", gFile.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PutFile(data, size);
    std::vector<std::string> before;
    try {
        before = Snapshot();
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
    }
    for (const auto& line : before) fuzz::TouchText(line);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!WriteOne()) {
        Require(FileBytes() == bytes, "a refused write changed the settings file");
        return 0;
    }
    // The write kept what was read, and the file it left reads and takes a
    // write again.
    const std::vector<std::string> after = Snapshot();
    for (const auto& line : before) {
        if (rtl::AnsiLowerCase(line.substr(0, 19)) == "software\\fuzzprobe|") continue;
        bool kept = false;
        for (const auto& now : after) kept = kept || now == line;
        Require(kept, "a write lost a value of the file");
    }
    Require(WriteOne(), "the file a write left refuses the next write");
    return 0;
}
