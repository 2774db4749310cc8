#pragma once
// The recently-used files of a window program's File menu: at most four
// full paths, newest first, kept as the values "MRU1".."MRU4" of the
// program's section "MRUList".

#include <cstddef>
#include <string>
#include <vector>

namespace rtl {
class TCustomIniFile;
class TRegistry;
}

class TRecentFiles {
public:
    static constexpr std::size_t Capacity = 4;
    static constexpr const char* Section = "MRUList";

    const std::vector<std::string>& Items() const noexcept { return FItems; }
    // Puts the path at the top, moving it when it was already listed.
    void Add(const std::string& path);
    // From the values "MRU1".."MRU4" of the section; empty places skipped.
    // A window with a list of its own names its section.
    void Load(const rtl::TCustomIniFile& ini, const std::string& section = Section);
    // Into the section's key opened in `key`; the values of empty places
    // are deleted.
    void Save(rtl::TRegistry& key) const;

private:
    std::vector<std::string> FItems;
};
