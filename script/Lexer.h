#pragma once
// The script lexer: cuts the program lines the preprocessor delivers into
// tokens, converts literals (strings go straight into the literal queue)
// and measures each new line's indentation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ksc {

enum token_code : int {
    TOKEN_FIRST = 256,
    TOKEN_INCREMENT = 276,
    TOKEN_DECREMENT,
    TOKEN_ELLIPSIS,
    TOKEN_RANGE,
    TOKEN_LAST_OPERATOR = 280,
    TOKEN_ASSERT = 281,
    TOKEN_BREAK,
    TOKEN_CASE,
    TOKEN_CONST,
    TOKEN_CONTINUE,
    TOKEN_DEFAULT,
    TOKEN_DEFINED,
    TOKEN_DO,
    TOKEN_ELSE,
    TOKEN_EXIT,
    TOKEN_FOR,
    TOKEN_FORWARD,
    TOKEN_GOTO,
    TOKEN_IF,
    TOKEN_NATIVE,
    TOKEN_NEW,
    TOKEN_OPERATOR,
    TOKEN_PUBLIC,
    TOKEN_RETURN,
    TOKEN_SIZEOF,
    TOKEN_SLEEP,
    TOKEN_STATE,
    TOKEN_STATIC,
    TOKEN_STOCK,
    TOKEN_SWITCH,
    TOKEN_TAGOF,
    TOKEN_WHILE,
    TOKEN_DIRECTIVE_ASSERT = 308,
    TOKEN_DIRECTIVE_DEFINE,
    TOKEN_DIRECTIVE_ELSE,
    TOKEN_DIRECTIVE_ELSEIF,
    TOKEN_DIRECTIVE_ENDIF,
    TOKEN_DIRECTIVE_ENDINPUT,
    TOKEN_DIRECTIVE_ERROR,
    TOKEN_DIRECTIVE_FILE,
    TOKEN_DIRECTIVE_IF,
    TOKEN_DIRECTIVE_IFDEF,
    TOKEN_DIRECTIVE_IFNDEF,
    TOKEN_DIRECTIVE_INCLUDE,
    TOKEN_DIRECTIVE_LINE,
    TOKEN_DIRECTIVE_PRAGMA,
    TOKEN_DIRECTIVE_TRYINCLUDE,
    TOKEN_DIRECTIVE_UNDEF,
    TOKEN_DIRECTIVE_WARNING,
    TOKEN_END_STATEMENT = 325,
    TOKEN_LIST_SEPARATOR,
    TOKEN_FORCED_END,
    TOKEN_INTEGER,
    TOKEN_RATIONAL,
    TOKEN_IDENTIFIER,
    TOKEN_LABEL,
    TOKEN_FIELD_REF,
    TOKEN_UNPACKED_STRING,
    TOKEN_PACKED_STRING,
    TOKEN_LAST = TOKEN_PACKED_STRING,
    // Statement kinds beyond the tokens.
    STATEMENT_EXPRESSION = 335,
    STATEMENT_ENDS_FLOW = 336,
};
static_assert(TOKEN_WHILE == 307 && TOKEN_DIRECTIVE_ASSERT == 308);

inline constexpr std::size_t LineLimit = 1023;    // characters of one line buffer
inline constexpr std::size_t StringLimit = 1023;  // characters of one string literal

struct Token {
    int Code = 0;
    std::int64_t Value = 0;
    std::string Text;
};

// Where a line's first non-blank character stands.
struct Indentation {
    int Column = 0;
    std::uint32_t Tabs = 0;  // which of the first 32 characters are tabs
    int Length = 0;          // blank characters before the text
};

struct LexerState {
    std::string Line;  // the current program line, without its line end
    std::size_t Pos = 0;
    bool PushedBack = false;
    Token Current;
    bool NewLine = false;      // the current token began a new line
    bool LineFresh = false;    // a line was loaded and not yet measured
    bool TagLabelsAllowed = true;
    bool Recording = false;
    std::vector<std::string> Recorded;
    Indentation Indent;
    bool SpacesSeen = false;   // a line was indented with something other than tabs
    bool InDirective = false;  // scanning a directive line: no reading ahead
    // The tag of rational literals (#pragma rational); 0 decimals: floating point.
    bool RationalSet = false;
    std::uint32_t RationalTag = 0;
    int RationalDecimals = 0;
};

// The text a message names a token by.
std::string token_text(int code);

int read_token();
// 1 when the next token is code; else it is pushed back and 0. With
// optional semicolons a statement end or separator is 2 (accepted, not
// consumed) before a token on a new line or at the end of the input.
int accept_token(int code);
// As accept_token; error 1 when the token is missing.
int require_token(int code);
void unread_token();
const Token& current_token();

// Scans one token at the lexer's position in its line, without reading
// further lines; the preprocessor reads directive words with it.
int scan_token();

inline constexpr int CharRaw = 1;
inline constexpr int CharUtf8 = 2;
// Converts the character at text[pos] (an escape unless raw) and advances.
long parse_character(std::string_view text, std::size_t& pos, int flags);

void queue_literal(std::int64_t cell);
void insert_literal(std::size_t index, std::int64_t cell);
void remove_literal(std::size_t index);

// Measures the indentation of line.
Indentation measure_indentation(std::string_view line, int tabSize);
int indentation_column(const Indentation& indent, int tabSize);
// For an indentation mismatch between two statements: tries to find the
// tab size that explains it; true (and the size taken) when one was found.
bool guess_tab_size(const Indentation& previous, const Indentation& current);

void reset_lexer();

// Blanks and control characters (not the terminator).
bool is_blank(char c);
// The character at i, or 0 past the end.
inline char char_at(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }
bool is_name_start(char c);
bool is_name_char(char c);

}  // namespace ksc
