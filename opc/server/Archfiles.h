#pragma once
// Folders and files of the archive copies, and the version text of a
// device. Paths use "/"; the tests give false on every failure alike.

#include <cstdint>
#include <string>

namespace opcserver {

bool CreateFolder(const std::string& path);
bool IsFolder(const std::string& path);
// Without one trailing "/"; a path without one is returned unchanged.
std::string StripTrailingBackslash(const std::string& path);
// True for a folder the archive copy may write below: an empty or relative
// one would put it below the root or the working folder.
bool IsCopyFolder(const std::string& path);
// The text before the last "/" ("/" itself for a folder in the root);
// empty when the path holds none.
std::string ParentFolder(const std::string& path);
// True when the folder exists afterwards; parents are made first.
bool CreateDirectoryChain(const std::string& path);
bool FileExists(const std::string& path);
bool GetFileSize64(const std::string& path, std::uint64_t& size);
// folder/NNNNNNNN: the number in at least eight decimal digits.
std::string DeviceFolderPath(const std::string& folder, std::uint32_t number);
// folder/NNNNNNNN/XXXXXXXX: the tape in at least eight upper-case hex digits.
std::string TapeFilePath(const std::string& folder, std::uint32_t number, std::uint32_t tape);
// "vMAJOR.MINOR.BUILD" as major << 24 | minor << 16 | build << 8; 0 unless
// all three numbers are there. Numbers above 255 spill into the byte above,
// as the devices' own readers do.
std::uint32_t ParseVersionText(const std::string& text);

}  // namespace opcserver
