#pragma once
// Texts addressed by number. Each library or program keeps its own table in
// a header of its own as an inline `StringTable` variable, so every
// translation unit that uses the texts links the table in.

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

struct StringEntry {
    int Id;
    std::string_view Text;
};

class StringTable {
public:
    template <std::size_t N>
    explicit StringTable(const StringEntry (&entries)[N]) {
        Register(entries, N);
    }

private:
    static void Register(const StringEntry* entries, std::size_t count);
};

// The text of that number, empty when no table has it.
std::string LoadStr(int id);

}  // namespace rtl
