#pragma once
// The scanner behind the script editor's colouring: splits one line of a
// script into tokens and carries the state that a block comment, a
// continued string or a continued directive hands to the next line.
// Lines are UTF-16, the editor's own text, so positions are its columns.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Configurator {

enum TtkTokenKind : std::uint8_t {
    tkComment, tkDirective, tkIdentifier, tkKey, tkNull, tkNumber, tkSpace,
    tkString, tkSymbol, tkUnknown, tkChar, tkFloat, tkHex, tkOctal
};

enum TRangeState : std::uint8_t {
    rsUnknown, rsAnsiC, rsDirective, rsDirectiveComment, rsString34, rsString39,
    rsMultiLineString, rsMultiLineDirective
};

enum TxtkTokenKind : std::uint8_t {
    xtkNone,
    xtkAdd, xtkAddAssign, xtkAnd, xtkAndAssign, xtkArrow, xtkAssign, xtkBitComplement,
    xtkBraceClose, xtkBraceOpen, xtkColon, xtkComma, xtkDecrement, xtkDivide,
    xtkDivideAssign, xtkEllipse, xtkGreaterThan, xtkGreaterThanEqual, xtkIncOr,
    xtkIncOrAssign, xtkIncrement, xtkLessThan, xtkLessThanEqual, xtkLogAnd,
    xtkLogComplement, xtkLogEqual, xtkLogOr, xtkMod, xtkModAssign, xtkMultiplyAssign,
    xtkNotEqual, xtkPoint, xtkQuestion, xtkRoundClose, xtkRoundOpen, xtkScopeResolution,
    xtkSemiColon, xtkShiftLeft, xtkShiftLeftAssign, xtkShiftRight, xtkShiftRightAssign,
    xtkSquareClose, xtkSquareOpen, xtkStar, xtkSubtract, xtkSubtractAssign, xtkXor,
    xtkXorAssign
};

// The colour classes of the tokens, as the editor's settings name them.
enum class TSynPSynAttribute : std::uint8_t {
    None, Comment, Identifier, IllegalChar, ReservedWord, Number, Character, Float,
    Hexadecimal, Octal, Space, String, Symbol, Preprocessor
};
TSynPSynAttribute TokenAttribute(TtkTokenKind kind) noexcept;

struct TSynPSynToken {
    std::size_t Start = 0;
    std::size_t Length = 0;
    TtkTokenKind Kind = tkNull;
    TxtkTokenKind Symbol = xtkNone;  // for tkSymbol

    bool operator==(const TSynPSynToken&) const = default;
};

class TSynPSyn {
public:
    static constexpr unsigned KeywordBuckets = 41;

    // The reserved words: the compiler's own plus "entry".
    static const std::vector<std::u16string_view>& Keywords();
    static std::uint32_t KeywordHash(std::u16string_view word) noexcept;
    static bool IsKeyword(std::u16string_view word) noexcept;

    // Starts a line; the range is the one the previous line ended with.
    void SetLine(std::u16string_view line) noexcept;
    void Next();
    bool GetEol() const noexcept { return FTokenKind == tkNull; }
    TtkTokenKind GetTokenKind() const noexcept { return FTokenKind; }
    TxtkTokenKind GetExtTokenKind() const noexcept { return FTokenKind == tkSymbol ? FSymbol : xtkNone; }
    std::size_t GetTokenPos() const noexcept { return FTokenPos; }
    std::u16string_view GetToken() const noexcept { return FLine.substr(FTokenPos, FRun - FTokenPos); }
    TRangeState GetRange() const noexcept { return FRange; }
    void SetRange(TRangeState range) noexcept { FRange = range; }
    void ResetRange() noexcept { FRange = rsUnknown; }

    // Every token of a line up to its end, and the range it leaves.
    struct TLineScan {
        std::vector<TSynPSynToken> Tokens;
        TRangeState EndRange = rsUnknown;
    };
    static TLineScan ScanLine(std::u16string_view line, TRangeState startRange);

private:
    char16_t At(std::size_t i) const noexcept { return i < FLine.size() ? FLine[i] : u'\0'; }
    bool FirstOnLine() const noexcept;
    void IdentProc();
    void NumberProc();
    void StringProc(bool continued);
    void CharProc();
    void DirectiveProc(bool continued);
    void CommentProc();
    void SlashProc();
    void SymbolProc();

    std::u16string_view FLine;
    std::size_t FRun = 0;
    std::size_t FTokenPos = 0;
    TtkTokenKind FTokenKind = tkNull;
    TxtkTokenKind FSymbol = xtkNone;
    TRangeState FRange = rsUnknown;
    // The directive stopped before "/*": the comment token starts with it.
    bool FCommentOpens = false;
};

}  // namespace Configurator
