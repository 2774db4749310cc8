#pragma once
// Texts addressed by number. Each library or program keeps its own table in
// a header of its own as an inline `StringTable` variable, so every
// translation unit that uses the texts links the table in:
//
//     inline const rtl::StringTable MasterTexts({{2002, "..."}, {2003, "..."}});
//
// The texts are kept as views, so they must be string literals (or other
// storage that lives as long as the program). Registration is thread-safe;
// a number that two tables register keeps the text registered first.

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
