/*
 * Works out how much stack and memory the compiled script needs and reports it at the end of a
 * compilation. The global functions are turned into a plain list with caller indices, and a walk
 * from callee to caller finds the most expensive call chain. The resulting estimate and the size
 * of the largest function belong in the size figures before report_statistics is called, which
 * decides from them and the options whether to print the table and whether to warn about a limit.
 */
#include "script/Statistics.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "script/FormatC.h"
#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

namespace {

// Depth first over the referrers, each function's best chain worked out
// once: a chain's use above a function is the same whichever callee it
// was reached from, so the walk stays linear in the call graph. The walk
// keeps its own stack, as a script's call chain can be deeper than the
// compiler's.
class ChainWalk {
public:
    // Only a reference to the functions is kept, so the vector must outlive the walk and must not
    // change during it.
    explicit ChainWalk(const std::vector<StackFunction>& functions)
        : FFunctions(functions), FBest(functions.size(), 0), FMark(functions.size(), Mark::New) {}

    // The largest stack use of a chain that ends in f, f included. If main uses 10 cells and calls
    // a with 5, which calls b with 3, then Best of b enters b, a and main in turn and settles them
    // in reverse as 10, 15 and 18. Later calls for a or main return the stored value. f must be a
    // valid index.
    std::int64_t Best(int f) {
        if (FMark[f] == Mark::Done) return FBest[f];
        Enter(f);
        while (!FChain.empty()) {
            Step& top = FChain.back();
            const std::vector<int>& referrers = FFunctions[top.Function].Referrers;
            if (top.Next < referrers.size()) {
                // Next moves on before the referrer is entered, so the step continues with the
                // following one when the chain comes back to it.
                const int r = referrers[top.Next++];
                if (r < 0 || r >= static_cast<int>(FFunctions.size())) continue;
                if (FMark[r] == Mark::OnChain) {
                    // A caller still on the chain closes a cycle, a function calling itself
                    // included. The edge adds nothing to Above, which keeps the walk finite; the
                    // sums are then incomplete, and estimate_stack drops them.
                    Recursion(top.Function);
                } else if (FMark[r] == Mark::Done) {
                    top.Above = std::max(top.Above, FBest[r]);
                } else {
                    Enter(r);  // top is not used past this point: the push may move it
                }
                continue;
            }
            // Copied because top refers to the element that is popped below.
            const int done = top.Function;
            FMark[done] = Mark::Done;
            FBest[done] = FFunctions[done].OwnUse + top.Above;
            FChain.pop_back();
            // The step now at the end is the function that done calls, so the finished chain is a
            // candidate for the use above it.
            if (!FChain.empty()) FChain.back().Above = std::max(FChain.back().Above, FBest[done]);
        }
        return FBest[f];
    }

    bool Recursive() const noexcept { return FRecursive; }
    int MostArguments() const noexcept { return FMostArguments; }

private:
    enum class Mark { New, OnChain, Done };

    // A function on the chain: the next referrer to look at, and the
    // largest use above it found so far.
    struct Step {
        int Function;
        std::size_t Next = 0;
        std::int64_t Above = 0;
    };

    void Enter(int f) {
        FMark[f] = Mark::OnChain;
        const StackFunction& fn = FFunctions[f];
        // Reached once per function, as only functions still marked New are entered. Arguments of
        // public functions are kept apart from the chains and added once by estimate_stack.
        if (fn.Public) FMostArguments = std::max(FMostArguments, fn.Arguments);
        FChain.push_back({f});
    }

    void Recursion(int f) {
        // The flag is set before the options are looked at, so the estimate becomes unknown even
        // when the message is held back.
        FRecursive = true;
        const Settings& o = state().Options;
        if ((o.DebugLevel & 2) == 0 && o.Verbosity <= 1) return;
        set_error_position(4, FFunctions[f].DeclarationLine);
        report_message(237, FFunctions[f].Name);
    }

    const std::vector<StackFunction>& FFunctions;
    std::vector<std::int64_t> FBest;
    std::vector<Mark> FMark;
    std::vector<Step> FChain;
    bool FRecursive = false;
    int FMostArguments = 0;
};

// A limit of zero or less is switched off, and reaching a limit exactly already counts. The data
// and stack are tested on their own because total_requirement leaves them out when they have a
// limit of their own.
bool LimitReached(const SizeFigures& f) {
    const Settings& o = state().Options;
    const std::int64_t dataStack = (state().GlobalCells + o.StackCells) * o.CellSize;
    return (o.ImageLimit > 0 && total_requirement(f) >= o.ImageLimit) ||
           (o.DataStackLimit > 0 && dataStack >= o.DataStackLimit);
}

void PrintReport(const SizeFigures& f) {
    CompilerState& cs = state();
    KscHost& host = *cs.Host;
    const Settings& o = cs.Options;
    if (cs.Messages.Warnings > 0) host.ksc_hostprint("\n");
    host.ksc_hostprintf("Header size:       %8lu bytes\n", f.HeaderSize);
    host.ksc_hostprintf("Code size:         %8lu bytes\n", f.CodeSize);
    if (o.OverlaySize == 1) {
        host.ksc_hostprintf("Largest overlay:   %8lu bytes\n", f.LargestFunction);
    } else if (o.OverlaySize > 1) {
        host.ksc_hostprintf("Max. overlay size: %8lu bytes; largest overlay=%ld bytes\n", o.OverlaySize,
                            f.LargestFunction);
    }
    host.ksc_hostprintf("Data size:         %8lu bytes\n", cs.GlobalCells * o.CellSize);
    std::string stack = FormatCArgs("Stack/heap size:   %8lu bytes; ", o.StackCells * o.CellSize) + "estimated max. use";
    switch (f.Stack.Unknown) {
        case StackUnknown::Recursion: stack += ": unknown, due to recursion"; break;
        case StackUnknown::Sleep: stack += ": unknown, due to \"sleep\" instruction"; break;
        case StackUnknown::No:
            stack += FormatCArgs("=%lu cells (%lu bytes)", f.Stack.Cells, f.Stack.Cells * o.CellSize);
            break;
    }
    host.ksc_hostprint(stack + "\n");
    std::string total = FormatCArgs("Total requirements:%8lu bytes", total_requirement(f));
    if (o.DataStackLimit > 0) total += FormatCArgs(" plus %lu bytes for data/stack", o.DataStackLimit);
    host.ksc_hostprint(total + "\n");
}

}  // namespace

// Every function that is not native is tried as the end of a chain. With a best chain of 18 cells
// and at most 1 public argument the result is 18 + 1 + 2 = 21 cells.
StackEstimate estimate_stack(const std::vector<StackFunction>& functions) {
    ChainWalk walk(functions);
    std::int64_t largest = 0;
    for (int f = 0; f < static_cast<int>(functions.size()); ++f) {
        if (!functions[f].Native) largest = std::max(largest, walk.Best(f));
    }
    // Can only be asked after the loop, since recursion is discovered by the walks. It takes
    // precedence over the use of sleep, and both return 0 cells, which mean nothing without the
    // Unknown value.
    if (walk.Recursive()) return {0, StackUnknown::Recursion};
    if (state().SleepUsed) return {0, StackUnknown::Sleep};
    return {largest + walk.MostArguments() + 2, StackUnknown::No};
}

StackEstimate estimate_program_stack() {
    const CompilerState& cs = state();
    std::vector<const symbol_record*> records;
    std::unordered_map<const symbol_record*, int> index;
    cs.Symbols.Global.ForEach([&](const symbol_record& r) {
        if (r.Kind != KIND_FUNCTION || r.Parent != nullptr) return;
        // The index is the function's position in records and so in functions too. All of them
        // must be numbered before the second loop, because a caller may come later in the table
        // than the function it calls.
        index.emplace(&r, static_cast<int>(records.size()));
        records.push_back(&r);
    });
    std::vector<StackFunction> functions;
    functions.reserve(records.size());
    for (const symbol_record* r : records) {
        StackFunction f;
        f.Name = r->Name;
        f.OwnUse = r->StackUse;
        f.Native = (r->Usage & USAGE_NATIVE) != 0;
        f.Public = (r->Usage & USAGE_PUBLIC) != 0;
        f.Arguments = static_cast<int>(r->Arguments.size());
        f.DeclarationLine = r->Line;
        for (const symbol_record* caller : r->Referrers) {
            const auto it = caller != nullptr ? index.find(caller) : index.end();
            // Callers that are null or not among the global functions have no index and are left
            // out.
            if (it != index.end()) f.Referrers.push_back(it->second);
        }
        functions.push_back(std::move(f));
    }
    return estimate_stack(functions);
}

// Functions that are native or neither used nor public are passed over, as are public ones without
// a definition. The figures are only ever raised here, so LargestFunction has to start at zero; of
// equally large functions the first one met gives the name.
void measure_largest_function(SizeFigures& figures) {
    state().Symbols.Global.ForEach([&](const symbol_record& r) {
        if (r.Kind != KIND_FUNCTION || (r.Usage & USAGE_NATIVE) || !(r.Usage & (USAGE_READ | USAGE_PUBLIC))) return;
        if ((r.Usage & USAGE_PUBLIC) && !(r.Usage & USAGE_DEFINED)) return;
        // In cells, as the overlay size is.
        const std::int64_t size = (r.CodeEnd - r.CodeAddress) / state().Options.CellSize;
        if (size > figures.LargestFunction) {
            figures.LargestFunction = size;
            figures.LargestName = r.Name;
        }
    });
}

std::int64_t total_requirement(const SizeFigures& f) {
    const Settings& o = state().Options;
    std::int64_t total = f.HeaderSize;
    if (o.OverlaySize == 1) {
        total += f.LargestFunction;
    } else if (o.OverlaySize > 1) {
        total += o.OverlaySize;
    } else {
        total += f.CodeSize;
    }
    // Data and stack count towards the total only without a limit of their own. With a header of
    // 100 bytes, 1000 bytes of code, no overlays, 50 global cells, 200 stack cells and 4 bytes per
    // cell, the total is 100 + 1000 + 250 * 4 = 2100 bytes.
    if (o.DataStackLimit <= 0) total += (state().GlobalCells + o.StackCells) * o.CellSize;
    return total;
}

void report_statistics(const SizeFigures& f) {
    const CompilerState& cs = state();
    const Settings& o = cs.Options;
    // Tight means that fewer than 33 cells would remain: with 4096 stack cells, an estimate of
    // 4064 or more brings up the report even in a quiet run. An unknown estimate does not count as
    // tight.
    const bool stackTight = f.Stack.Unknown == StackUnknown::No && f.Stack.Cells + 32 >= o.StackCells;
    const bool limit = LimitReached(f);
    if (o.Verbosity >= 2 || (o.DebugLevel & 2) != 0 || stackTight || limit) {
        PrintReport(f);
    }
    if (o.OverlaySize > 1 && f.LargestFunction > o.OverlaySize) {
        report_message(112, f.LargestName,
                       BytesText(static_cast<long long>(f.LargestFunction - o.OverlaySize) * o.CellSize));
    } else if (limit) {
        // Reported only if the overlay message was not, so one call gives at most one of the two.
        report_message(106, BytesText(static_cast<long long>(o.ImageLimit) + o.DataStackLimit));
    }
}

}  // namespace ksc
