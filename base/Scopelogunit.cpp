#include "base/Scopelogunit.h"

#include <exception>

bool RegDeleteKeyRecursive(rtl::HKEY root, const std::string& path) {
    std::string key = path;
    while (!key.empty() && key.front() == '\\') key.erase(key.begin());
    while (!key.empty() && key.back() == '\\') key.pop_back();
    if (key.empty()) return false;
    key.insert(key.begin(), '\\');
    try {
        rtl::TRegistry reg;
        reg.SetRootKey(root);
        if (!reg.KeyExists(key)) return true;
        reg.DeleteKey(key);
        return !reg.KeyExists(key);
    } catch (const std::exception&) {
        return false;
    }
}
