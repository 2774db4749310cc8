/*
 * Collects debug information as text while code is generated, then converts it to a binary block.
 * The add_ functions append "F:", "L:" and "S:" entries to the compiler state's DebugStrings list,
 * and describe_symbol and describe_local build the "S:" ones from symbol records.
 * write_debug_block later parses that list, adds the tags, automata and states it is given, and
 * writes everything through the host. The text formats are a contract between the two halves: a
 * changed format string needs the matching change in the parsing code.
 */
#include "script/DebugInfo.h"

#include <cstdlib>
#include <string_view>

#include "script/Declarations.h"
#include "script/FormatC.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

// Tests one bit, not a threshold: levels 2 and 3 pass, level 1 does not.
bool Symbolic(const CompilerState& cs) { return (cs.Options.DebugLevel & 2) != 0; }

struct FileEntry {
    std::uint32_t Address;
    std::string Name;
};

struct LineEntry {
    std::uint32_t Address;
    std::uint32_t Line;
};

// The integer widths are those of the binary block; ParseSymbol casts its 64-bit values down to
// them and keeps the low bits.
struct SymbolEntry {
    std::uint32_t Address;
    std::uint16_t Tag;
    std::uint32_t CodeStart;
    std::uint32_t CodeEnd;
    std::uint8_t Kind;
    std::uint8_t StorageClass;
    std::string Name;
    std::vector<std::uint32_t> Dimensions;
};

std::uint64_t Hex(std::string_view text) {
    // The copy supplies the terminating zero that strtoull needs and a string_view lacks. Parsing
    // stops at the first character that is no hex digit, and text without digits gives 0.
    return std::strtoull(std::string(text).c_str(), nullptr, 16);
}

// "S:addr tag:name start end kind class[ [ d1 d2 ]]", read from both ends
// so that a name holding blanks still parses.
SymbolEntry ParseSymbol(std::string_view s) {
    SymbolEntry e{};
    if (s.size() >= 2 && s.back() == ']') {
        const std::size_t open = s.rfind(" [ ");
        if (open != std::string_view::npos) {
            // Drops the opening " [ " and the final "]" but keeps the blank before it, so " [ 4 2
            // ]" leaves "4 2 " and the loop ends on an empty rest.
            std::string_view dims = s.substr(open + 3, s.size() - open - 4);
            s = s.substr(0, open);
            while (!dims.empty()) {
                const std::size_t blank = dims.find(' ');
                const std::string_view d = dims.substr(0, blank);
                if (!d.empty()) e.Dimensions.push_back(static_cast<std::uint32_t>(Hex(d)));
                if (blank == std::string_view::npos) break;
                dims.remove_prefix(blank + 1);
            }
        }
    }
    // The four numbers behind the name are peeled off from the right, last one first. "S:10 0:a b
    // 20 30 3 1" gives tail 20, 30, 3, 1 (hex) and leaves "S:10 0:a b", so the blank in the name
    // is never taken for a separator.
    std::uint64_t tail[4] = {};
    for (int i = 3; i >= 0; --i) {
        const std::size_t blank = s.rfind(' ');
        tail[i] = Hex(s.substr(blank + 1));
        s = s.substr(0, blank == std::string_view::npos ? 0 : blank);
    }
    s.remove_prefix(2);  // "S:"
    const std::size_t blank = s.find(' ');
    e.Address = static_cast<std::uint32_t>(Hex(s.substr(0, blank)));
    s.remove_prefix(blank == std::string_view::npos ? s.size() : blank + 1);
    // The first colon ends the tag; further colons belong to the name.
    const std::size_t colon = s.find(':');
    e.Tag = static_cast<std::uint16_t>(Hex(s.substr(0, colon)));
    e.Name = std::string(colon == std::string_view::npos ? std::string_view() : s.substr(colon + 1));
    e.CodeStart = static_cast<std::uint32_t>(tail[0]);
    e.CodeEnd = static_cast<std::uint32_t>(tail[1]);
    e.Kind = static_cast<std::uint8_t>(tail[2]);
    e.StorageClass = static_cast<std::uint8_t>(tail[3]);
    return e;
}

// Builds the block in memory, low byte first whatever the machine's own order: U32(0x12345678)
// appends 78 56 34 12.
class BlockWriter {
public:
    void U8(std::uint32_t v) { FBytes.push_back(static_cast<char>(v & 0xFF)); }
    void U16(std::uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Counts one byte past the text so that the terminating zero goes in too; the size sums in
    // write_debug_block rely on that extra byte.
    void Name(const std::string& s) { FBytes.append(s.c_str(), s.size() + 1); }
    const std::string& Bytes() const noexcept { return FBytes; }

private:
    std::string FBytes;
};

}  // namespace

void add_debug_file(const std::string& name) {
    CompilerState& cs = state();
    if (!Symbolic(cs) || cs.Pass == PASS_SCAN) return;
    cs.Lists.DebugStrings.Append(FormatCArgs("F:%I64x %s", cs.CodeIndex, name));
}

void add_debug_line(int line) {
    CompilerState& cs = state();
    if (!Symbolic(cs) || cs.Pass != PASS_GENERATE) return;
    // Turns a 1-based line into a 0-based one, 5 into 4; zero and negative values pass unchanged.
    cs.Lists.DebugStrings.Append(FormatCArgs("L:%I64x %x", cs.CodeIndex, line > 0 ? line - 1 : line));
}

void add_debug_symbol(const DebugSymbol& s) {
    CompilerState& cs = state();
    if (!Symbolic(cs) || cs.Pass != PASS_GENERATE) return;
    std::string text = FormatCArgs("S:%I64x %x:%s %I64x %I64x %x %x", s.Address, s.Tag, s.Name, s.CodeStart, s.CodeEnd,
                                   s.Kind, s.StorageClass);
    if (!s.Dimensions.empty()) {
        text += " [ ";
        // A blank follows each length, so lengths 10 and 2 give " [ a 2 ]", the ending by which
        // ParseSymbol recognises a dimension list.
        for (const std::int64_t d : s.Dimensions) text += FormatCArgs("%x ", d);
        text += "]";
    }
    cs.Lists.DebugStrings.Append(std::move(text));
}

void describe_symbol(const symbol_record& r, std::int64_t codeStart) {
    const CompilerState& cs = state();
    // An unused global is declared with the pass switched to PASS_SKIP_OUTPUT, so it stops here
    // and gets no entry.
    if (!Symbolic(cs) || cs.Pass != PASS_GENERATE) return;
    DebugSymbol d;
    const bool function = r.Kind == KIND_FUNCTION;
    d.Address = function ? r.CodeAddress : r.Value;
    d.Tag = static_cast<int>(r.Tag);
    d.Name = operator_display_name(r.Name);
    d.CodeStart = function ? r.CodeAddress : codeStart;
    // Global declarations pass the current code index as codeStart, which makes start and end
    // equal for them.
    d.CodeEnd = function ? r.CodeEnd : cs.CodeIndex;
    d.Kind = r.Kind;
    d.StorageClass = r.Storage;
    if (r.Kind == KIND_ARRAY || r.Kind == KIND_REFARRAY) {
        // The chain starts with the record itself, so a one-dimensional array records one length
        // and the outermost dimension comes first.
        for (const symbol_record* dim = &r; dim != nullptr; dim = next_dimension(*dim)) d.Dimensions.push_back(dim->Dimension);
    }
    add_debug_symbol(d);
}

void describe_local(const symbol_record& r) {
    // The further dimensions of an array are described with its first.
    const bool variable = r.Kind == KIND_VARIABLE || r.Kind == KIND_REFERENCE || r.Kind == KIND_ARRAY ||
                          r.Kind == KIND_REFARRAY;
    if (variable && r.Parent == nullptr) describe_symbol(r, r.CodeAddress);
}

bool write_debug_block(KscHost& host, int image, std::span<const DebugTag> tags,
                       std::span<const DebugAutomaton> automata, std::span<const DebugState> states) {
    StringList& strings = state().Lists.DebugStrings;
    std::vector<FileEntry> files;
    std::vector<LineEntry> lines;
    std::vector<SymbolEntry> symbols;
    for (const std::string& s : strings.Items()) {
        const std::string_view text(s);
        if (text.starts_with("F:")) {
            const std::size_t blank = text.find(' ');
            // Everything after the first blank is the name, so a path holding blanks survives.
            FileEntry e{static_cast<std::uint32_t>(Hex(text.substr(2, blank - 2))),
                        blank == std::string_view::npos ? std::string() : std::string(text.substr(blank + 1))};
            // A run of files at one address leaves its last name.
            if (!files.empty() && files.back().Address == e.Address) {
                files.back() = std::move(e);
            } else {
                files.push_back(std::move(e));
            }
        } else if (text.starts_with("L:")) {
            const std::size_t blank = text.find(' ');
            lines.push_back({static_cast<std::uint32_t>(Hex(text.substr(2, blank - 2))),
                             static_cast<std::uint32_t>(Hex(text.substr(blank + 1)))});
        } else if (text.starts_with("S:")) {
            symbols.push_back(ParseSymbol(text));
        }
    }

    // The total is the block's first field, so it is summed before anything is written. Each term
    // must equal the bytes its loop below appends, terminating zeros included; a field added there
    // has to be added here.
    std::size_t size = DebugHeaderSize;
    for (const FileEntry& f : files) size += 4 + f.Name.size() + 1;
    size += 8 * lines.size();
    // A symbol "abc" with two dimensions takes 19 + 3 + 12 = 34 bytes: 18 of fixed fields, the
    // name with its zero, and 6 per dimension.
    for (const SymbolEntry& s : symbols) size += 19 + s.Name.size() + 6 * s.Dimensions.size();
    for (const DebugTag& t : tags) size += 3 + t.Name.size();
    for (const DebugAutomaton& a : automata) size += 7 + a.Name.size();
    for (const DebugState& st : states) size += 5 + st.Name.size();

    BlockWriter w;
    w.U32(static_cast<std::uint32_t>(size));
    w.U16(DebugBlockMagic);
    w.U8(11);
    w.U8(11);
    w.U16(0);
    // The six counts stand in the order in which the tables follow, since the tables themselves
    // carry no marker or length.
    w.U16(static_cast<std::uint32_t>(files.size()));
    w.U16(static_cast<std::uint32_t>(lines.size()));
    w.U16(static_cast<std::uint32_t>(symbols.size()));
    w.U16(static_cast<std::uint32_t>(tags.size()));
    w.U16(static_cast<std::uint32_t>(automata.size()));
    w.U16(static_cast<std::uint32_t>(states.size()));
    for (const FileEntry& f : files) {
        w.U32(f.Address);
        w.Name(f.Name);
    }
    for (const LineEntry& l : lines) {
        w.U32(l.Address);
        w.U32(l.Line);
    }
    for (const SymbolEntry& s : symbols) {
        w.U32(s.Address);
        w.U16(s.Tag);
        w.U32(s.CodeStart);
        w.U32(s.CodeEnd);
        w.U8(s.Kind);
        w.U8(s.StorageClass);
        // The dimension count precedes the name, while the dimensions themselves come after it.
        w.U16(static_cast<std::uint32_t>(s.Dimensions.size()));
        w.Name(s.Name);
        for (const std::uint32_t d : s.Dimensions) {
            w.U16(0);  // no tag is recorded for a dimension
            w.U32(d);
        }
    }
    for (const DebugTag& t : tags) {
        w.U16(static_cast<std::uint32_t>(t.Value & 0xFFFF));
        w.Name(t.Name);
    }
    for (const DebugAutomaton& a : automata) {
        w.U16(static_cast<std::uint32_t>(a.Number));
        w.U32(static_cast<std::uint32_t>(a.StateVariable));
        w.Name(a.Name);
    }
    for (const DebugState& st : states) {
        w.U16(static_cast<std::uint32_t>(st.Number));
        w.U16(static_cast<std::uint32_t>(st.Automaton));
        w.Name(st.Name);
    }
    // The entries hold their own copies, so the list can go before the write; it is emptied even
    // when the write fails.
    strings.Clear();
    // A short write counts as a failure too.
    return host.ksc_imagewrite(image, w.Bytes().data(), w.Bytes().size()) == w.Bytes().size();
}

}  // namespace ksc
