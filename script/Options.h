#pragma once
// The command line of ksc_compile: options, response files, constants and
// source names, and the file names derived from them.

#include <string>
#include <string_view>

namespace ksc {

// Parses argv[1..argc-1] into state(): settings, sources, constants and
// include folders. An invalid option or value abandons with result 3; a
// response file that cannot be read is fatal error 100.
void parse_arguments(int argc, const char* const argv[]);
void parse_argument(std::string_view argument);

// The extension of name with its period, "" when it has none. The period
// must not be the first character and no folder separator ("/" or "\")
// may stand just before it or anywhere after it.
std::string_view file_extension(std::string_view name);
// Name with its extension replaced by (or, without one, extended with) ext.
std::string change_extension(std::string_view name, std::string_view ext);
// The name without its folder (either separator).
std::string_view file_name_part(std::string_view name);
// "\" becomes "/": names written for the other system still work.
std::string with_forward_slashes(std::string_view name);

// The image name and the final output name from the output name given.
void derive_file_names();

// "include/" beside the running program, else "include/" in the folder
// above it.
std::string default_include_folder();

}  // namespace ksc
