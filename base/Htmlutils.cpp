#include "base/Htmlutils.h"

#include "platform/StringTable.h"

std::string HtmlEncodeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendHtmlEncoded(out, text);
    return out;
}

void AppendHtmlEncoded(std::string& out, std::string_view text) {
    // Runs without a character to replace go in whole.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '\0': out.append(text, from, i - from); return;
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: continue;
        }
        out.append(text, from, i - from);
        out += entity;
        from = i + 1;
    }
    out.append(text, from, std::string_view::npos);
}

std::string LoadResourceText(int id) { return rtl::LoadStr(id); }
