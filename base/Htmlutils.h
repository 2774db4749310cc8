#pragma once
// HTML escaping for the HTML views and pages.

#include <string>
#include <string_view>

// "&", "<", ">" and '"' as entities; everything else copied. A zero
// character ends the text.
std::string HtmlEncodeText(const std::string& text);
// The same text appended to out.
void AppendHtmlEncoded(std::string& out, std::string_view text);

// The program's string-table text of that number; empty when there is none.
std::string LoadResourceText(int id);
