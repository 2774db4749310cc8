#pragma once
// The editors' exchange files: UTF-8 with a byte-order mark, CR LF line
// ends, written into a temporary file beside the target that replaces it
// only once the whole text is down, so a failed export leaves the previous
// file as it was and no partial one.

#include <functional>
#include <string>

namespace rtl {
class TStream;
class TStringList;
}  // namespace rtl

// Runs write on a temporary file in the target's folder, then puts it in
// the target's place; anything write raises discards the temporary file
// and is raised again.
void ReplaceFileWith(const std::string& fileName, const std::function<void(rtl::TStream&)>& write);
// The byte-order mark, then each line and CR LF, one write per line.
void WriteTextLines(rtl::TStream& stream, const rtl::TStringList& lines);
void SaveTextLines(const std::string& fileName, const rtl::TStringList& lines);
// The file's lines, decoded by its byte-order mark (UTF-8 without one).
rtl::TStringList LoadTextLines(const std::string& fileName);
