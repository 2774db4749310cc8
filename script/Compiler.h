#pragma once
// The script compiler's entry point and the steps of one compilation.
//
// ksc_compile runs a whole compilation over one host: it parses the
// arguments, opens the input and the outputs, runs the scanning passes and
// the generating pass, closes everything and reports the counts. A fatal
// error anywhere leaves through abandon(); every table, list and file of
// the compilation is released on every way out.

#include <cstdint>
#include <string>
#include <vector>

#include "script/Host.h"

// argv[0] (a program name) is not read. 0 on success (warnings allowed),
// 1 when errors were given or the host stopped the compilation, 3 when the
// arguments were invalid and nothing was compiled.
int ksc_compile(ksc::KscHost& host, int argc, const char* const argv[]);

namespace ksc {

// Steps 1 to 10 of a compilation, for tests of a single pass: arguments,
// file names, the concatenated input, the opened input and outputs, the
// skipped lines; afterwards the pass is PASS_SCAN. Call after
// begin_compilation; may abandon().
void prepare_compilation(int argc, const char* const argv[]);

// Joins the sources into a host temporary file, each preceded by
// `#file "name"` and `#line 0` and ending with a line end; the file's name.
std::string concatenate_sources();

// Prepares a scanning pass: per-pass lists cleared, the settings of the
// command line restored, the input rewound to its start.
void begin_scanning_pass();
// Prepares the generating pass likewise (the heap-balance queue is kept).
void begin_generating_pass();

// A constant every compilation starts with; Bool marks the tag "bool"
// (the others are untagged).
struct PredefinedConstant {
    const char* Name;
    std::int64_t Value;
    bool Bool = false;
};
// The predefined constants for the current settings, in their order.
std::vector<PredefinedConstant> predefined_constants();

// Writes the heading of a "-l" listing.
void write_listing_heading();

}  // namespace ksc
