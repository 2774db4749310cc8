#pragma once
// File names and the file system: path parts, existence, deletion, renaming,
// folders, sizes and finding files by mask.

#include <cstdint>
#include <string>
#include <vector>

namespace rtl {

inline constexpr char PathDelim = '/';

// The folder part with its trailing delimiter ("" when there is none).
std::string ExtractFilePath(const std::string& FileName);
// The folder part without its trailing delimiter (except for "/").
std::string ExtractFileDir(const std::string& FileName);
std::string ExtractFileName(const std::string& FileName);
// The extension with its dot, "" when the name has none.
std::string ExtractFileExt(const std::string& FileName);
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
std::string IncludeTrailingPathDelimiter(const std::string& Path);
// "/" stays "/": the root is not turned into an empty, relative path.
std::string ExcludeTrailingPathDelimiter(const std::string& Path);
// An absolute name with "." and ".." resolved by the text alone.
std::string ExpandFileName(const std::string& FileName);

// Creates the folder and every missing folder above it; true when it
// exists afterwards. An empty name raises EInOutError.
bool ForceDirectories(const std::string& Dir);
// True for anything but a folder (a symbolic link is taken for its target).
bool FileExists(const std::string& FileName);
// Why FileName names no file to open, in the user's words; "" for a regular
// file or a link to one. Anything else is refused before an open could block
// on it (a pipe, a terminal) or read it without end (a device): see
// FileKindReason. A name the system cannot look up gives FileErrorReason of
// the failure, whose code goes to Error when it is given (0 otherwise).
std::string NotAFileReason(const std::string& FileName, int* Error = nullptr);
// "" for a regular file's mode (st_mode); else what it is instead: "это
// папка, а не файл", "это канал (FIFO), а не файл", "это устройство, а не
// файл", "это сокет, а не файл", "это не файл".
std::string FileKindReason(unsigned Mode);
// A failed call on a file in the user's words ("на диске нет места"); the
// system's text (SysErrorMessage) for a code without words of ours.
std::string FileErrorReason(int Code);
bool DirectoryExists(const std::string& Dir);
bool DeleteFile(const std::string& FileName);
// Refuses to replace an existing NewName, so nothing is lost silently.
bool RenameFile(const std::string& OldName, const std::string& NewName);
bool RemoveDir(const std::string& Dir);
// Bytes, -1 when the file is missing or is a folder.
std::int64_t FileSize(const std::string& FileName);
// The folder for temporary files ($TMPDIR, else /tmp), with its delimiter.
std::string GetTempDir();

// The calling thread's last system error code (errno) and its text.
int GetLastError();
void SetLastError(int Code);
std::string LastErrorMessage();

// Attribute bits of found entries and of the FindFiles filter.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faNormal = 0x80;
inline constexpr int faSymLink = 0x400;
inline constexpr int faAnyFile = 0x1FF | faSymLink;

struct TSearchRec {
    std::string Name;  // without the folder
    std::int64_t Size = 0;
    int Attr = 0;
};

// The entries of Folder whose names match Mask ('*' any run of characters,
// '?' one character, letter case ignored; "*.*" matches every name), in
// name order. Plain files always qualify; folders, hidden entries (names
// starting with ".") and symbolic links only when Attributes asks for them.
// Links are reported as links, never followed; "." and ".." never appear.
std::vector<TSearchRec> FindFiles(const std::string& Folder, const std::string& Mask,
                                  int Attributes);

// The entries of Folder matching Mask that stand as files: regular files,
// symbolic links to them (followed: the target's size, faSymLink kept), and
// whatever else takes a file's place (a pipe, a device, a socket, a link to
// one or to nothing) with faSysFile set, for the caller to report by
// NotAFileReason rather than leave out unseen. Folders and links to them,
// and hidden entries, are left out.
std::vector<TSearchRec> FindFileEntries(const std::string& Folder, const std::string& Mask);

// Whether Name matches Mask by the rules of FindFiles.
bool MatchesMask(const std::string& Name, const std::string& Mask);

// Control characters and " * / : < > ? \ | become "_"; the bytes of
// UTF-8 sequences stay as they are.
std::string MakeValidFileName(const std::string& Text);

}  // namespace rtl
