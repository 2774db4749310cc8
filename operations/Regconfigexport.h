#pragma once
// The configuration as a sectioned text file for other programs and for
// people: Russian section and key names, one section per channel and
// function block.

#include <string>

class TRegConfig;
namespace rtl {
class TIniDocument;
}

// Writes the configuration into the document (which it neither clears,
// saves nor frees) and returns 0. A text list index outside its list ends
// the export with that list's error; what was written so far stays.
int ExportConfigIni(const TRegConfig& config, rtl::TIniDocument& ini);

// Exports into a new document and writes it as UTF-16 through a temporary
// file beside the target, which replaces the target only once complete; a
// failure leaves an existing file as it was.
void SaveConfigIni(const TRegConfig& config, const std::string& fileName);

// Control characters of device texts as backslash escapes ("\r", "\n",
// "\t", "\xHH"), so that no text can start a key or section of its own.
std::string EscapeIniText(const std::string& text);
