#include "base/Regexportutils.h"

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
    return text.find_first_of("\t\r\n") == std::string::npos ? text : Quoted(text);
}

std::string CsvQuoteField(const std::string& text) {
    return text.find_first_of("\";\r\n") == std::string::npos ? text : Quoted(text);
}
