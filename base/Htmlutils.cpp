#include "base/Htmlutils.h"

#include "platform/StringTable.h"

std::string HtmlEncodeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
            case '\0':
                return out;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string LoadResourceText(int id) { return rtl::LoadStr(id); }
