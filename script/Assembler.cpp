#include "script/Assembler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "script/Cipher.h"
#include "script/CodeGen.h"
#include "script/DebugInfo.h"
#include "script/Host.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"
#include "script/States.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

using K = OperandKind;
constexpr std::uint8_t C = SECTION_CODE_OUT;
constexpr std::uint8_t D = SECTION_DATA_OUT;

// In opcode order; instruction_table() sorts it once.
constexpr InstructionEntry Instructions[] = {
    {0, "nop", C, K::None}, {0, "case", C, K::Case}, {0, "case.ovl", C, K::OverlayCase},
    {0, "code", C, K::Section}, {0, "data", D, K::Section}, {0, "dump", D, K::Dump},
    {0, "stksize", 0, K::Ignored},
    {1, "load.pri", C, K::Value}, {2, "load.alt", C, K::Value}, {3, "load.s.pri", C, K::Value},
    {4, "load.s.alt", C, K::Value}, {5, "lref.s.pri", C, K::Value}, {6, "lref.s.alt", C, K::Value},
    {7, "load.i", C, K::None}, {8, "lodb.i", C, K::Value}, {9, "const.pri", C, K::Value},
    {10, "const.alt", C, K::Value}, {11, "addr.pri", C, K::Value}, {12, "addr.alt", C, K::Value},
    {13, "stor", C, K::Value}, {14, "stor.s", C, K::Value}, {15, "sref.s", C, K::Value},
    {16, "stor.i", C, K::None}, {17, "strb.i", C, K::Value}, {18, "align.pri", C, K::Value},
    {19, "lctrl", C, K::Value}, {20, "sctrl", C, K::Value},
    {21, "xchg", C, K::None}, {22, "push.pri", C, K::None}, {23, "push.alt", C, K::None},
    {24, "pushr.pri", C, K::None}, {25, "pop.pri", C, K::None}, {26, "pop.alt", C, K::None},
    {27, "pick", C, K::Value}, {28, "stack", C, K::Value}, {29, "heap", C, K::Value},
    {30, "proc", C, K::None}, {31, "ret", C, K::None}, {32, "retn", C, K::None},
    {33, "call", C, K::Call}, {34, "jump", C, K::Jump}, {35, "jzer", C, K::Jump}, {36, "jnz", C, K::Jump},
    {37, "shl", C, K::None}, {38, "shr", C, K::None}, {39, "sshr", C, K::None},
    {40, "shl.c.pri", C, K::Value}, {41, "shl.c.alt", C, K::Value}, {42, "smul", C, K::None},
    {43, "sdiv", C, K::None}, {44, "add", C, K::None}, {45, "sub", C, K::None}, {46, "and", C, K::None},
    {47, "or", C, K::None}, {48, "xor", C, K::None}, {49, "not", C, K::None}, {50, "neg", C, K::None},
    {51, "invert", C, K::None}, {52, "eq", C, K::None}, {53, "neq", C, K::None},
    {54, "sless", C, K::None}, {55, "sleq", C, K::None}, {56, "sgrtr", C, K::None},
    {57, "sgeq", C, K::None}, {58, "inc.pri", C, K::None}, {59, "inc.alt", C, K::None},
    {60, "inc.i", C, K::None}, {61, "dec.pri", C, K::None}, {62, "dec.alt", C, K::None},
    {63, "dec.i", C, K::None},
    {64, "movs", C, K::Value}, {65, "cmps", C, K::Value}, {66, "fill", C, K::Value},
    {67, "halt", C, K::Value}, {68, "bounds", C, K::Value}, {69, "sysreq", C, K::Value},
    {70, "switch", C, K::Jump}, {71, "swap.pri", C, K::None}, {72, "swap.alt", C, K::None},
    {73, "break", C, K::None}, {74, "casetbl", C, K::None},
    {77, "call.ovl", C, K::Value}, {78, "retn.ovl", C, K::None}, {79, "switch.ovl", C, K::Jump},
    {80, "casetbl.ovl", C, K::None},
    {81, "lidx", C, K::None}, {82, "lidx.b", C, K::Value}, {83, "idxaddr", C, K::None},
    {84, "idxaddr.b", C, K::Value}, {85, "push.c", C, K::Value}, {86, "push", C, K::Value},
    {87, "push.s", C, K::Value}, {88, "push.adr", C, K::Value}, {89, "pushr.c", C, K::Value},
    {90, "pushr.s", C, K::Value}, {91, "pushr.adr", C, K::Value}, {92, "jeq", C, K::Jump},
    {93, "jneq", C, K::Jump}, {94, "jsless", C, K::Jump}, {95, "jsleq", C, K::Jump},
    {96, "jsgrtr", C, K::Jump}, {97, "jsgeq", C, K::Jump}, {98, "sdiv.inv", C, K::None},
    {99, "sub.inv", C, K::None}, {100, "add.c", C, K::Value}, {101, "smul.c", C, K::Value},
    {102, "zero.pri", C, K::None}, {103, "zero.alt", C, K::None}, {104, "zero", C, K::Value},
    {105, "zero.s", C, K::Value}, {106, "eq.c.pri", C, K::Value}, {107, "eq.c.alt", C, K::Value},
    {108, "inc", C, K::Value}, {109, "inc.s", C, K::Value}, {110, "dec", C, K::Value},
    {111, "dec.s", C, K::Value}, {112, "sysreq.n", C, K::TwoValues}, {113, "pushm.c", C, K::List},
    {114, "pushm", C, K::List}, {115, "pushm.s", C, K::List}, {116, "pushm.adr", C, K::List},
    {117, "pushrm.c", C, K::List}, {118, "pushrm.s", C, K::List}, {119, "pushrm.adr", C, K::List},
    {120, "load2", C, K::TwoValues}, {121, "load2.s", C, K::TwoValues}, {122, "const", C, K::TwoValues},
    {123, "const.s", C, K::TwoValues},
    {124, "load.p.pri", C, K::Packed}, {125, "load.p.alt", C, K::Packed}, {126, "load.p.s.pri", C, K::Packed},
    {127, "load.p.s.alt", C, K::Packed}, {128, "lref.p.s.pri", C, K::Packed},
    {129, "lref.p.s.alt", C, K::Packed}, {130, "lodb.p.i", C, K::Packed}, {131, "const.p.pri", C, K::Packed},
    {132, "const.p.alt", C, K::Packed}, {133, "addr.p.pri", C, K::Packed}, {134, "addr.p.alt", C, K::Packed},
    {135, "stor.p", C, K::Packed}, {136, "stor.p.s", C, K::Packed}, {137, "sref.p.s", C, K::Packed},
    {138, "strb.p.i", C, K::Packed}, {139, "lidx.p.b", C, K::Packed}, {140, "idxaddr.p.b", C, K::Packed},
    {141, "align.p.pri", C, K::Packed}, {142, "push.p.c", C, K::Packed}, {143, "push.p", C, K::Packed},
    {144, "push.p.s", C, K::Packed}, {145, "push.p.adr", C, K::Packed}, {146, "pushr.p.c", C, K::Packed},
    {147, "pushr.p.s", C, K::Packed}, {148, "pushr.p.adr", C, K::Packed},
    {149, "pushm.p.c", C, K::PackedList}, {150, "pushm.p", C, K::PackedList},
    {151, "pushm.p.s", C, K::PackedList}, {152, "pushm.p.adr", C, K::PackedList},
    {153, "pushrm.p.c", C, K::PackedList}, {154, "pushrm.p.s", C, K::PackedList},
    {155, "pushrm.p.adr", C, K::PackedList},
    {156, "stack.p", C, K::Packed}, {157, "heap.p", C, K::Packed}, {158, "shl.p.c.pri", C, K::Packed},
    {159, "shl.p.c.alt", C, K::Packed}, {160, "add.p.c", C, K::Packed}, {161, "smul.p.c", C, K::Packed},
    {162, "zero.p", C, K::Packed}, {163, "zero.p.s", C, K::Packed}, {164, "eq.p.c.pri", C, K::Packed},
    {165, "eq.p.c.alt", C, K::Packed}, {166, "inc.p", C, K::Packed}, {167, "inc.p.s", C, K::Packed},
    {168, "dec.p", C, K::Packed}, {169, "dec.p.s", C, K::Packed}, {170, "movs.p", C, K::Packed},
    {171, "cmps.p", C, K::Packed}, {172, "fill.p", C, K::Packed}, {173, "halt.p", C, K::Packed},
    {174, "bounds.p", C, K::Packed},
};
static_assert(std::size(Instructions) == 179);

constexpr std::size_t HeaderBytes = 60;
constexpr std::uint32_t NoEntry = 0xFFFFFFFFu;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
const char* SkipBlanks(const char* p) {
    while (*p != '\0' && IsBlank(*p)) ++p;
    return p;
}

// A hexadecimal term with its own sign, or a sum of them joined by "+".
std::int64_t ParseNumber(const char*& p) {
    p = SkipBlanks(p);
    std::uint64_t sum = 0;
    for (;;) {
        const bool negative = *p == '-';
        if (negative) ++p;
        std::uint64_t term = 0;
        for (int d; (d = hex_digit(*p)) >= 0; ++p) term = (term << 4) | static_cast<unsigned>(d);
        sum += negative ? ~term + 1 : term;
        if (*p != '+') break;
        ++p;
    }
    return static_cast<std::int64_t>(sum);
}

// Fatal 110 naming the assembler line: the generator wrote something the
// assembler cannot place, and every address after it would be wrong.
[[noreturn]] void BadLine(int line, std::string_view text) {
    std::string what = "строка ассемблера " + std::to_string(line) + ": ";
    what.append(text.substr(0, 64));
    while (!what.empty() && IsBlank(what.back())) what.pop_back();
    set_error_position(3);
    report_message(110, what);
    throw Abandoned{ResultErrors};
}

struct Assembly {
    KscHost& Host;
    int Image = 0;  // 0 while only sizes are asked for
    int CellSize = 4;
    std::vector<std::int64_t> Labels;
    bool Failed = false;
    int Line = 0;
    const char* LineText = "";

    void Cell(std::int64_t v) {
        if (Image != 0 && !write_cell(Host, Image, v)) Failed = true;
    }
    std::int64_t Label(const char*& p) {
        const std::int64_t n = ParseNumber(p);
        if (n < 0 || n >= static_cast<std::int64_t>(Labels.size())) BadLine(Line, LineText);
        return Labels[static_cast<std::size_t>(n)];
    }
    std::int64_t CallTarget(const char*& p) {
        p = SkipBlanks(p);
        if ((p[0] == 'l' || p[0] == 'L') && p[1] == '.') {
            p += 2;
            return Label(p);
        }
        const char* end = p;
        while (*end != '\0' && !IsBlank(*end)) ++end;
        const symbol_record* f = find_global(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
        if (f == nullptr || f->Kind != KIND_FUNCTION) BadLine(Line, LineText);
        p = end;
        return f->CodeAddress;
    }
    // Writes (or only measures) one line's operands; the bytes it takes.
    std::int64_t Operands(const InstructionEntry& e, const char* p, std::int64_t here);
};

std::int64_t Assembly::Operands(const InstructionEntry& e, const char* p, std::int64_t here) {
    const std::int64_t c = CellSize;
    const int half = CellSize * 4;
    switch (e.Kind) {
    case K::None:
        Cell(e.Opcode);
        return c;
    case K::Value: {
        const std::int64_t v = ParseNumber(p);
        Cell(e.Opcode), Cell(v);
        return 2 * c;
    }
    case K::Packed: {
        const std::int64_t v = ParseNumber(p);
        Cell(static_cast<std::int64_t>(static_cast<std::uint64_t>(e.Opcode) | (static_cast<std::uint64_t>(v) << half)));
        return c;
    }
    case K::TwoValues: {
        const std::int64_t a = ParseNumber(p);
        const std::int64_t b = ParseNumber(p);
        Cell(e.Opcode), Cell(a), Cell(b);
        return 3 * c;
    }
    case K::List:
    case K::PackedList: {
        const std::int64_t n = ParseNumber(p);
        if (n < 0 || n > static_cast<std::int64_t>(AssemblerLineLimit)) BadLine(Line, LineText);
        if (e.Kind == K::List) {
            Cell(e.Opcode), Cell(n);
        } else {
            Cell(static_cast<std::int64_t>(static_cast<std::uint64_t>(e.Opcode) | (static_cast<std::uint64_t>(n) << half)));
        }
        for (std::int64_t i = 0; i < n; ++i) Cell(ParseNumber(p));
        return (n + (e.Kind == K::List ? 2 : 1)) * c;
    }
    case K::Jump:
        if (Image != 0) {
            const std::int64_t target = Label(p);
            Cell(e.Opcode), Cell(target - here);
        }
        return 2 * c;
    case K::Call:
        if (Image != 0) {
            const std::int64_t target = CallTarget(p);
            Cell(e.Opcode), Cell(target - here);
        }
        return 2 * c;
    case K::Case: {
        const std::int64_t v = ParseNumber(p);
        if (Image != 0) {
            const std::int64_t target = Label(p);
            Cell(v), Cell(target - here);
        }
        return 2 * c;
    }
    case K::OverlayCase: {
        const std::int64_t a = ParseNumber(p);
        const std::int64_t b = ParseNumber(p);
        Cell(a), Cell(b);
        return 2 * c;
    }
    case K::Dump: {
        std::int64_t n = 0;
        for (p = SkipBlanks(p); *p != '\0'; p = SkipBlanks(p), ++n) {
            const char* before = p;
            Cell(ParseNumber(p));
            if (p == before) BadLine(Line, LineText);
        }
        return n * c;
    }
    case K::Section:
    case K::Ignored:
        return 0;
    }
    return 0;
}

// Little-endian field writers for the header and the tables.
struct Bytes {
    KscHost& Host;
    int Image;
    bool& Failed;
    void Put(const void* b, std::size_t n) {
        if (Host.ksc_imagewrite(Image, b, n) != n) Failed = true;
    }
    void U16(std::uint32_t v) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        Put(b, 2);
    }
    void U32(std::uint64_t v) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        Put(b, 4);
    }
    void Name(const std::string& s) { Put(s.c_str(), s.size() + 1); }
};

struct TableEntry {
    std::int64_t Value = 0;
    std::string Name;
};

struct ImageTables {
    std::vector<TableEntry> Publics, Natives, Libraries, PublicVariables, Tags;
    std::vector<std::pair<std::int64_t, std::int64_t>> Overlays;  // offset, size
    const symbol_record* Entry = nullptr;
    std::size_t NameBytes = 2;
};

ImageTables CollectTables(const CompilerState& cs) {
    ImageTables t;
    const bool overlays = cs.Options.OverlaySize > 0;
    std::vector<const symbol_record*> natives;
    for (const CodePiece& piece : cs.CodeGen.Pieces) {
        if (overlays && piece.Size > 0) t.Overlays.emplace_back(piece.Start, piece.Size);
    }
    cs.Symbols.Global.ForEach([&](const symbol_record& r) {
        if (r.Kind == KIND_FUNCTION) {
            const std::uint16_t u = r.Usage;
            if ((u & USAGE_DEFINED) && (u & USAGE_PUBLIC)) {
                t.Publics.push_back({overlays ? r.Index : r.CodeAddress, r.Name});
            }
            // A native's number is its Value; Index is -1 for one given a
            // number of its own ("= n"), which the table does not list.
            if ((u & USAGE_NATIVE) && (u & USAGE_READ) && r.Index >= 0 && r.Value >= 0) {
                const auto n = static_cast<std::size_t>(r.Value);
                if (natives.size() <= n) natives.resize(n + 1);
                natives[n] = &r;
            }
            if ((u & USAGE_DEFINED) && (r.Attributes & ATTR_ENTRY)) t.Entry = &r;
            if (overlays && (u & USAGE_DEFINED) && !(u & USAGE_NATIVE) && (u & (USAGE_READ | USAGE_PUBLIC))) {
                if (r.Name != "entry") t.Overlays.emplace_back(r.CodeAddress, r.CodeEnd - r.CodeAddress);
                for (const StateImplementation& s : r.States) t.Overlays.emplace_back(s.CodeStart, s.CodeEnd - s.CodeStart);
            }
        } else if (r.Kind == KIND_VARIABLE && (r.Usage & USAGE_PUBLIC) && (r.Usage & (USAGE_READ | USAGE_WRITTEN))) {
            t.PublicVariables.push_back({r.Value, r.Name});
        }
    });
    for (const symbol_record* n : natives) {
        if (n == nullptr) continue;
        t.Natives.push_back({0, cs.Lists.Aliases.find_alias(n->Name).value_or(n->Name)});
    }
    if (cs.Options.WriteLibraryTable) {
        for (const NameValueItem& lib : cs.Symbols.Libraries.All()) {
            if (lib.Value > 0) t.Libraries.push_back({0, lib.Name});
        }
    }
    for (const NameValueItem& tag : cs.Symbols.Tags.All()) {
        const auto v = static_cast<std::uint64_t>(tag.Value);
        if (v & 0x80000000u) t.Tags.push_back({static_cast<std::int64_t>(v & 0x7FFFFFFFu), tag.Name});
    }
    for (const auto* list : {&t.Publics, &t.Natives, &t.Libraries, &t.PublicVariables, &t.Tags}) {
        for (const TableEntry& e : *list) t.NameBytes += e.Name.size() + 1;
    }
    return t;
}

std::uint16_t ImageFlags(const CompilerState& cs) {
    std::uint16_t flags = 0;
    if (cs.Options.OverlaySize > 0) flags |= 0x01;
    if (cs.Options.DebugLevel & 2) flags |= 0x02;
    if ((cs.Options.DebugLevel & 3) == 0) flags |= 0x04;
    if (cs.SleepUsed) flags |= 0x08;
    if (cs.Options.CipherKey != 0) flags |= 0x10;
    return flags;
}

std::uint16_t Magic(int cellSize) {
    switch (cellSize) {
    case 2: return 0xF1E2;
    case 8: return 0xF1E1;
    default: return 0xF1E0;
    }
}

// The header, the zero padding, the tables and the name table; cod.
std::int64_t WriteHeader(CompilerState& cs, int image, std::int64_t codeSize, std::int64_t dataSize, bool& failed) {
    KscHost& host = *cs.Host;
    const ImageTables t = CollectTables(cs);
    const std::size_t align = static_cast<std::size_t>(std::max(1, cs.Options.DataAlignment));
    std::size_t pad = align - (HeaderBytes + t.NameBytes) % align;
    if (pad == align) pad = 0;

    const std::uint64_t publics = HeaderBytes;
    const std::uint64_t natives = publics + 8 * t.Publics.size();
    const std::uint64_t libraries = natives + 8 * t.Natives.size();
    const std::uint64_t pubvars = libraries + 8 * t.Libraries.size();
    const std::uint64_t tags = pubvars + 8 * t.PublicVariables.size();
    const std::uint64_t overlays = tags + 8 * t.Tags.size();
    const std::uint64_t nametable = overlays + 8 * t.Overlays.size();
    const std::uint64_t cod = nametable + t.NameBytes + pad;
    const std::uint64_t dat = cod + static_cast<std::uint64_t>(codeSize);
    const std::uint64_t hea = dat + static_cast<std::uint64_t>(dataSize);
    const std::uint64_t stp = hea + static_cast<std::uint64_t>(cs.Options.StackCells * cs.Options.CellSize);
    std::uint64_t cip = NoEntry;
    if (t.Entry != nullptr) {
        cip = static_cast<std::uint64_t>(cs.Options.OverlaySize > 0 ? t.Entry->Index : t.Entry->CodeAddress);
    }

    Bytes out{host, image, failed};
    host.ksc_imageseek(image, 0);
    out.U32(hea);
    out.U16(Magic(cs.Options.CellSize));
    const std::uint8_t versions[2] = {11, 11};
    out.Put(versions, 2);
    out.U16(ImageFlags(cs));
    out.U16(8);
    for (const std::uint64_t v : {cod, dat, hea, stp, cip, publics, natives, libraries, pubvars, tags, nametable, overlays}) {
        out.U32(v);
    }
    const std::vector<std::uint8_t> zeros(cod - HeaderBytes, 0);
    out.Put(zeros.data(), zeros.size());

    std::uint64_t nameAt = nametable + 2;
    const auto table = [&](const std::vector<TableEntry>& entries, std::uint64_t at) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            host.ksc_imageseek(image, at + 8 * i);
            out.U32(static_cast<std::uint64_t>(entries[i].Value));
            out.U32(nameAt);
            host.ksc_imageseek(image, nameAt);
            out.Name(entries[i].Name);
            nameAt += entries[i].Name.size() + 1;
        }
    };
    table(t.Publics, publics);
    table(t.Natives, natives);
    table(t.Libraries, libraries);
    table(t.PublicVariables, pubvars);
    table(t.Tags, tags);
    host.ksc_imageseek(image, nametable);
    out.U16(31);
    host.ksc_imageseek(image, overlays);
    for (const auto& [offset, size] : t.Overlays) out.U32(static_cast<std::uint64_t>(offset)), out.U32(static_cast<std::uint64_t>(size));
    host.ksc_imageseek(image, cod);
    return static_cast<std::int64_t>(cod);
}

// One pass over the text. Pass 0 sets the labels and measures; passes 1
// and 2 write the code and the data sections. Returns the bytes passed.
std::int64_t RunPass(Assembly& a, MemoryFile& text, int pass) {
    KscHost& host = a.Host;
    const std::span<const InstructionEntry> table = instruction_table();
    host.ksc_listrewind(text);
    char line[AssemblerLineLimit + 1];
    std::int64_t here = 0;
    a.Line = 0;
    while (host.ksc_listread(text, line, sizeof line) != nullptr) {
        ++a.Line;
        a.LineText = line;
        const std::size_t length = std::strlen(line);
        if (length == AssemblerLineLimit && line[length - 1] != '\n') BadLine(a.Line, line);
        if (char* comment = std::strchr(line, ';')) *comment = '\0';
        const char* p = SkipBlanks(line);
        if (*p == '\0') continue;
        if ((p[0] == 'l' || p[0] == 'L') && p[1] == '.') {
            if (pass == 0) {
                const char* n = p + 2;
                const std::int64_t label = ParseNumber(n);
                if (label < 0 || label >= static_cast<std::int64_t>(a.Labels.size())) BadLine(a.Line, line);
                a.Labels[static_cast<std::size_t>(label)] = here;
            }
            continue;
        }
        // The generator marks an overlay's "proc" with "/index": a note for
        // the reader, not part of the mnemonic.
        const char* end = p;
        while (*end != '\0' && !IsBlank(*end) && *end != '/') ++end;
        const int index = find_instruction(std::string_view(p, static_cast<std::size_t>(end - p)));
        if (index == 0) BadLine(a.Line, line);
        const InstructionEntry& e = table[static_cast<std::size_t>(index)];
        const auto wanted = static_cast<std::uint8_t>(pass == 0 ? int{SECTION_CODE_OUT} : pass);
        if (e.Section != wanted) continue;
        here += a.Operands(e, end, here);
    }
    return here;
}

std::vector<DebugTag> DebugTags(const CompilerState& cs) {
    std::vector<DebugTag> tags;
    for (const NameValueItem& t : cs.Symbols.Tags.All()) tags.push_back({t.Value, t.Name});
    return tags;
}

}  // namespace

std::span<const InstructionEntry> instruction_table() {
    static const std::array<InstructionEntry, 180> sorted = [] {
        std::array<InstructionEntry, 180> t{};
        std::copy(std::begin(Instructions), std::end(Instructions), t.begin() + 1);
        std::sort(t.begin() + 1, t.end(), [](const InstructionEntry& x, const InstructionEntry& y) { return x.Name < y.Name; });
        return t;
    }();
    return sorted;
}

int find_instruction(std::string_view mnemonic) {
    if (mnemonic.empty() || mnemonic.size() >= 30) return 0;
    std::string lower(mnemonic);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::span<const InstructionEntry> t = instruction_table();
    const auto it = std::lower_bound(t.begin() + 1, t.end(), lower,
                                     [](const InstructionEntry& e, const std::string& name) { return e.Name < name; });
    return it != t.end() && it->Name == lower ? static_cast<int>(it - t.begin()) : 0;
}

bool write_cell(KscHost& host, int image, std::int64_t value) {
    const Settings& o = state().Options;
    auto v = static_cast<std::uint64_t>(value);
    if (o.CipherKey != 0) {
        const std::uint64_t low = keeloq_encrypt(static_cast<std::uint32_t>(v), o.CipherKey);
        const std::uint64_t high = o.CellSize == 8 ? keeloq_encrypt(static_cast<std::uint32_t>(v >> 32), o.CipherKey)
                                                   : (v >> 32);
        v = (high << 32) | low;
    }
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    const auto c = static_cast<std::size_t>(o.CellSize);
    return host.ksc_imagewrite(image, bytes, c) == c;
}

std::int64_t assemble_image(int image, MemoryFile& text) {
    CompilerState& cs = state();
    Assembly a{*cs.Host};
    a.CellSize = cs.Options.CellSize;
    a.Labels.assign(static_cast<std::size_t>(std::max(0, cs.CodeGen.Labels)), 0);
    const std::int64_t codeSize = RunPass(a, text, 0);
    // The header needs the data size first: the dump lines measured unwritten.
    const std::int64_t data = RunPass(a, text, SECTION_DATA_OUT);
    bool failed = false;
    const std::int64_t cod = WriteHeader(cs, image, codeSize, data, failed);
    a.Image = image;
    RunPass(a, text, SECTION_CODE_OUT);
    RunPass(a, text, SECTION_DATA_OUT);
    failed = failed || a.Failed;
    if (!failed && (cs.Options.DebugLevel & 2)) {
        const std::vector<DebugTag> tags = DebugTags(cs);
        std::vector<DebugAutomaton> automata;
        for (const NameValueItem& m : cs.Automata.Automata.All()) automata.push_back({m.Index, m.Value, m.Name});
        std::vector<DebugState> states;
        for (const NameValueItem& s : cs.Automata.States.All()) states.push_back({static_cast<int>(s.Value), s.Index, s.Name});
        if (!write_debug_block(*cs.Host, image, tags, automata, states)) failed = true;
    }
    if (failed) report_message(101, "disk full");
    return cod;
}

}  // namespace ksc
