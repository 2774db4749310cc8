#include "base/Recentfiles.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

void TRecentFiles::Add(const std::string& path) {
    if (path.empty()) return;
    std::erase(FItems, path);
    FItems.insert(FItems.begin(), path);
    if (FItems.size() > Capacity) FItems.resize(Capacity);
}

void TRecentFiles::Load(const rtl::TCustomIniFile& ini, const std::string& section) {
    FItems.clear();
    for (std::size_t place = 1; place <= Capacity; ++place) {
        std::string path = ini.ReadString(section, rtl::Format("MRU%u", static_cast<unsigned>(place)), "");
        if (!path.empty() && std::find(FItems.begin(), FItems.end(), path) == FItems.end()) FItems.push_back(path);
    }
}

void TRecentFiles::Save(rtl::TRegistry& key) const {
    for (std::size_t place = 1; place <= Capacity; ++place) {
        std::string name = rtl::Format("MRU%u", static_cast<unsigned>(place));
        if (place <= FItems.size())
            key.WriteString(name, FItems[place - 1]);
        else
            key.DeleteValue(name);
    }
}
