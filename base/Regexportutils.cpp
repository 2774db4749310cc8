#include "base/Regexportutils.h"

#include <algorithm>

namespace {

std::string Quoted(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string CsvPlainField(const std::string& text) {
    // A plain loop: find_first_of searches the set once for every byte, and
    // an export asks this of every text cell.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    return plain ? text : Quoted(text);
}

std::string CsvQuoteField(const std::string& text) {
    const bool plain =
        std::none_of(text.begin(), text.end(), [](char c) { return c == '"' || c == ';' || c == '\r' || c == '\n'; });
    return plain ? text : Quoted(text);
}
