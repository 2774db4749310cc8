/*
 * Saves text by writing a complete temporary file and then moving it over the target, and loads it
 * back as a list of lines. SaveTextLines hands WriteTextLines to ReplaceFileWith as the callback
 * that fills the stream.
 */
#include "configurator/core/Textfiles.h"

#include "base/Vystream.h"
#include "platform/FileSystem.h"
#include "platform/StringList.h"

void ReplaceFileWith(const std::string& fileName, const std::function<void(rtl::TStream&)>& write) {
    const std::string target = rtl::ExpandFileName(fileName);
    VyStream::TTempFileStream temp(rtl::ExtractFilePath(target), "txt", rtl::fmOpenWrite | rtl::fmShareDenyWrite);
    try {
        write(temp);
        // Commit stands inside the try, so a failure to replace the target also discards the
        // temporary file.
        temp.Commit(target, false);
    } catch (...) {
        temp.Discard();
        throw;
    }
}

void WriteTextLines(rtl::TStream& stream, const rtl::TStringList& lines) {
    static constexpr char Bom[] = "\xEF\xBB\xBF";
    // The length 3 leaves out the array's terminating zero.
    stream.WriteBuffer(Bom, 3);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = lines[i] + "\r\n";
        stream.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
    }
}

void SaveTextLines(const std::string& fileName, const rtl::TStringList& lines) {
    ReplaceFileWith(fileName, [&lines](rtl::TStream& stream) { WriteTextLines(stream, lines); });
}

rtl::TStringList LoadTextLines(const std::string& fileName) {
    rtl::TStringList lines;
    lines.LoadFromFile(fileName);
    return lines;
}
