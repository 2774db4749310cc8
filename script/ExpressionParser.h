#pragma once
// The expression parser's levels, shared by the units that compile the
// operators (Expression.cpp) and the postfix forms: indexing, calls and
// increments (Calls.cpp).

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "script/CodeGen.h"
#include "script/Expression.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"

namespace ksc::detail {

// What a call collects while its arguments are read.
struct CallArguments {
    std::vector<argument_descriptor> Formals;
    std::vector<bool> Given;
    std::vector<std::array<std::int64_t, 3>> Sizes;  // of the arrays passed, by dimension, for sizeof defaults
    std::vector<std::uint32_t> Tags;   // of the values passed, for tagof defaults
    std::int64_t HeapCells = 0;        // heap cells holding values passed by address
    int Pushed = 0;
    int Position = 0;
};

inline std::uint32_t BoolTag() {
    const NameValueItem* t = find_tag("bool");
    return t ? static_cast<std::uint32_t>(t->Value) : 0;
}

class ExpressionParser {
public:
    explicit ExpressionParser(bool inTest = false) : FInTest(inTest) {}
    operand_value Parse() {
        operand_value o = Assignment();
        if (o.Kind != KIND_CONSTANT) FConstant = false;
        return o;
    }
    bool Constant() const { return FConstant; }
    bool SideEffect() const { return FSideEffect; }
    // Gives back the heap cells that array results of calls took.
    void ReleaseHeap() {
        if (FHeapCells > 0) heap_adjust(-FHeapCells * state().Options.CellSize);
        FHeapCells = 0;
    }
    // The expression starts a statement: its first name may be a call
    // without parentheses.
    void AllowBareCall() { FBareCall = true; }
    // A test of a value whose tag (other than bool) has a user-defined
    // "!" calls it on the value; the test's jump then turns round. True
    // when it did.
    bool InvertedTest(operand_value& o) {
        if ((o.Tag & TagIdMask) == (BoolTag() & TagIdMask)) return false;
        return UnaryOperator("!", o) != nullptr;
    }

private:
    // Inside a directive the lexer may not read the next line.
    int Next() {
        LexerState& lx = state().Lexer;
        if (lx.InDirective) {
            if (lx.PushedBack) {
                lx.PushedBack = false;
                return lx.Current.Code;
            }
            return scan_token();
        }
        return read_token();
    }
    void Back() { unread_token(); }
    bool Accept(int code) {
        if (Next() == code) return true;
        Back();
        return false;
    }
    void Expect(int code) {
        if (Accept(code)) return;
        Next();
        const Token& t = current_token();
        report_message(1, token_text(code), t.Code == 0 ? std::string("-end of line-") : t.Text);
        Back();
    }

    operand_value Value(std::int64_t v, std::uint32_t tag) {
        operand_value o;
        o.Kind = KIND_CONSTANT;
        o.Constant = v;
        o.Tag = tag;
        return o;
    }
    // An operand the compiler cannot know: the expression is no constant.
    operand_value Unknown() {
        FConstant = false;
        return Value(0, 0);
    }

    operand_value Expression(std::uint32_t tag) {
        operand_value o;
        o.Kind = KIND_EXPRESSION;
        o.Tag = tag;
        return o;
    }

    // A place in the staged code to return to when what followed folded.
    struct Mark {
        std::size_t Index = 0;
        std::int64_t Code = 0;
        bool Staged = false;
    };
    Mark Here() {
        Mark m;
        m.Staged = stage_get(m.Index, m.Code);
        return m;
    }
    void Drop(const Mark& m) {
        if (m.Staged) stage_set(m.Index, m.Code);
    }

    static bool IsArray(const operand_value& o) {
        return o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY || o.Kind == KIND_FUNCTION || o.Kind == KIND_FUNCTION_REF;
    }
    // An array (or a function name) cannot be a value: error 33, once.
    bool Invalid(const operand_value& o) {
        if (!IsArray(o)) return false;
        report_message(33, o.Symbol ? o.Symbol->Name : std::string("-unknown-"));
        return true;
    }
    // Brings an lvalue's value into PRI.
    void Rvalue(operand_value& o) {
        if (o.Kind == KIND_VARIABLE || o.Kind == KIND_REFERENCE || o.Kind == KIND_ARRAYCELL || o.Kind == KIND_ARRAYCHAR) {
            load_value(o);
            o.Kind = KIND_EXPRESSION;
        }
    }
    // Any operand's value into PRI.
    void Value(operand_value& o) {
        if (Invalid(o)) o = Value(0, 0);
        if (o.Kind == KIND_CONSTANT) load_constant(o.Constant, REG_PRI);
        else Rvalue(o);
    }

    void CheckTags(const operand_value& a, const operand_value& b) {
        if ((a.Tag & TagIdMask) != (b.Tag & TagIdMask)) report_message(213);
    }

    static operator_routine CompoundAt(int token) {
        static constexpr operator_routine Routines[] = {OP_MUL, OP_DIV, OP_MOD, OP_ADD,  OP_SUB, OP_SHL,
                                                        OP_SHR, OP_SSHR, OP_AND, OP_XOR, OP_OR};
        const int i = token - TOKEN_FIRST;
        return i >= 0 && i <= 10 ? Routines[i] : OP_COUNT;
    }

    // Plain and compound assignment to a variable or cell; the value stays
    // in PRI.
    operand_value Assignment();
    operand_value AssignArray(operand_value target);
    bool ShapeAgrees(const symbol_record& left, const operand_value& source);
    operand_value CompareArrays(operator_routine op, operand_value left);

    operand_value Conditional() {
        operand_value c = Logical(TOKEN_FIRST + 11, &ExpressionParser::And);  // "||"
        if (!Accept('?')) return c;
        if (c.Kind == KIND_CONSTANT) report_message(c.Constant != 0 ? 206 : 205);
        const Mark mark = Here();
        const int otherwise = make_label();
        const int end = make_label();
        const bool chooseYes = c.Constant != 0;
        const bool constant = c.Kind == KIND_CONSTANT;
        Value(c);
        jump_zero(otherwise);
        LexerState& lx = state().Lexer;
        const bool labels = lx.TagLabelsAllowed;
        lx.TagLabelsAllowed = false;  // the name before ":" is no tag label
        const std::int64_t heapBefore = FHeapCells;
        operand_value yes = Conditional();
        lx.TagLabelsAllowed = labels;
        const operand_value yesValue = yes;
        Branch(yes);
        const std::int64_t yesHeap = FHeapCells - heapBefore;
        // The scanning pass keeps the figures' place where the generating
        // pass reads them, so that conditionals nested in the second branch
        // come after it.
        const std::size_t place = state().Pass == PASS_SCAN ? state().Lists.HeapBalance.Push(0, 0) : 0;
        const std::int64_t reserved = BalanceHeap(yesHeap);
        jump(end);
        Expect(':');
        emit_label(otherwise);
        operand_value no = Conditional();
        const operand_value noValue = no;
        if (IsArray(yesValue) != IsArray(noValue)) {
            const operand_value& odd = IsArray(yesValue) ? noValue : yesValue;
            report_message(33, odd.Symbol != nullptr ? odd.Symbol->Name : std::string("-unknown-"));
        }
        Branch(no);
        const std::int64_t noHeap = FHeapCells - heapBefore - yesHeap;
        if (state().Pass == PASS_SCAN) {
            state().Lists.HeapBalance.Update(place, static_cast<int>(yesHeap), static_cast<int>(noHeap));
        }
        if (reserved > noHeap) heap_adjust((reserved - noHeap) * state().Options.CellSize);
        FHeapCells = heapBefore + std::max(reserved, noHeap);
        emit_label(end);
        CheckTags(yesValue, noValue);
        if (constant && yesValue.Kind == KIND_CONSTANT && noValue.Kind == KIND_CONSTANT) {
            Drop(mark);
            return chooseYes ? yesValue : noValue;
        }
        if (IsArray(yesValue) && IsArray(noValue)) {
            // Either array's address; as large as the larger of the two.
            operand_value result = yesValue;
            result.Kind = KIND_REFARRAY;
            result.Loaded = true;
            result.Cells = std::max(ArrayCells(yesValue), ArrayCells(noValue));
            if (result.Symbol != nullptr && result.Cells != result.Symbol->Dimension) result.Symbol = nullptr;
            return result;
        }
        return Expression(yesValue.Tag);
    }

    // Only one branch of "?:" runs, yet the expression gives back the heap
    // of both: the first tops its reservation up to what the larger branch
    // took in the scanning pass (the figures come back in their order), the
    // second then up to the same. The heap cells the first branch leaves.
    std::int64_t BalanceHeap(std::int64_t yesHeap) {
        if (state().Pass == PASS_SCAN) return yesHeap;
        int scanYes = 0;
        int scanNo = 0;
        state().Lists.HeapBalance.Pop(scanYes, scanNo);
        const std::int64_t reserved = std::max<std::int64_t>({yesHeap, scanYes, scanNo});
        if (reserved > yesHeap) heap_adjust((reserved - yesHeap) * state().Options.CellSize);
        return reserved;
    }

    // A branch of "?:": an array's address or a value into PRI.
    void Branch(operand_value& o) {
        if (IsArray(o) && o.Kind != KIND_FUNCTION && o.Kind != KIND_FUNCTION_REF) ArrayAddress(o);
        else Value(o);
    }
    static std::int64_t ArrayCells(const operand_value& o) {
        return o.Symbol != nullptr ? o.Symbol->Dimension : o.Cells;
    }

    operand_value And() { return Logical(TOKEN_FIRST + 12, &ExpressionParser::Equality); }  // "&&"

    operand_value Logical(int token, operand_value (ExpressionParser::*operand)()) {
        operand_value left = (this->*operand)();
        if (!Accept(token)) return left;
        const bool isOr = token == TOKEN_FIRST + 11;
        Mark mark = Here();
        const int decided = make_label();
        const int end = make_label();
        bool constant = left.Kind == KIND_CONSTANT;
        bool result = left.Constant != 0;
        operand_value o = left;
        do {
            Value(o);
            if (isOr) jump_not_zero(decided);
            else jump_zero(decided);
            o = (this->*operand)();
            constant = constant && o.Kind == KIND_CONSTANT;
            result = isOr ? (result || o.Constant != 0) : (result && o.Constant != 0);
        } while (Accept(token));
        Value(o);
        if (isOr) jump_not_zero(decided);
        else jump_zero(decided);
        if (constant) {
            Drop(mark);
            return Value(result ? 1 : 0, BoolTag());
        }
        load_constant(isOr ? 0 : 1, REG_PRI);
        jump(end);
        emit_label(decided);
        load_constant(isOr ? 1 : 0, REG_PRI);
        emit_label(end);
        return Expression(BoolTag());
    }

    operand_value Equality() {
        operand_value left = Relation();
        for (int count = 0;; ++count) {
            const int t = Next();
            const operator_routine op = t == TOKEN_FIRST + 13 ? OP_EQ : t == TOKEN_FIRST + 14 ? OP_NEQ : OP_COUNT;
            if (op == OP_COUNT) {
                Back();
                return left;
            }
            if (count == 1 && FBitwise > 0) report_message(212);
            if (left.Kind == KIND_ARRAY || left.Kind == KIND_REFARRAY) left = CompareArrays(op, left);
            else left = Combine(op, left, [this] { return Relation(); });
            left.Tag = BoolTag();
        }
    }

    static operator_routine RelationAt(int token) {
        if (token == TOKEN_FIRST + 15) return OP_LEQ;
        if (token == TOKEN_FIRST + 16) return OP_GEQ;
        if (token == '<') return OP_LESS;
        if (token == '>') return OP_GRTR;
        return OP_COUNT;
    }

    // a < b <= c: each comparison leaves its right operand in ALT for the
    // next one, and the outcomes are and-ed.
    operand_value Relation() {
        operand_value left = Binary(0);
        const Mark mark = Here();
        std::uint8_t relation = 1;
        bool constant = left.Kind == KIND_CONSTANT;
        operand_value middle = left;
        int count = 0;
        for (;; ++count) {
            const operator_routine op = RelationAt(Next());
            if (op == OP_COUNT) {
                Back();
                break;
            }
            if (count == 1 && FBitwise > 0) report_message(212);
            if (count == 0) {
                operand_value right;
                const std::int64_t first = left.Constant;
                left = Combine(op, left, [&] { return right = Binary(0); });
                middle = right;
                constant = constant && right.Kind == KIND_CONSTANT;
                if (constant) fold_binary(op, first, right.Constant, relation);
                continue;
            }
            // The middle operand comes back from ALT; the outcome so far waits on the stack.
            relation_start();
            operand_value inner = Expression(middle.Tag);
            operand_value right;
            inner = Combine(op, inner, [&] { return right = Binary(0); });
            relation_join();
            constant = constant && right.Kind == KIND_CONSTANT;
            if (constant) fold_binary(op, middle.Constant, right.Constant, relation);
            middle = right;
        }
        if (count == 0) return left;
        if (constant) {
            Drop(mark);
            return Value(relation, BoolTag());
        }
        return Expression(BoolTag());
    }

    // Levels "|", "^", "&", shifts, "+ -" and "* / %", loosest first.
    operand_value Binary(int level) {
        if (level == 6) return Unary();
        operand_value left = Binary(level + 1);
        for (;;) {
            const operator_routine op = OperatorAt(level, Next());
            if (op == OP_COUNT) {
                Back();
                return left;
            }
            if (op == OP_AND || op == OP_OR) ++FBitwise;
            left = Combine(op, left, [this, level] { return Binary(level + 1); });
        }
    }

    static operator_routine OperatorAt(int level, int token) {
        switch (level) {
            case 0: return token == '|' ? OP_OR : OP_COUNT;
            case 1: return token == '^' ? OP_XOR : OP_COUNT;
            case 2: return token == '&' ? OP_AND : OP_COUNT;
            case 3:
                return token == TOKEN_FIRST + 17 ? OP_SHL : token == TOKEN_FIRST + 18 ? OP_SHR
                       : token == TOKEN_FIRST + 19 ? OP_SSHR : OP_COUNT;
            case 4: return token == '+' ? OP_ADD : token == '-' ? OP_SUB : OP_COUNT;
            default: return token == '*' ? OP_MUL : token == '/' ? OP_DIV : token == '%' ? OP_MOD : OP_COUNT;
        }
    }

    static bool Commutative(operator_routine op) {
        return op == OP_ADD || op == OP_MUL || op == OP_EQ || op == OP_NEQ || op == OP_AND || op == OP_XOR ||
               op == OP_OR;
    }

    // left op right, the right operand read by parseRight. The operator
    // routines take ALT as the left and PRI as the right operand.
    template <class ParseRight>
    operand_value Combine(operator_routine op, operand_value left, ParseRight parseRight) {
        if (Invalid(left)) left = Value(0, 0);
        Rvalue(left);
        const Mark beforePush = Here();
        if (left.Kind != KIND_CONSTANT) push_register(REG_PRI);
        operand_value right = parseRight();
        if (Invalid(right)) right = Value(0, 0);
        if (symbol_record* f = UserOperator(op, left, right)) return Expression(f->Tag);
        CheckTags(left, right);
        if (left.Kind == KIND_CONSTANT && right.Kind == KIND_CONSTANT) {
            std::uint8_t relation = 1;
            return Value(fold_binary(op, left.Constant, right.Constant, relation), left.Tag);
        }
        Rvalue(right);
        if (left.Kind == KIND_CONSTANT) {
            load_constant(left.Constant, REG_ALT);
        } else if (right.Kind == KIND_CONSTANT && Commutative(op) && beforePush.Staged) {
            Drop(beforePush);  // the left value stays in PRI
            load_constant(right.Constant, REG_ALT);
        } else {
            if (right.Kind == KIND_CONSTANT) load_constant(right.Constant, REG_PRI);
            pop_register(REG_ALT);
        }
        operator_code(op);
        return Expression(left.Tag);
    }

    // A user-defined operator for the operands' tags, called (left pushed
    // unless constant, right not loaded yet); null when there is none.
    symbol_record* UserOperator(operator_routine op, const operand_value& left, operand_value& right);
    // The one-operand operator op for o's tag, called on its value.
    symbol_record* UnaryOperator(std::string_view op, operand_value& o);
    operand_value Unary();
    operand_value Primary();
    operand_value Name(const Token& token);
    operand_value StringLiteral(const Token& token);
    operand_value ArrayLiteral(int opener);
    // Indexing and calls after a primary.
    // bare: a function name here may be called without parentheses.
    operand_value Postfix(operand_value o, bool bare = false);
    bool AtStatementEnd();
    operand_value Index(operand_value o, int opener);
    operand_value Field(operand_value o, const std::string& name);
    operand_value Call(symbol_record& f, bool parentheses);
    void GivenArguments(CallArguments& call, bool parentheses);
    void Argument(const argument_descriptor& formal, std::size_t slot, int number, std::int64_t& heapCells,
                  std::vector<std::array<std::int64_t, 3>>& sizes, std::vector<std::uint32_t>& tags);
    void DefaultArgument(const std::vector<argument_descriptor>& formals, std::size_t i, std::int64_t& heapCells,
                         const std::vector<std::array<std::int64_t, 3>>& sizes,
                         const std::vector<std::uint32_t>& tags);
    // ++ and -- on an lvalue: the new value, or the old one for postfix.
    operand_value Increment(operand_value o, bool up, bool prefix);
    operand_value UserIncrement(symbol_record& f, operand_value& o, bool prefix);
    // An array operand's address into PRI.
    void ArrayAddress(const operand_value& o);
    operand_value Defined();
    operand_value Sizeof();
    operand_value Tagof();
    // A name in any number of parentheses; the count of them.
    bool ParenthesisedName(int& parentheses, std::string& name);

    bool FConstant = true;
    bool FSideEffect = false;
    bool FBareCall = false;
    std::int64_t FHeapCells = 0;  // reserved for array results until the expression ends
    std::deque<std::int64_t> FIndexes;  // constant indexes the operands point at
    bool FInTest = false;  // "=" here is probably a mistaken "=="
    int FBitwise = 0;
};

}  // namespace ksc::detail
