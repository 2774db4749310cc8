#include "script/Patterns.h"

namespace ksc {

// Every rule is an equivalence: PRI, ALT, the stack, the heap and memory
// are the same afterwards, or differ only in a register that the matched
// text itself shows dead. A rule that is merely likely to hold never
// enters: a wrong one miscompiles without a word. The counts are the
// opcode and operand cells that one application saves.
std::vector<peephole_pattern> compiler_patterns() {
    return {
        // ---- From level 1: core instructions only ----
        // A loaded left operand saved on the stack while the right one is
        // loaded, then popped into ALT: load it into ALT in the first place.
        // PRI and ALT end the same, the pushed cell is popped again, and
        // neither right load reads ALT or the cell below the stack.
        {"load.s.pri %1!push.pri!load.s.pri %2!pop.alt!", "load.s.alt %1!load.s.pri %2!", 2, 0},
        {"load.s.pri %1!push.pri!load.pri %2!pop.alt!", "load.s.alt %1!load.pri %2!", 2, 0},
        {"load.s.pri %1!push.pri!const.pri %2!pop.alt!", "load.s.alt %1!const.pri %2!", 2, 0},
        {"load.pri %1!push.pri!load.s.pri %2!pop.alt!", "load.alt %1!load.s.pri %2!", 2, 0},
        {"load.pri %1!push.pri!load.pri %2!pop.alt!", "load.alt %1!load.pri %2!", 2, 0},
        {"load.pri %1!push.pri!const.pri %2!pop.alt!", "load.alt %1!const.pri %2!", 2, 0},
        // Two loads swapped at once by the xchg that opens the line of a
        // comparison or shift: load each into the other register, and the
        // operator (%3, one instruction without operand) finds the same
        // PRI and ALT. Loads of different registers do not depend on each
        // other.
        {"load.s.alt %1!load.s.pri %2!xchg\n~%3!", "load.s.pri %1!load.s.alt %2!%3!", 1, 0},
        {"load.s.alt %1!load.pri %2!xchg\n~%3!", "load.s.pri %1!load.alt %2!%3!", 1, 0},
        {"load.s.alt %1!const.pri %2!xchg\n~%3!", "load.s.pri %1!const.alt %2!%3!", 1, 0},
        {"load.alt %1!load.s.pri %2!xchg\n~%3!", "load.pri %1!load.s.alt %2!%3!", 1, 0},
        {"load.alt %1!load.pri %2!xchg\n~%3!", "load.pri %1!load.alt %2!%3!", 1, 0},
        {"load.alt %1!const.pri %2!xchg\n~%3!", "load.pri %1!const.alt %2!%3!", 1, 0},
        // A left operand saved across a load of the right one: xchg puts it
        // in ALT directly; the load overwrites PRI either way, and the
        // pushed cell is popped again, so the stack is unchanged.
        {"push.pri!const.pri %1!pop.alt!", "xchg!const.pri %1!", 1, 0},
        {"push.pri!load.pri %1!pop.alt!", "xchg!load.pri %1!", 1, 0},
        {"push.pri!load.s.pri %1!pop.alt!", "xchg!load.s.pri %1!", 1, 0},
        // A left operand loaded into PRI and swapped into ALT before the
        // right one is loaded: load it into ALT directly. The right load
        // overwrites PRI without reading it, so the PRI that xchg would
        // have left in place is dead.
        {"load.s.pri %1!xchg!load.s.pri %2!", "load.s.alt %1!load.s.pri %2!", 1, 0},
        {"load.s.pri %1!xchg!load.pri %2!", "load.s.alt %1!load.pri %2!", 1, 0},
        {"load.s.pri %1!xchg!const.pri %2!", "load.s.alt %1!const.pri %2!", 1, 0},
        {"load.pri %1!xchg!load.s.pri %2!", "load.alt %1!load.s.pri %2!", 1, 0},
        {"load.pri %1!xchg!load.pri %2!", "load.alt %1!load.pri %2!", 1, 0},
        {"load.pri %1!xchg!const.pri %2!", "load.alt %1!const.pri %2!", 1, 0},

        // ---- From level 2: the macro instructions ----
        {"\x02", "", 0, 0},
        // The argument count before a call or a native: PRI is the callee's
        // result afterwards, and neither reads PRI on entry.
        {"const.pri %1!push.pri!call %2!", "push.c %1!call %2!", 1, 0},
        {"const.pri %1!push.pri!sysreq %2!", "push.c %1!sysreq %2!", 1, 0},
        // x++ and x-- as values: PRI keeps the old value and the cell is
        // stepped in place; the address went through PRI only between the
        // push and the pop that restores it, ALT is never touched.
        {"load.s.pri %1!push.pri!addr.pri %1!inc.i!pop.pri!", "load.s.pri %1!inc.s %1!", 3, 0},
        {"load.s.pri %1!push.pri!addr.pri %1!dec.i!pop.pri!", "load.s.pri %1!dec.s %1!", 3, 0},
        {"load.pri %1!push.pri!const.pri %1!inc.i!pop.pri!", "load.pri %1!inc %1!", 3, 0},
        {"load.pri %1!push.pri!const.pri %1!dec.i!pop.pri!", "load.pri %1!dec %1!", 3, 0},
        // A constant added through ALT where the next instruction sets ALT
        // without reading it: add.c leaves PRI the same and only ALT
        // differs, which that instruction overwrites.
        {"const.alt %1!add!const.alt %2!", "add.c %1!const.alt %2!", 1, 0},
        {"const.alt %1!add!pop.alt!", "add.c %1!pop.alt!", 1, 0},

        // ---- Level 3: the packed forms, the same instruction in one cell ----
        // (the generator packs stack, heap, halt and its own add.c itself;
        // only staged text comes here, so fill and halt never do)
        {"\x03", "", 0, 0},
        {"push.c %0!", "push.p.c %0!", 0, 1},
        {"const.pri %0!", "const.p.pri %0!", 0, 1},
        {"const.alt %0!", "const.p.alt %0!", 0, 1},
        {"load.s.pri %0!", "load.p.s.pri %0!", 0, 1},
        {"load.s.alt %0!", "load.p.s.alt %0!", 0, 1},
        {"addr.pri %0!", "addr.p.pri %0!", 0, 1},
        {"stor.s %0!", "stor.p.s %0!", 0, 1},
        {"load.pri %0!", "load.p.pri %0!", 0, 1},
        {"load.alt %0!", "load.p.alt %0!", 0, 1},
        {"addr.alt %0!", "addr.p.alt %0!", 0, 1},
        {"stor %0!", "stor.p %0!", 0, 1},
        {"add.c %0!", "add.p.c %0!", 0, 1},
        {"inc.s %0!", "inc.p.s %0!", 0, 1},
        {"dec.s %0!", "dec.p.s %0!", 0, 1},
        {"lodb.i %0!", "lodb.p.i %0!", 0, 1},
        {"align.pri %0!", "align.p.pri %0!", 0, 1},
        {"shl.c.pri %0!", "shl.p.c.pri %0!", 0, 1},
        {"movs %0!", "movs.p %0!", 0, 1},
    };
}

}  // namespace ksc
