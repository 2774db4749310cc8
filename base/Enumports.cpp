#include "base/Enumports.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/StringList.h"

namespace fs = std::filesystem;

namespace {

struct PortKind {
    std::string_view Prefix;
    bool NeedsRealDevice;
};

constexpr PortKind Kinds[] = {{"ttyS", true}, {"ttyUSB", false}, {"ttyACM", false}};

template <class Text>
bool DigitText(Text text, bool allowColon) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [&](auto c) {
        return (c >= '0' && c <= '9') || (allowColon && c == ':');
    });
}

// The legacy driver registers every possible ttyS under a platform device,
// whether or not a UART answers there; real ports sit on pnp, pci, usb....
bool HasRealDevice(const fs::path& entry) {
    std::error_code ec;
    fs::path device = entry / "device";
    if (!fs::exists(device, ec)) return false;
    fs::path subsystem = fs::read_symlink(device / "subsystem", ec);
    if (ec) return true;
    return subsystem.filename() != "platform";
}

}  // namespace

bool IsDigitText(std::string_view Text, bool AllowColon) { return DigitText(Text, AllowColon); }

bool IsDigitText(std::u16string_view Text, bool AllowColon) { return DigitText(Text, AllowColon); }

bool EnumComPorts(rtl::TStringList* List) {
    if (!List) return false;
    const char* extra = std::getenv("RS_SERIAL_PORTS");
    return EnumSerialPorts(*List, "/sys", extra ? extra : "");
}

bool EnumSerialPorts(rtl::TStringList& List, const std::string& SysRoot,
                     const std::string& ExtraPorts) {
    struct Found {
        std::size_t Kind;
        unsigned long Number;
        std::string Name;
    };
    std::vector<Found> found;
    bool ok = true;
    std::error_code ec;
    fs::directory_iterator it(fs::path(SysRoot) / "class" / "tty", ec);
    if (ec) {
        ok = false;
    } else {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            for (std::size_t k = 0; k < std::size(Kinds); ++k) {
                std::string_view prefix = Kinds[k].Prefix;
                if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                    continue;
                std::string_view number = std::string_view(name).substr(prefix.size());
                if (!IsDigitText(number, false)) continue;
                if (Kinds[k].NeedsRealDevice && !HasRealDevice(it->path())) continue;
                found.push_back({k, std::strtoul(std::string(number).c_str(), nullptr, 10), name});
            }
        }
        if (ec) ok = false;
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.Kind != b.Kind ? a.Kind < b.Kind : a.Number < b.Number;
    });
    for (const Found& port : found) List.Add(port.Name);

    std::string_view rest = ExtraPorts;
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string path(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (!path.empty() && fs::exists(path, ec) && List.IndexOf(path) < 0) List.Add(path);
    }
    return ok;
}
