/*
 * Splits a line of script into coloured tokens, one for each call of Next. SetLine already reads
 * the first token; Next picks a scanning method from the range carried in or, without one, from
 * the first character, and that method moves FRun to the token's end and sets its kind. The token
 * is the text between FTokenPos and FRun. FRange carries an unfinished comment, string or
 * directive to the next token and to the next line, so SetRange has to come before SetLine. The
 * range a line leaves is final only once GetEol is true.
 */
#include "configurator/core/Synpsyn.h"

#include <array>

namespace Configurator {

namespace {

// Each word needs a bucket of its own in KeywordTable. Of two words with the same hash remainder
// the later overwrites the earlier, which would then scan as an identifier, so check the remainder
// before adding a word.
constexpr std::u16string_view SynPSynKeywordList[] = {
    u"assert", u"break",   u"case",     u"const",  u"continue", u"default", u"defined",
    u"do",     u"else",    u"entry",    u"exit",   u"for",      u"forward", u"goto",
    u"if",     u"native",  u"new",      u"operator", u"public", u"return",  u"sizeof",
    u"sleep",  u"state",   u"static",   u"stock",  u"switch",   u"tagof",   u"while"};

bool IsSynIdentStart(char16_t c) noexcept {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool IsSynIdentChar(char16_t c) noexcept { return IsSynIdentStart(c) || (c >= u'0' && c <= u'9'); }
bool IsSynDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
bool IsSynHexDigit(char16_t c) noexcept {
    return IsSynDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool IsSynLineEnd(char16_t c) noexcept { return c == u'\n' || c == u'\r'; }
// Zero is left out because At returns it past the end of the line: that is what stops the loop
// over blanks in Next.
bool IsSynBlank(char16_t c) noexcept { return c >= 1 && c <= 32 && !IsSynLineEnd(c); }
// The characters a number may take before its rules decide.
bool IsSynNumberChar(char16_t c) noexcept {
    return IsSynHexDigit(c) || c == u'+' || c == u'-' || c == u'.' || c == u'L' || c == u'l' ||
           c == u'U' || c == u'u' || c == u'X' || c == u'x';
}

using TKeywordTable = std::array<std::u16string_view, TSynPSyn::KeywordBuckets>;

const TKeywordTable& KeywordTable() {
    // Built on the first call and shared by all scanners afterwards.
    static const TKeywordTable table = [] {
        TKeywordTable t{};
        for (const auto word : SynPSynKeywordList) t[TSynPSyn::KeywordHash(word) % TSynPSyn::KeywordBuckets] = word;
        return t;
    }();
    return table;
}

struct TSymbolForm {
    std::u16string_view Text;
    TxtkTokenKind Kind;
};

// Longer forms before their prefixes, so the first match is the longest.
constexpr TSymbolForm SymbolForms[] = {
    {u"<<=", xtkShiftLeftAssign}, {u">>=", xtkShiftRightAssign}, {u"...", xtkEllipse},
    {u"+=", xtkAddAssign},        {u"++", xtkIncrement},          {u"&=", xtkAndAssign},
    {u"&&", xtkLogAnd},           {u"->", xtkArrow},              {u"-=", xtkSubtractAssign},
    {u"--", xtkDecrement},        {u"/=", xtkDivideAssign},       {u">=", xtkGreaterThanEqual},
    {u">>", xtkShiftRight},       {u"|=", xtkIncOrAssign},        {u"||", xtkLogOr},
    {u"<=", xtkLessThanEqual},    {u"<<", xtkShiftLeft},          {u"==", xtkLogEqual},
    {u"!=", xtkNotEqual},         {u"%=", xtkModAssign},          {u"*=", xtkMultiplyAssign},
    {u"::", xtkScopeResolution},  {u"^=", xtkXorAssign},          {u"+", xtkAdd},
    {u"&", xtkAnd},               {u"=", xtkAssign},              {u"~", xtkBitComplement},
    {u"}", xtkBraceClose},        {u"{", xtkBraceOpen},           {u":", xtkColon},
    {u",", xtkComma},             {u"/", xtkDivide},              {u">", xtkGreaterThan},
    {u"|", xtkIncOr},             {u"<", xtkLessThan},            {u"!", xtkLogComplement},
    {u"%", xtkMod},               {u".", xtkPoint},               {u"?", xtkQuestion},
    {u")", xtkRoundClose},        {u"(", xtkRoundOpen},           {u";", xtkSemiColon},
    {u"]", xtkSquareClose},       {u"[", xtkSquareOpen},          {u"*", xtkStar},
    {u"-", xtkSubtract},          {u"^", xtkXor}};

}  // namespace

TSynPSynAttribute TokenAttribute(TtkTokenKind kind) noexcept {
    using A = TSynPSynAttribute;
    // There is no default branch, so a compiler that checks enum switches can point out a kind
    // added without a colour.
    switch (kind) {
        case tkComment: return A::Comment;
        case tkDirective: return A::Preprocessor;
        case tkIdentifier: return A::Identifier;
        case tkKey: return A::ReservedWord;
        case tkNumber: return A::Number;
        case tkSpace: return A::Space;
        case tkString: return A::String;
        case tkSymbol: return A::Symbol;
        case tkUnknown: return A::IllegalChar;
        case tkChar: return A::Character;
        case tkFloat: return A::Float;
        case tkHex: return A::Hexadecimal;
        case tkOctal: return A::Octal;
        case tkNull: break;
    }
    return A::None;
}

const std::vector<std::u16string_view>& TSynPSyn::Keywords() {
    static const std::vector<std::u16string_view> words(std::begin(SynPSynKeywordList), std::end(SynPSynKeywordList));
    return words;
}

std::uint32_t TSynPSyn::KeywordHash(std::u16string_view word) noexcept {
    std::uint32_t h = 0;
    // Unsigned arithmetic wraps on long words, which is harmless: the same word still gives the
    // same hash.
    for (const char16_t c : word) h = h * 977u + static_cast<std::uint32_t>(c) * 67u;
    return h;
}

bool TSynPSyn::IsKeyword(std::u16string_view word) noexcept {
    // One comparison settles it: "do" hashes to 6553337, which leaves 20 when divided by 41, so
    // only the word in bucket 20 is compared. Unused buckets hold empty views, which an empty word
    // would match without the first test.
    return !word.empty() && KeywordTable()[KeywordHash(word) % KeywordBuckets] == word;
}

void TSynPSyn::SetLine(std::u16string_view line) noexcept {
    FLine = line;
    FRun = 0;
    FTokenPos = 0;
    FTokenKind = tkNull;
    // A scan abandoned just before a directive's comment leaves this set, and CommentProc would
    // then skip two characters of the new line.
    FCommentOpens = false;
    Next();
}

TSynPSyn::TLineScan TSynPSyn::ScanLine(std::u16string_view line, TRangeState startRange) {
    TSynPSyn scanner;
    scanner.SetRange(startRange);
    TLineScan scan;
    // SetLine has already read a token, so the loop stores first and advances after.
    for (scanner.SetLine(line); !scanner.GetEol(); scanner.Next())
        scan.Tokens.push_back({scanner.GetTokenPos(), scanner.GetToken().size(), scanner.GetTokenKind(),
                               scanner.GetExtTokenKind()});
    // Read after the last Next, since that call can still change it: an empty line ends a
    // continued string there.
    scan.EndRange = scanner.GetRange();
    return scan;
}

bool TSynPSyn::FirstOnLine() const noexcept {
    for (std::size_t i = 0; i < FTokenPos; ++i)
        if (!IsSynBlank(FLine[i])) return false;
    return true;
}

void TSynPSyn::Next() {
    FTokenPos = FRun;
    FSymbol = xtkNone;
    if (FRun >= FLine.size()) {
        FTokenKind = tkNull;
        // A continued string ends with a line that does not continue it.
        if (FRange == rsMultiLineString && FLine.empty()) FRange = rsUnknown;
        return;
    }
    // An open range outranks the first character: inside a comment a quote or "#" is just comment
    // text. The ranges without a case start a fresh token.
    switch (FRange) {
        case rsAnsiC:
        case rsDirectiveComment: return CommentProc();
        case rsMultiLineString: return StringProc(true);
        case rsMultiLineDirective: return DirectiveProc(true);
        default: break;
    }
    const char16_t c = FLine[FRun];
    if (c == u'\r') {
        // "\r\n" makes one space token, not two.
        FRun += At(FRun + 1) == u'\n' ? 2 : 1;
        FTokenKind = tkSpace;
    } else if (c == u'\n') {
        ++FRun;
        FTokenKind = tkSpace;
    } else if (IsSynBlank(c)) {
        while (IsSynBlank(At(FRun))) ++FRun;
        FTokenKind = tkSpace;
    } else if (IsSynIdentStart(c)) {
        IdentProc();
    } else if (IsSynDigit(c) || (c == u'.' && IsSynDigit(At(FRun + 1)))) {
        // ".5" comes here as well; a point with no digit after it goes to SymbolProc.
        NumberProc();
    } else if (c == u'"') {
        StringProc(false);
    } else if (c == u'\'') {
        CharProc();
    } else if (c == u'#') {
        if (FirstOnLine()) {
            DirectiveProc(false);
        } else {
            ++FRun;
            FTokenKind = tkUnknown;
        }
    } else if (c == u'/') {
        SlashProc();
    } else {
        SymbolProc();
    }
}

void TSynPSyn::IdentProc() {
    while (IsSynIdentChar(At(FRun))) ++FRun;
    FTokenKind = IsKeyword(FLine.substr(FTokenPos, FRun - FTokenPos)) ? tkKey : tkIdentifier;
}

void TSynPSyn::SymbolProc() {
    const std::u16string_view rest = FLine.substr(FRun);
    for (const auto& form : SymbolForms) {
        // The first match wins: ">>=" is taken whole, and ">>>" gives ">>" and then ">".
        if (rest.starts_with(form.Text)) {
            FRun += form.Text.size();
            FTokenKind = tkSymbol;
            FSymbol = form.Kind;
            return;
        }
    }
    // "@", "$", "\", "`" and everything beyond ASCII.
    ++FRun;
    // One UTF-16 unit makes one token, so a character stored as a surrogate pair gives two unknown
    // tokens.
    FTokenKind = tkUnknown;
}

void TSynPSyn::SlashProc() {
    const char16_t next = At(FRun + 1);
    if (next == u'/') {
        // Takes the rest of the line, then gives back any line-end characters so that they form a
        // space token of their own.
        FRun = FLine.size();
        while (FRun > FTokenPos && IsSynLineEnd(FLine[FRun - 1])) --FRun;
        FTokenKind = tkComment;
    } else if (next == u'*') {
        FRange = rsAnsiC;
        FCommentOpens = true;
        CommentProc();
    } else {
        SymbolProc();
    }
}

void TSynPSyn::CommentProc() {
    FTokenKind = tkComment;
    if (FCommentOpens) {
        FRun += 2;  // the "/*" cannot be half of its own end
        FCommentOpens = false;
    }
    while (FRun < FLine.size()) {
        const char16_t c = FLine[FRun];
        if (c == u'*' && At(FRun + 1) == u'/') {
            FRun += 2;
            const bool inDirective = FRange == rsDirectiveComment;
            FRange = inDirective && FRun < FLine.size() ? rsMultiLineDirective : rsUnknown;
            return;
        }
        if (IsSynLineEnd(c)) {
            // From here on it counts as an ordinary comment, so what follows its end on a later
            // line is scanned as code.
            if (FRange == rsDirectiveComment) FRange = rsAnsiC;
            return;
        }
        ++FRun;
    }
}

void TSynPSyn::DirectiveProc(bool continued) {
    FTokenKind = tkDirective;
    if (!continued) ++FRun;
    while (FRun < FLine.size()) {
        const char16_t c = FLine[FRun];
        const char16_t next = At(FRun + 1);
        if (c == u'/' && next == u'/') {
            // The comment is left to the next call of Next, which with the range cleared sees "//"
            // and goes to SlashProc.
            FRange = rsUnknown;
            return;
        }
        if (c == u'/' && next == u'*') {
            // This range sends the next call straight to CommentProc.
            FRange = rsDirectiveComment;
            FCommentOpens = true;
            return;
        }
        if (IsSynLineEnd(c)) break;
        // A backslash continues the directive only as the last character before the line's end;
        // elsewhere it is plain directive text.
        if (c == u'\\' && (FRun + 1 == FLine.size() || IsSynLineEnd(next))) {
            ++FRun;
            FRange = rsMultiLineDirective;
            return;
        }
        ++FRun;
    }
    FRange = rsUnknown;
}

// A number starts decimal and takes the characters of IsSynNumberChar while
// its kind allows them; what it cannot take ends it, and a letter right
// after it spoils it.
void TSynPSyn::NumberProc() {
    TtkTokenKind kind = FLine[FRun] == u'.' ? tkFloat : tkNumber;
    const bool leadingZero = FLine[FRun] == u'0';
    // The prefix counts only with a hexadecimal digit behind it: "0x1F" is hexadecimal, while a
    // bare "0x" stays decimal here and is spoilt by the 'x' case below.
    if (leadingZero && (At(FRun + 1) == u'x' || At(FRun + 1) == u'X') && IsSynHexDigit(At(FRun + 2))) {
        kind = tkHex;
        FRun += 2;
    } else if (leadingZero && At(FRun + 1) >= u'0' && At(FRun + 1) <= u'7') {
        kind = tkOctal;
    }
    // The first digit or point is taken unchecked, so FRun - 1 in the loop is always inside the
    // token.
    ++FRun;
    bool bad = false;
    int exponents = 0, fs = 0, ls = 0, us = 0;
    auto isFloat = [&] { return kind == tkFloat; };
    // In the switch, a break takes the character, while setting more to false and continuing
    // leaves it for the next token.
    for (bool more = true; more && FRun < FLine.size() && IsSynNumberChar(FLine[FRun]);) {
        const char16_t c = FLine[FRun];
        const char16_t prev = FLine[FRun - 1];
        const char16_t next = At(FRun + 1);
        // Has to come before the switch, which would read e as an exponent and f as a suffix:
        // "0x1e+2" gives "0x1e", "+" and "2".
        if (kind == tkHex && IsSynHexDigit(c)) {
            ++FRun;
            continue;
        }
        switch (c) {
            case u'0': case u'1': case u'2': case u'3': case u'4':
            case u'5': case u'6': case u'7': case u'8': case u'9':
                // The 8 spoils "08", but in "0.8" the point has already made the number a float.
                if ((c == u'8' || c == u'9') && leadingZero && !isFloat()) bad = true;
                break;
            case u'.':
                // Leaves an ellipsis whole: "1...5" gives "1", "..." and "5".
                if (next == u'.') { more = false; continue; }
                if (kind == tkHex) bad = true;
                else kind = tkFloat;
                break;
            case u'e': case u'E':
                // An exponent needs a digit before it and a digit or sign after it. In "1e" the
                // number stops at "1", which the check after the loop marks unknown, and "e"
                // follows as an identifier.
                if (!IsSynDigit(prev) || !(IsSynDigit(next) || next == u'+' || next == u'-')) {
                    more = false;
                    continue;
                }
                if (++exponents > 1) bad = true;
                kind = tkFloat;
                break;
            case u'+': case u'-':
                // A sign belongs to the number only right after the exponent letter: "1e-3" is one
                // float, while "1.5-3" is three tokens.
                if (!isFloat() || (prev != u'e' && prev != u'E')) { more = false; continue; }
                if (!(IsSynDigit(next) || next == u'+' || next == u'-')) bad = true;
                break;
            case u'f': case u'F':
                if (isFloat() && (prev == u'l' || prev == u'L')) { more = false; continue; }
                if (++fs > 1) bad = true;
                kind = tkFloat;
                break;
            case u'l': case u'L':
                if (isFloat() && (prev == u'f' || prev == u'F')) { more = false; continue; }
                if (++ls > 1) bad = true;
                break;
            case u'u': case u'U':
                if (isFloat()) { more = false; continue; }
                if (++us > 1) bad = true;
                break;
            case u'x': case u'X':
                more = false;
                // "5x" or "0x" standing alone becomes one unknown token. In "5xy" only the "5" is
                // unknown, and "xy" follows as an identifier.
                if (!IsSynIdentChar(next) && FRun == FTokenPos + 1) {
                    ++FRun;
                    bad = true;
                }
                continue;
            default:  // A-D, a-d outside hexadecimal
                more = false;
                continue;
        }
        ++FRun;
    }
    if (IsSynIdentStart(At(FRun))) bad = true;
    FTokenKind = bad ? tkUnknown : kind;
}

void TSynPSyn::StringProc(bool continued) {
    FTokenKind = tkString;
    if (!continued) ++FRun;
    while (FRun < FLine.size()) {
        const char16_t c = FLine[FRun];
        if (c == u'"') {
            ++FRun;
            FRange = rsUnknown;
            return;
        }
        if (IsSynLineEnd(c)) break;
        if (c == u'\\') {
            // The backslash stays in this token, and the next line opens inside the string without
            // a quote of its own.
            if (FRun + 1 == FLine.size() || IsSynLineEnd(At(FRun + 1))) {
                ++FRun;
                FRange = rsMultiLineString;
                return;
            }
            // Steps over the escaped character, so that an escaped quote does not close the string
            // and the second of two backslashes does not escape the quote after it.
            if (At(FRun + 1) == u'"' || At(FRun + 1) == u'\\') ++FRun;
        }
        ++FRun;
    }
    // A string left unclosed without a final backslash ends with its line, still coloured as a
    // string.
    FRange = rsUnknown;
}

// A character literal does not pass to the next line: no range is set, and an unclosed one ends
// with the line, still as tkChar.
void TSynPSyn::CharProc() {
    FTokenKind = tkChar;
    ++FRun;
    while (FRun < FLine.size()) {
        const char16_t c = FLine[FRun];
        if (c == u'\'') {
            ++FRun;
            return;
        }
        if (IsSynLineEnd(c)) return;
        // Takes an escape as a pair, so '\'' is one token of four characters.
        if (c == u'\\' && (At(FRun + 1) == u'\'' || At(FRun + 1) == u'\\')) ++FRun;
        ++FRun;
    }
}

}  // namespace Configurator
