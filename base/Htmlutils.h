#pragma once
// HTML escaping for the HTML views and pages.

#include <string>

// "&", "<", ">" and '"' as entities; everything else copied. A zero
// character ends the text.
std::string HtmlEncodeText(const std::string& text);

// The program's string-table text of that number; empty when there is none.
std::string LoadResourceText(int id);
