#pragma once
// Field formatters of the text exports.
//
// A field that holds the separator, a line break or a double quote would
// break its row; such a field is enclosed in double quotes with its inner
// quotes doubled, the form spreadsheet importers read back.

#include <string>
#include <string_view>

// For tab-separated exports: the text unchanged unless it holds a tab, CR
// or LF.
std::string CsvPlainField(const std::string& text);

// For ";"-separated exports: quoted when the text holds a double quote,
// ";", CR or LF.
std::string CsvQuoteField(const std::string& text);

// The same fields appended to out.
void AppendCsvPlainField(std::string& out, std::string_view text);
void AppendCsvQuoteField(std::string& out, std::string_view text);
