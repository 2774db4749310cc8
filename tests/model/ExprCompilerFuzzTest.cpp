/*
 * Feeds random texts to the expression compiler and checks the outcome without knowing the right
 * answer for a text. RandomText mixes grammatical expressions from RandomExpression with loose
 * pieces and raw bytes, and the two lookup functions supply a small symbol table. In the first
 * test a text is compiled into buffers with a guarded tail, and accepted code is walked by
 * StackEffect, which must find one value left. The same text is then compiled with ample room and
 * with no buffer, and both verdicts must agree. The second test piles up brackets beyond the
 * nesting limit and expects an error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/Regexprcompiler.h"

// Random texts against the compiler: it must never crash, never write past
// its capacity, and whatever code it accepts must be well formed.

namespace {

// Opcode that LookupVariable hands out. StackEffect counts it as one pushed value, so it must stay
// distinct from the compiler's own opcodes.
constexpr TExprOperation OpVar = 21;
constexpr std::size_t Guard = 64;
constexpr TExprOperation GuardByte = 0xA5;
constexpr _TOperation GuardWord = 0xA5A5A5A5u;

// The last column becomes the operand of the call, and Arity tells the call kinds apart by it. A
// function added here needs its code there too, or valid calls to it count as malformed. "if" has
// no entry there because it compiles to a conditional, not a call.
const expr_function_info Functions[] = {
    {"sin", 1, 1, 1, 0, 1}, {"min", 2, 2, 2, 0, 2}, {"max", 3, 2, 10, 0, 3},
    {"if", 4, 3, 3, 0, 4},  {"f2s", 5, 1, 1, 1, 5}, {"now", 3, 0, 0, 0, 6},
};

// Returns 0 for a hit, 1 for an unknown name and 2 for a known name with a member it lacks. A null
// member means that none was written.
int LookupVariable(void*, const char* name, int nameLength, const char* member, int memberLength,
                   TExprOperation* op, _TOperation* operand) noexcept {
    const std::string_view n(name, static_cast<std::size_t>(nameLength));
    if (n == "ctl1") {
        if (member && std::string_view(member, static_cast<std::size_t>(memberLength)) != "sp")
            return 2;
    } else if (n != "x" && n != "y" && n != "a1") {
        return 1;
    } else if (member) {
        return 2;
    }
    *op = OpVar;
    *operand = 0;
    return 0;
}

const expr_function_info* LookupFunction(void*, const char* name, int nameLength,
                                         std::int32_t strings) noexcept {
    const std::string_view n(name, static_cast<std::size_t>(nameLength));
    // f2s has level 1, so it is found only in runs that allow strings.
    for (const expr_function_info& f : Functions)
        if (n == f.name && strings >= f.level) return &f;
    return nullptr;
}

// Pieces that make texts close enough to the grammar to reach deep paths,
// mixed with bytes that are not.
const std::string_view Pieces[] = {
    "x",      "y",    "a1",         "ctl1", ".",    "sp",   "zz",    "1",
    "2.5",    "0",    "1e3",        "1e",   "7E",   "(",    ")",     "(",
    ")",      ",",    "?",          ":",    "+",    "-",    "*",     "/",
    "%",      "^",    "!",          "=",    "!=",   "<",    ">",     "<=",
    ">=",     "<>",   "&&",         "||",   "&",    "|",    "==",    " ",
    "  ",     "sin(", "min(",       "max(", "if(",  "f2s(", "now()", "\"",
    "\"ab\"", "\\",   "\"a\\\"b\"", "\t",   "\x01", "\xC0", "\xFF",  std::string_view("\0", 1),
    "A",      "_",
};

// A valid expression over the fuzz symbols, to be mutated.
std::string RandomExpression(std::mt19937& rng, int depth) {
    // Uses just names that LookupVariable and LookupFunction know, so an unedited expression has
    // no unknown symbols.
    const auto leaf = [&]() -> std::string {
        static const char* const leaves[] = {"x", "y", "a1",  "ctl1", "ctl1.sp",
                                             "1", "0", "2.5", "3e2",  "now()"};
        return leaves[rng() % std::size(leaves)];
    };
    if (depth <= 0) return leaf();
    static const char* const binary[] = {"+", "-",  "*",  "/", "%",  "^",  "<",
                                         ">", "<=", ">=", "=", "!=", "&&", "||"};
    // Values 7 and 8 both reach the default, which makes binary operators twice as likely as any
    // other shape. Each recursion lowers depth by one, which bounds the text.
    switch (rng() % 9) {
    case 0: return leaf();
    case 1: return "(" + RandomExpression(rng, depth - 1) + ")";
    case 2:
        return std::string(rng() % 2 ? "-" : "!") + "(" + RandomExpression(rng, depth - 1) + ")";
    case 3: return "sin(" + RandomExpression(rng, depth - 1) + ")";
    case 4:
        return "max(" + RandomExpression(rng, depth - 1) + ", " + RandomExpression(rng, depth - 1) +
               ")";
    case 5:
        return "if(" + RandomExpression(rng, depth - 1) + "," + RandomExpression(rng, depth - 1) +
               "," + RandomExpression(rng, depth - 1) + ")";
    // The brackets around the middle part are needed: a bare conditional between ? and : is a
    // syntax error in this grammar.
    case 6:
        return "(" + RandomExpression(rng, depth - 1) + ") ? (" + RandomExpression(rng, depth - 1) +
               ") : (" + RandomExpression(rng, depth - 1) + ")";
    default:
        return RandomExpression(rng, depth - 1) + " " + binary[rng() % std::size(binary)] + " " +
               RandomExpression(rng, depth - 1);
    }
}

std::string RandomText(std::mt19937& rng) {
    if (rng() % 2) {
        std::string text = RandomExpression(rng, static_cast<int>(rng() % 6));
        // A few edits: a piece inserted, a character dropped.
        const int edits = static_cast<int>(rng() % 3);
        // The empty check protects the modulo below: erasing from a one-character text such as "x"
        // leaves size 0.
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = rng() % text.size();
            if (rng() % 2)
                text.insert(at, Pieces[rng() % std::size(Pieces)]);
            else
                text.erase(at, 1);
        }
        return text;
    }
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 60)(rng);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(Pieces) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < pieces; ++i) {
        if (rng() % 8 == 0)
            text += static_cast<char>(byte(rng));
        else
            text += Pieces[pick(rng)];
    }
    // Gives 250 to 259 characters between the quotes, on both sides of the 255 that a length byte
    // can hold.
    if (rng() % 16 == 0) text += '"' + std::string(250 + rng() % 10, 'q') + '"';
    return text;
}

// Number of arguments a call slot pops, or -1 if it is no known call. The count is the distance
// from the base opcode, so ExprOpCallFixed + 2 with operand 2 pops two. The operand is tested too
// because op >= base alone has no upper bound.
int Arity(TExprOperation op, _TOperation code) {
    if (op >= ExprOpCallFixed && (code == 1 || code == 2)) return op - ExprOpCallFixed;
    if (op >= ExprOpCallVariadic && (code == 3 || code == 6)) return op - ExprOpCallVariadic;
    if (op >= ExprOpCallString && code == 5) return op - ExprOpCallString;
    return -1;
}

// Walks slots [from, to) like the device would and gives the stack depth
// it leaves, or -1 when the code is malformed.
int StackEffect(const TExprOperation* ops, const _TOperation* operands, int from, int to) {
    int depth = 0;
    for (int i = from; i < to; ++i) {
        const TExprOperation op = ops[i];
        if (op == ExprOpNumber || op == OpVar) {
            ++depth;
        } else if (op == ExprOpString) {
            // A string takes two slots, and the second holds its length in place of an opcode. It
            // must be skipped, or a length would be read as an operation.
            if (i + 1 >= to) return -1;
            ++i;  // the length byte
            ++depth;
        } else if (op == ExprOpNegate || op == ExprOpNot) {
            if (depth < 1) return -1;
        } else if ((op >= ExprOpAdd && op <= ExprOpNotEqual) || op == ExprOpOr || op == ExprOpAnd) {
            if (depth < 2) return -1;
            --depth;
        } else if (op == ExprOpConditional) {
            if (depth < 1) return -1;
            // Both offsets count from the conditional's own slot. For "c ? x : y" it sits in slot
            // 1 with offsets 2 and 3, so the else part starts at slot 3 and the code ends at 4.
            const int elseStart = i + static_cast<int>(operands[i] & 0xFFFF);
            const int end = i + static_cast<int>(operands[i] >> 16);
            // Requires two non-empty branches inside the range. This also makes each nested range
            // smaller than the current one, so the recursion ends.
            if (elseStart <= i + 1 || end <= elseStart || end > to) return -1;
            // A branch is walked from depth 0, so one that pops values pushed before the
            // conditional is rejected.
            if (StackEffect(ops, operands, i + 1, elseStart) != 1) return -1;
            if (StackEffect(ops, operands, elseStart, end) != 1) return -1;
            i = end - 1;  // condition consumed, one value produced
        } else {
            const int n = Arity(op, operands[i]);
            if (n < 0 || depth < n) return -1;
            depth += 1 - n;
        }
    }
    return depth;
}

// A closed list: an error code added to the compiler has to be added here, or the fuzz test fails
// on it.
bool IsCompilerCode(std::int32_t code) {
    switch (code) {
    case ExprOk:
    case ExprErrSyntax:
    case ExprErrBrackets:
    case ExprErrUnknownIdent:
    case ExprErrUnknownFunc:
    case ExprErrArgCount:
    case ExprErrEmpty:
    case ExprErrForeignChars:
    case ExprErrStringNotClosed:
    case ExprErrPrefixOperand:
    case ExprErrStringTooLong: return true;
    default: return false;
    }
}

}  // namespace

TEST(ExprCompilerFuzz, RandomTextsStayInsideTheirBuffers) {
    std::mt19937 rng(20261215);
    int accepted = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        const std::string text = RandomText(rng);
        const int strings = static_cast<int>(rng() % 2);
        // Three runs in four get fewer than 24 slots, so running out of room is common; 0 occurs
        // as well.
        const int capacity =
            rng() % 4 == 0 ? static_cast<int>(rng() % 300) : static_cast<int>(rng() % 24);
        SCOPED_TRACE("iteration " + std::to_string(iteration) + " capacity " +
                     std::to_string(capacity));

        // The text gets its own allocation so that a read past its length shows.
        std::vector<char> source(text.begin(), text.end());
        // The guard slots also keep ops.data() non-null at capacity 0, where a null pointer would
        // ask for counting only.
        std::vector<TExprOperation> ops(static_cast<std::size_t>(capacity) + Guard, GuardByte);
        std::vector<_TOperation> operands(ops.size(), GuardWord);
        const expr_result r = expr_compile_with_lookup(
            source.data(), static_cast<int>(source.size()), ops.data(), operands.data(), capacity,
            LookupVariable, nullptr, LookupFunction, nullptr, strings);

        for (std::size_t i = static_cast<std::size_t>(capacity); i < ops.size(); ++i) {
            ASSERT_EQ(ops[i], GuardByte) << "operation written past the capacity at " << i;
            ASSERT_EQ(operands[i], GuardWord) << "operand written past the capacity at " << i;
        }
        ASSERT_TRUE(IsCompilerCode(r.code)) << r.code;

        // The compiler stops at the first NUL. Without one, find gives npos, the largest value,
        // and min falls back to the size.
        const std::size_t end = std::min(text.size(), text.find('\0'));
        if (r.code == ExprOk) {
            ++accepted;
            ASSERT_LE(r.slots, capacity);
            ASSERT_EQ(StackEffect(ops.data(), operands.data(), 0, r.slots), 1) << text;
        } else if (end < 256) {
            // Checked for short texts only, since reported positions and lengths wrap at 256.
            ASSERT_LE(std::size_t(r.error_position) + r.error_length, end) << text;
        }

        // With room to spare the verdict does not depend on the buffer.
        const int roomy = static_cast<int>(2 * end + 4);
        // No guard here: the size is exactly the capacity passed. Two slots per character is
        // generous, as the shortest string, two quotes, takes two slots.
        std::vector<TExprOperation> bigOps(static_cast<std::size_t>(roomy));
        std::vector<_TOperation> bigOperands(bigOps.size());
        const expr_result withBuffer = expr_compile_with_lookup(
            source.data(), static_cast<int>(source.size()), bigOps.data(), bigOperands.data(),
            roomy, LookupVariable, nullptr, LookupFunction, nullptr, strings);
        // Null buffers make the compiler count slots without folding, so this compares two
        // different paths over the same text.
        const expr_result counting = expr_compile_with_lookup(
            source.data(), static_cast<int>(source.size()), nullptr, nullptr, roomy, LookupVariable,
            nullptr, LookupFunction, nullptr, strings);
        ASSERT_EQ(withBuffer.code, counting.code) << text;
        if (counting.code != ExprOk) {
            ASSERT_EQ(withBuffer.error_position, counting.error_position) << text;
            ASSERT_EQ(withBuffer.error_length, counting.error_length) << text;
        } else {
            ASSERT_EQ(counting.slots, 0);
        }
    }
    // The generator must reach the code paths past the tokenizer.
    EXPECT_GT(accepted, 500);
}

TEST(ExprCompilerFuzz, DeepAndLongTextsEndCleanly) {
    std::mt19937 rng(7);
    const std::string_view openers[] = {"(", "-(", "sin(", "max(1,", "if(1,", "x?(", "!("};
    for (int iteration = 0; iteration < 200; ++iteration) {
        std::string text;
        const int depth = std::uniform_int_distribution<int>(ExprMaxNesting + 1, 20000)(rng);
        // Each opener contains exactly one opening bracket, so depth is also the nesting level and
        // the number of closers needed below.
        for (int i = 0; i < depth; ++i) text += openers[rng() % std::size(openers)];
        text += "x";
        if (rng() % 2) text += std::string(static_cast<std::size_t>(depth), ')');
        std::vector<TExprOperation> ops(255 + Guard, GuardByte);
        std::vector<_TOperation> operands(ops.size(), GuardWord);
        const expr_result r = expr_compile_with_lookup(
            text.data(), static_cast<int>(text.size()), ops.data(), operands.data(), 255,
            LookupVariable, nullptr, LookupFunction, nullptr, 0);
        ASSERT_NE(r.code, ExprOk);
        for (std::size_t i = 255; i < ops.size(); ++i) {
            ASSERT_EQ(ops[i], GuardByte);
            ASSERT_EQ(operands[i], GuardWord);
        }
    }
}
