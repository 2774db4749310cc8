#pragma once
// Shared by the description lines of the function-block sections.

#include <string>

// Between single quotes, an inner quote doubled, so a unit such as
// "м'с" still reads back as one value.
inline std::string SingleQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + '\'';
}
