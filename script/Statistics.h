#pragma once
// The size report at the end of a compilation, the limit checks after it,
// and the estimate of the largest stack use over the call chains.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ksc {

// One function as the stack estimate sees it.
struct StackFunction {
    std::string Name;           // the readable name, for warning 237
    std::int64_t OwnUse = 0;    // its own largest stack use in cells
    std::vector<int> Referrers; // indexes of the functions that refer to it
    bool Native = false;
    bool Public = false;
    int Arguments = 0;
    int DeclarationLine = 0;
};

enum class StackUnknown { No, Recursion, Sleep };

struct StackEstimate {
    std::int64_t Cells = 0;
    StackUnknown Unknown = StackUnknown::No;
};

// The largest sum of own uses along a chain of referrers, plus the largest
// argument count of the public functions met, plus 2. A referrer already
// on the chain is recursion: the estimate is unknown, and with debug bit 1
// or a verbosity above 1 warning 237 names the function whose referrer
// closed the loop. A program using sleep has no estimate either.
StackEstimate estimate_stack(const std::vector<StackFunction>& functions);

// The estimate over the functions of the global symbol list, each with
// its callers as its referrers.
StackEstimate estimate_program_stack();

// What the size report needs beyond the settings.
struct SizeFigures {
    std::int64_t HeaderSize = 0;   // bytes
    std::int64_t CodeSize = 0;     // bytes
    StackEstimate Stack;
    std::int64_t LargestFunction = 0;  // the largest code range of a used function
    std::string LargestName;           // its readable name
};

// The largest code range of a used function, and its name.
void measure_largest_function(SizeFigures& figures);

// The total the image needs: header and code (or the overlay), plus data
// and stack when no data-plus-stack limit is set.
std::int64_t total_requirement(const SizeFigures& figures);

// After a compilation without errors and without an error file: prints the
// report when asked or needed, then reports fatal error 112 for an overlay
// too large or 106 for a limit reached.
void report_statistics(const SizeFigures& figures);

}  // namespace ksc
