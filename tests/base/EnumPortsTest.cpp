#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Enumports.h"
#include "platform/StringList.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const rtl::TStringList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    return names;
}

// A small /sys: tty entries, some with a device on a bus.
class FakeSys {
public:
    FakeSys() : Root(fs::temp_directory_path() / ("enumports-" + std::to_string(::getpid()))) {
        fs::remove_all(Root);
        fs::create_directories(Root / "class" / "tty");
        for (const char* bus : {"pnp", "platform", "usb-serial"})
            fs::create_directories(Root / "bus" / bus);
    }
    ~FakeSys() { fs::remove_all(Root); }

    void Tty(const std::string& name, const char* bus = nullptr) {
        fs::path entry = Root / "class" / "tty" / name;
        fs::create_directories(entry);
        if (!bus) return;
        fs::path device = Root / "devices" / bus / name;
        fs::create_directories(device);
        fs::create_directory_symlink(Root / "bus" / bus, device / "subsystem");
        fs::create_directory_symlink(device, entry / "device");
    }

    fs::path Root;
};

TEST(EnumPortsTest, ListsRealPortsByKindAndNumber) {
    FakeSys sys;
    sys.Tty("ttyS0", "pnp");
    sys.Tty("ttyS1", "platform");  // a placeholder of the legacy driver
    sys.Tty("ttyS2");              // no device at all
    sys.Tty("ttyS10", "pnp");
    sys.Tty("ttyS3", "pnp");
    sys.Tty("ttyUSB10", "usb-serial");
    sys.Tty("ttyUSB2", "usb-serial");
    sys.Tty("ttyACM0", "usb-serial");
    for (const char* other : {"tty0", "console", "ptmx", "ttyUSB", "ttyS1x"}) sys.Tty(other);

    rtl::TStringList list;
    list.Add("kept");
    EXPECT_TRUE(EnumSerialPorts(list, sys.Root.string()));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"kept", "ttyS0", "ttyS3", "ttyS10", "ttyUSB2",
                                                     "ttyUSB10", "ttyACM0"}));
}

TEST(EnumPortsTest, MissingTtyClassGivesFalseAndLeavesTheList) {
    rtl::TStringList list;
    list.Add("kept");
    EXPECT_FALSE(EnumSerialPorts(list, "/nonexistent-sys-root"));
    EXPECT_EQ(Names(list), std::vector<std::string>{"kept"});
    EXPECT_FALSE(EnumComPorts(nullptr));
}

TEST(EnumPortsTest, NamedPortsAreAddedWhenTheyExist) {
    FakeSys sys;
    sys.Tty("ttyUSB0", "usb-serial");
    fs::path pty = sys.Root / "pty7";
    std::ofstream(pty.string()).put('\n');
    std::string extra = ":" + pty.string() + ":/nonexistent/pty9:" + pty.string();

    rtl::TStringList list;
    EXPECT_TRUE(EnumSerialPorts(list, sys.Root.string(), extra));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"ttyUSB0", pty.string()}));
}

TEST(EnumPortsTest, DigitText) {
    struct Case {
        const char* Text;
        bool Colon;
        bool Expected;
    };
    for (Case c : {Case{"", false, false}, Case{"", true, false}, Case{"0123456789", false, true},
                   Case{"12:3", false, false}, Case{"12:3", true, true}, Case{":", true, true},
                   Case{"3A", true, false}, Case{" 3", false, false}, Case{"-1", false, false}}) {
        std::string text = c.Text;
        EXPECT_EQ(IsDigitText(text, c.Colon), c.Expected) << '"' << text << '"' << c.Colon;
        std::u16string wide(text.begin(), text.end());
        EXPECT_EQ(IsDigitText(wide, c.Colon), c.Expected) << '"' << text << '"' << c.Colon;
    }
    EXPECT_FALSE(IsDigitText(u"\u0663", false));  // digits of other scripts are not digits here
}

}  // namespace
