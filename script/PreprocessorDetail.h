#pragma once
// Helpers the preprocessor's units share: reading a directive line's
// argument through the lexer.

#include <cstdint>
#include <string>
#include <string_view>

namespace ksc {

// Skips blanks at the lexer's position.
void skip_blanks();
// Passes a quoted literal at line[i] (control-character pairs inside it).
void pass_literal(std::string_view line, std::size_t& i);
// The rest of the directive line from the lexer's position, trimmed.
std::string rest_of_line();
// Error 38 unless only blanks remain on the directive line.
void expect_line_end();
// A constant expression from the lexer's position (macros substituted
// first); false when there was none.
bool directive_expression(std::int64_t& value);
void execute_pragma();
void define_macro(std::string& line);
// Whether the scanning pass writes the listing of "-l".
bool listing_active();
// Copies a line to the listing, marking a change of file or a jump.
void list_line(const std::string& line);

}  // namespace ksc
