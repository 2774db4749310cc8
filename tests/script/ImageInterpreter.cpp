#include "ImageInterpreter.h"

#include <cstring>

namespace imagerun {

namespace {

// Opcodes as numbered in the image.
enum Op : std::int64_t {
    LOAD_PRI = 1, LOAD_ALT, LOAD_S_PRI, LOAD_S_ALT, LREF_S_PRI, LREF_S_ALT, LOAD_I, LODB_I, CONST_PRI, CONST_ALT,
    ADDR_PRI, ADDR_ALT, STOR, STOR_S, SREF_S, STOR_I, STRB_I, ALIGN_PRI, LCTRL, SCTRL, XCHG, PUSH_PRI, PUSH_ALT,
    PUSHR_PRI, POP_PRI, POP_ALT, PICK, STACK, HEAP, PROC, RET, RETN, CALL, JUMP, JZER, JNZ, SHL, SHR, SSHR,
    SHL_C_PRI, SHL_C_ALT, SMUL, SDIV, ADD, SUB, AND, OR, XOR, NOT, NEG, INVERT, EQ, NEQ, SLESS, SLEQ, SGRTR,
    SGEQ, INC_PRI, INC_ALT, INC_I, DEC_PRI, DEC_ALT, DEC_I, MOVS, CMPS, FILL, HALT, BOUNDS, SYSREQ, SWITCH,
    SWAP_PRI, SWAP_ALT, BREAK, CASETBL,
    CALL_OVL = 77, RETN_OVL, SWITCH_OVL, CASETBL_OVL,
    LIDX = 81, LIDX_B, IDXADDR, IDXADDR_B, PUSH_C, PUSH, PUSH_S, PUSH_ADR, PUSHR_C, PUSHR_S, PUSHR_ADR,
    JEQ = 92, JNEQ, JSLESS, JSLEQ, JSGRTR, JSGEQ, SDIV_INV, SUB_INV, ADD_C, SMUL_C, ZERO_PRI, ZERO_ALT, ZERO,
    ZERO_S, EQ_C_PRI, EQ_C_ALT, INC, INC_S, DEC, DEC_S, SYSREQ_N, PUSHM_C, PUSHM, PUSHM_S, PUSHM_ADR,
    PUSHRM_C, PUSHRM_S, PUSHRM_ADR, LOAD2 = 120, LOAD2_S, CONST2, CONST2_S,
    // Packed forms: the operand in the upper half of the opcode cell.
    FIRST_PACKED = 124, LAST_PACKED = 174,
};

// The unpacked opcode each packed one stands for (124 to 174 in order).
constexpr std::int64_t Unpacked[] = {
    LOAD_PRI, LOAD_ALT, LOAD_S_PRI, LOAD_S_ALT, LREF_S_PRI, LREF_S_ALT, LODB_I, CONST_PRI, CONST_ALT, ADDR_PRI,
    ADDR_ALT, STOR, STOR_S, SREF_S, STRB_I, LIDX_B, IDXADDR_B, ALIGN_PRI, PUSH_C, PUSH, PUSH_S, PUSH_ADR,
    PUSHR_C, PUSHR_S, PUSHR_ADR, PUSHM_C, PUSHM, PUSHM_S, PUSHM_ADR, PUSHRM_C, PUSHRM_S, PUSHRM_ADR, STACK, HEAP,
    SHL_C_PRI, SHL_C_ALT, ADD_C, SMUL_C, ZERO, ZERO_S, EQ_C_PRI, EQ_C_ALT, INC, INC_S, DEC, DEC_S, MOVS, CMPS,
    FILL, HALT, BOUNDS,
};
static_assert(std::size(Unpacked) == LAST_PACKED - FIRST_PACKED + 1);

// The single push each element of a push list makes; 0 for other opcodes.
// pushm.c, pushm, pushm.s and pushm.adr list push.c, push, push.s and
// push.adr; the reverse lists (pushrm.c, .s, .adr) their reverse pushes.
std::int64_t ListElement(std::int64_t op) {
    if (op >= PUSHM_C && op <= PUSHM_ADR) return op - PUSHM_C + PUSH_C;
    if (op >= PUSHRM_C && op <= PUSHRM_ADR) return op - PUSHRM_C + PUSHR_C;
    return 0;
}

struct Fault {
    std::string What;
};

std::uint64_t ReadLE(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Floored division, as the compiler folds constants.
void FloorDivide(std::int64_t a, std::int64_t b, std::int64_t& q, std::int64_t& r) {
    if (b == 0) throw Fault{"division by zero"};
    q = a / b;
    r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) --q, r += b;
}

struct Machine {
    const std::vector<std::uint8_t>& Image;
    const std::vector<ReadingNative*>& Natives;
    int C;
    std::uint32_t Cod, CodeSize;
    const std::vector<CodePiece>& Overlays;
    std::vector<std::uint8_t> Mem;  // data, heap and stack
    std::int64_t Pri = 0, Alt = 0, Frm = 0, Stk = 0, Hea = 0, Cip = 0, Stp = 0;
    // With overlays, code runs inside one overlay at a time, its addresses
    // relative to the overlay's start, as the recorder runs it from its
    // overlay buffer: a call or jump that leaves the piece faults. Without,
    // the whole code is one piece.
    std::int64_t Base = 0, Limit = 0, Overlay = 0;
    std::vector<std::int64_t> Callers;  // the overlay each call.ovl returns to

    void Enter(std::int64_t index) {
        if (index < 0 || index >= static_cast<std::int64_t>(Overlays.size())) throw Fault{"no overlay " + std::to_string(index)};
        const CodePiece& p = Overlays[static_cast<std::size_t>(index)];
        if (std::int64_t{p.Start} + p.Size > CodeSize) throw Fault{"overlay beyond the code"};
        Overlay = index, Base = p.Start, Limit = p.Size, Cip = 0;
    }

    std::int64_t Sign(std::uint64_t v) const {
        const int shift = 64 - 8 * C;
        return static_cast<std::int64_t>(v << shift) >> shift;
    }
    std::int64_t Code(std::int64_t at) const {
        if (at < 0 || at + C > Limit) throw Fault{"code address out of range"};
        return Sign(ReadLE(Image.data() + Cod + Base + at, C));
    }
    std::uint8_t* At(std::int64_t a, std::int64_t n) {
        if (a < 0 || a + n > static_cast<std::int64_t>(Mem.size())) throw Fault{"data address out of range"};
        return Mem.data() + a;
    }
    std::int64_t Get(std::int64_t a) { return Sign(ReadLE(At(a, C), C)); }
    void Set(std::int64_t a, std::int64_t v) {
        std::uint8_t* p = At(a, C);
        for (int i = 0; i < C; ++i) p[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
    }
    void Push(std::int64_t v) {
        Stk -= C;
        if (Stk < Hea) throw Fault{"stack overflow"};
        Set(Stk, v);
    }
    std::int64_t Pop() {
        const std::int64_t v = Get(Stk);
        Stk += C;
        return v;
    }
    std::int64_t Bytes(std::int64_t a, std::int64_t n) {
        if (n == C) return Get(a);
        std::uint64_t v = ReadLE(At(a, n), static_cast<int>(n));
        return static_cast<std::int64_t>(v);
    }
    void SetBytes(std::int64_t a, std::int64_t n, std::int64_t v) {
        std::uint8_t* p = At(a, n);
        for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
    }

    // Executes one instruction; true when it halted (code in Pri's place).
    bool Step(int& halt);
    bool Memory(std::int64_t op, std::int64_t v);
    bool Arithmetic(std::int64_t op, std::int64_t v);
    void Jump(std::int64_t at, std::int64_t offset) { Cip = at + offset; }
    void CaseTable(std::int64_t at);
    void OverlayCaseTable(std::int64_t at);
    bool Control(std::int64_t op, std::int64_t v);
    void CallNative(std::int64_t index);
};

bool Machine::Memory(std::int64_t op, std::int64_t v) {
    switch (op) {
    case LOAD_PRI: Pri = Get(v); break;
    case LOAD_ALT: Alt = Get(v); break;
    case LOAD_S_PRI: Pri = Get(Frm + v); break;
    case LOAD_S_ALT: Alt = Get(Frm + v); break;
    case LREF_S_PRI: Pri = Get(Get(Frm + v)); break;
    case LREF_S_ALT: Alt = Get(Get(Frm + v)); break;
    case LOAD_I: Pri = Get(Pri); break;
    case LODB_I: Pri = Bytes(Pri, v); break;
    case CONST_PRI: Pri = v; break;
    case CONST_ALT: Alt = v; break;
    case ADDR_PRI: Pri = Frm + v; break;
    case ADDR_ALT: Alt = Frm + v; break;
    case STOR: Set(v, Pri); break;
    case STOR_S: Set(Frm + v, Pri); break;
    case SREF_S: Set(Get(Frm + v), Pri); break;
    case STOR_I: Set(Alt, Pri); break;
    case STRB_I: SetBytes(Alt, v, Pri); break;
    case ALIGN_PRI: if (v < C) Pri ^= C - v; break;  // little-endian characters
    case LIDX: Pri = Get(Alt + Pri * C); break;
    case LIDX_B: Pri = Get(Alt + (Pri << v)); break;
    case IDXADDR: Pri = Alt + Pri * C; break;
    case IDXADDR_B: Pri = Alt + (Pri << v); break;
    case ZERO_PRI: Pri = 0; break;
    case ZERO_ALT: Alt = 0; break;
    case ZERO: Set(v, 0); break;
    case ZERO_S: Set(Frm + v, 0); break;
    case INC: Set(v, Get(v) + 1); break;
    case INC_S: Set(Frm + v, Get(Frm + v) + 1); break;
    case INC_I: Set(Pri, Get(Pri) + 1); break;
    case DEC: Set(v, Get(v) - 1); break;
    case DEC_S: Set(Frm + v, Get(Frm + v) - 1); break;
    case DEC_I: Set(Pri, Get(Pri) - 1); break;
    case MOVS: std::memmove(At(Alt, v), At(Pri, v), static_cast<std::size_t>(v)); break;
    case CMPS: Pri = std::memcmp(At(Alt, v), At(Pri, v), static_cast<std::size_t>(v)); break;
    case FILL: for (std::int64_t i = 0; i < v; i += C) Set(Alt + i, Pri); break;
    case PUSH: Push(Get(v)); break;
    // The reverse pushes put the same cell on the stack as the plain ones:
    // what is reversed is the order a caller issues them in, as arguments
    // are pushed last first, not anything within one push.
    case PUSH_C: case PUSHR_C: Push(v); break;
    case PUSH_S: case PUSHR_S: Push(Get(Frm + v)); break;
    case PUSH_ADR: case PUSHR_ADR: Push(Frm + v); break;
    case PICK: Pri = Get(Stk + v); break;
    case STACK: Alt = Stk, Stk += v; break;
    case HEAP: Alt = Hea, Hea += v; if (Hea > Stk) throw Fault{"heap overflow"}; break;
    default: return false;
    }
    return true;
}

bool Machine::Arithmetic(std::int64_t op, std::int64_t v) {
    std::int64_t q = 0, r = 0;
    const auto u = [](std::int64_t x) { return static_cast<std::uint64_t>(x); };
    switch (op) {
    // ALT is the left operand, PRI the right; after an xchg the shifts and
    // signed comparisons see the left one in PRI.
    case SHL: Pri = static_cast<std::int64_t>(u(Pri) << (Alt & 63)); break;
    case SHR: Pri = static_cast<std::int64_t>((u(Pri) & (~0ull >> (64 - 8 * C))) >> (Alt & 63)); break;
    case SSHR: Pri >>= (Alt & 63); break;
    case SHL_C_PRI: Pri = static_cast<std::int64_t>(u(Pri) << v); break;
    case SHL_C_ALT: Alt = static_cast<std::int64_t>(u(Alt) << v); break;
    case SMUL: Pri = static_cast<std::int64_t>(u(Pri) * u(Alt)); break;
    case SMUL_C: Pri = static_cast<std::int64_t>(u(Pri) * u(v)); break;
    case SDIV: FloorDivide(Alt, Pri, q, r), Pri = q, Alt = r; break;
    case SDIV_INV: FloorDivide(Pri, Alt, q, r), Pri = q, Alt = r; break;
    case ADD: Pri = static_cast<std::int64_t>(u(Pri) + u(Alt)); break;
    case ADD_C: Pri = static_cast<std::int64_t>(u(Pri) + u(v)); break;
    case SUB: Pri = static_cast<std::int64_t>(u(Alt) - u(Pri)); break;
    case SUB_INV: Pri = static_cast<std::int64_t>(u(Pri) - u(Alt)); break;
    case AND: Pri &= Alt; break;
    case OR: Pri |= Alt; break;
    case XOR: Pri ^= Alt; break;
    case NOT: Pri = !Pri; break;
    case NEG: Pri = static_cast<std::int64_t>(0 - u(Pri)); break;
    case INVERT: Pri = ~Pri; break;
    case EQ: Pri = Pri == Alt; break;
    case NEQ: Pri = Pri != Alt; break;
    case SLESS: Pri = Pri < Alt; break;
    case SLEQ: Pri = Pri <= Alt; break;
    case SGRTR: Pri = Pri > Alt; break;
    case SGEQ: Pri = Pri >= Alt; break;
    case EQ_C_PRI: Pri = Pri == v; break;
    case EQ_C_ALT: Pri = Alt == v; break;
    case INC_PRI: ++Pri; break;
    case INC_ALT: ++Alt; break;
    case DEC_PRI: --Pri; break;
    case DEC_ALT: --Alt; break;
    case XCHG: std::swap(Pri, Alt); break;
    default: return false;
    }
    Pri = Sign(u(Pri)), Alt = Sign(u(Alt));
    return true;
}

// The records of an overlay case table name overlays, not addresses: the
// selected one is entered at its start with the caller's frame as it is.
void Machine::OverlayCaseTable(std::int64_t at) {
    const std::int64_t count = Code(at + C);
    std::int64_t target = Code(at + 2 * C);
    for (std::int64_t k = 1; k <= count; ++k) {
        const std::int64_t record = at + C + 2 * C * k;
        if (Code(record) == Pri) {
            target = Code(record + C);
            break;
        }
    }
    Enter(target);
}

// Register 4 is STK, 5 is FRM (the stack reset at a label and the stack
// alignment at a function start are written with them).
bool Machine::Control(std::int64_t op, std::int64_t v) {
    if (op != LCTRL && op != SCTRL) return false;
    if (v != 4 && v != 5) throw Fault{"control register " + std::to_string(v)};
    std::int64_t& r = v == 4 ? Stk : Frm;
    if (op == LCTRL) Pri = r;
    else r = Pri;
    if (Stk < Hea || Stk > Stp) throw Fault{"stack out of range"};
    return true;
}

void Machine::CaseTable(std::int64_t at) {
    // The first record holds the count and the default target; each
    // target is relative to its own record.
    const std::int64_t count = Code(at + C);
    std::int64_t target = at + C + Code(at + 2 * C);
    for (std::int64_t k = 1; k <= count; ++k) {
        const std::int64_t record = at + C + 2 * C * k;
        if (Code(record) == Pri) {
            target = record + Code(record + C);
            break;
        }
    }
    Cip = target;
}

void Machine::CallNative(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(Natives.size()) || Natives[static_cast<std::size_t>(index)] == nullptr) {
        throw Fault{"native " + std::to_string(index) + " not bound"};
    }
    const std::int64_t count = Get(Stk) / C;
    std::vector<std::int64_t> args;
    for (std::int64_t i = 0; i < count; ++i) args.push_back(Get(Stk + C * (1 + i)));
    const CellReader read = [this](std::int64_t address) { return Get(address); };
    Pri = (*Natives[static_cast<std::size_t>(index)])(args, read);
}

bool Machine::Step(int& halt) {
    const std::int64_t at = Cip;
    const std::int64_t cell = Code(at);
    const std::int64_t half = 4 * C;
    std::int64_t op = cell & ((std::int64_t{1} << half) - 1);
    std::int64_t v = 0, w = 0;
    std::int64_t size = 1;
    if (op >= FIRST_PACKED && op <= LAST_PACKED) {
        v = cell >> half;
        op = Unpacked[op - FIRST_PACKED];
        if (op < 0) throw Fault{"unsupported packed opcode"};
        if (const std::int64_t element = ListElement(op)) {  // packed list: the count, then the values
            for (std::int64_t i = 0; i < v; ++i) Memory(element, Code(at + C * (1 + i)));
            Cip = at + C * (1 + v);
            return false;
        }
    } else if (const std::int64_t element = ListElement(op)) {
        const std::int64_t n = Code(at + C);
        for (std::int64_t i = 0; i < n; ++i) Memory(element, Code(at + C * (2 + i)));
        Cip = at + C * (2 + n);
        return false;
    } else if (op == SYSREQ_N || (op >= LOAD2 && op <= CONST2_S)) {
        v = Code(at + C);
        w = Code(at + 2 * C);
        size = 3;
    } else if ((op >= LOAD_PRI && op <= SCTRL && op != LOAD_I && op != STOR_I) || op == PICK || op == STACK ||
               op == HEAP || (op >= CALL && op <= JNZ) || op == SHL_C_PRI || op == SHL_C_ALT ||
               (op >= MOVS && op <= SWITCH) || (op >= JEQ && op <= JSGEQ) || op == LIDX_B || op == IDXADDR_B ||
               (op >= PUSH_C && op <= PUSHR_ADR) || (op >= ADD_C && op <= DEC_S && op != ZERO_PRI && op != ZERO_ALT) ||
               op == CALL_OVL || op == SWITCH_OVL) {
        v = Code(at + C);
        size = 2;
    }
    Cip = at + size * C;
    if (Memory(op, v) || Arithmetic(op, v) || Control(op, v)) return false;
    switch (op) {
    case PUSH_PRI: case PUSHR_PRI: Push(Pri); break;
    case PUSH_ALT: Push(Alt); break;
    case POP_PRI: Pri = Pop(); break;
    case POP_ALT: Alt = Pop(); break;
    case SWAP_PRI: { const std::int64_t t = Get(Stk); Set(Stk, Pri); Pri = t; break; }
    case SWAP_ALT: { const std::int64_t t = Get(Stk); Set(Stk, Alt); Alt = t; break; }
    case PROC: Push(Frm), Frm = Stk; break;
    case RET: Frm = Pop(), Cip = Pop(); break;
    case RETN: { Frm = Pop(), Cip = Pop(); const std::int64_t n = Pop(); Stk += n; break; }
    case CALL: Push(Cip), Jump(at, v); break;
    case JUMP: Jump(at, v); break;
    case JZER: if (Pri == 0) Jump(at, v); break;
    case JNZ: if (Pri != 0) Jump(at, v); break;
    case JEQ: if (Pri == Alt) Jump(at, v); break;
    case JNEQ: if (Pri != Alt) Jump(at, v); break;
    case JSLESS: if (Pri < Alt) Jump(at, v); break;
    case JSLEQ: if (Pri <= Alt) Jump(at, v); break;
    case JSGRTR: if (Pri > Alt) Jump(at, v); break;
    case JSGEQ: if (Pri >= Alt) Jump(at, v); break;
    case SWITCH: Jump(at, v); break;  // lands on the casetbl
    case CASETBL: CaseTable(at); break;
    case HALT: halt = static_cast<int>(v); return true;
    case BOUNDS: if (Pri < 0 || Pri > v) throw Fault{"bounds"}; break;
    case SYSREQ: CallNative(v); break;
    // The argument bytes pushed, the native called, its arguments and
    // their count dropped again, in one instruction.
    case SYSREQ_N: Push(w), CallNative(v), Stk += w + C; break;
    // Two loads, PRI from the first address and ALT from the second.
    case LOAD2: Pri = Get(v), Alt = Get(w); break;
    case LOAD2_S: Pri = Get(Frm + v), Alt = Get(Frm + w); break;
    // A constant (the second value) stored at the first address.
    case CONST2: Set(v, w); break;
    case CONST2_S: Set(Frm + v, w); break;
    case CALL_OVL: Push(Cip), Callers.push_back(Overlay), Enter(v); break;
    case RETN_OVL: {
        if (Callers.empty()) throw Fault{"retn.ovl without a caller"};
        Frm = Pop();
        const std::int64_t back = Pop();
        Stk += Pop();
        Enter(Callers.back());
        Callers.pop_back();
        Cip = back;
        break;
    }
    case SWITCH_OVL: Jump(at, v); break;  // lands on the casetbl.ovl
    case CASETBL_OVL: OverlayCaseTable(at); break;
    case BREAK: case 0: break;  // nop
    default: throw Fault{"unsupported opcode " + std::to_string(op)};
    }
    return false;
}

}  // namespace

bool Interpreter::Load(const std::vector<std::uint8_t>& image) {
    FError.clear();
    FImage = image;
    if (image.size() < 60) return FError = "shorter than a header", false;
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(ReadLE(image.data() + at, 4)); };
    const std::uint32_t magic = static_cast<std::uint32_t>(ReadLE(image.data() + 4, 2));
    if (magic == 0xF1E2) FCell = 2;
    else if (magic == 0xF1E0) FCell = 4;
    else if (magic == 0xF1E1) FCell = 8;
    else return FError = "bad magic", false;
    if (ReadLE(image.data() + 8, 2) & 0x10) return FError = "enciphered", false;
    FCod = u32(12), FDat = u32(16), FHea = u32(20), FStp = u32(24), FCip = u32(28);
    if (!(FCod <= FDat && FDat <= FHea && FHea <= FStp && FHea <= image.size())) return FError = "bad sections", false;
    const std::uint32_t publics = u32(32), natives = u32(36), libraries = u32(40);
    const std::uint32_t nametable = u32(52), overlays = u32(56);
    FOverlays.clear();
    if (ReadLE(image.data() + 8, 2) & 0x01) {
        if (overlays > nametable || nametable > image.size()) return FError = "bad overlay table", false;
        for (std::size_t e = overlays; e + 8 <= nametable; e += 8) FOverlays.push_back({u32(e), u32(e + 4)});
        if (FOverlays.empty()) return FError = "overlays without a table", false;
    }
    const auto name = [&](std::size_t entry) {
        const std::size_t at = u32(entry + 4);
        std::string s;
        for (std::size_t i = at; i < image.size() && image[i] != 0; ++i) s += static_cast<char>(image[i]);
        return s;
    };
    FPublics.clear();
    for (std::size_t e = publics; e + 8 <= natives; e += 8) FPublics[name(e)] = u32(e);
    FNativeNames.clear();
    for (std::size_t e = natives; e + 8 <= libraries; e += 8) FNativeNames.push_back(name(e));
    return true;
}

Outcome Interpreter::Run(const std::string& publicName, std::int64_t stepLimit) {
    std::vector<ReadingNative*> natives;
    for (const std::string& n : FNativeNames) {
        const auto it = FNatives.find(n);
        natives.push_back(it == FNatives.end() ? nullptr : &it->second);
    }
    Machine m{FImage, natives, FCell, FCod, FDat - FCod, FOverlays, {}};
    m.Limit = m.CodeSize;
    m.Mem.assign(FImage.begin() + FDat, FImage.begin() + FHea);
    m.Mem.resize(FStp - FDat, 0);
    m.Hea = FHea - FDat;
    m.Stp = m.Stk = m.Frm = FStp - FDat;
    Outcome out;
    try {
        std::int64_t entry = FCip;
        if (!publicName.empty()) {
            const auto it = FPublics.find(publicName);
            if (it == FPublics.end()) throw Fault{"no public " + publicName};
            entry = it->second;
        }
        if (entry == 0xFFFFFFFFu) throw Fault{"no entry point"};
        // As the recorder starts a function: no arguments, returning to
        // the exit point at code address 0 (with overlays, overlay 0).
        m.Push(0);
        m.Push(0);
        if (FOverlays.empty()) {
            m.Cip = entry;
        } else {
            m.Callers.push_back(0);
            m.Enter(entry);
        }
        int halt = -1;
        while (!m.Step(halt)) {
            if (++out.Steps >= stepLimit) throw Fault{"step limit"};
        }
        out.Halt = halt;
    } catch (const Fault& f) {
        out.Fault = f.What;
    }
    out.Result = m.Pri;
    out.Data.assign(m.Mem.begin(), m.Mem.begin() + (FHea - FDat));
    return out;
}

}  // namespace imagerun
