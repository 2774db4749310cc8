/*
 * Splits and rebuilds file names as plain text, and wraps the POSIX calls that test, create,
 * rename, delete and list files. Most failures come back as a result (false, -1, an empty list)
 * with the cause left in errno, which FileErrorReason and LastErrorMessage put into words. Mask
 * matching works on upper-cased code points, so that '?' stands for one character and not one
 * byte. FindFileEntries builds on FindFiles and looks through the links that FindFiles only
 * reports.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace rtl {

// Keeping the delimiter (i + 1) means that this and ExtractFileName join back to the whole name:
// "/a/b.txt" gives "/a/" and "b.txt".
std::string ExtractFilePath(const std::string& FileName) {
    const auto i = FileName.rfind(PathDelim);
    return i == std::string::npos ? std::string() : FileName.substr(0, i + 1);
}

std::string ExtractFileDir(const std::string& FileName) {
    const auto i = FileName.rfind(PathDelim);
    if (i == std::string::npos) return {};
    // A delimiter at index 0 is the root itself, so "/a" gives "/" and not "", which would read as
    // a relative name.
    return FileName.substr(0, i == 0 ? 1 : i);
}

std::string ExtractFileName(const std::string& FileName) {
    const auto i = FileName.rfind(PathDelim);
    return i == std::string::npos ? FileName : FileName.substr(i + 1);
}

namespace {

// Index of the extension's dot, npos when the name part has none.
std::size_t ExtensionDot(const std::string& FileName) {
    // Looking for the last dot or delimiter, whichever comes later, keeps a dot in a folder's name
    // from counting: "/a.b/c" stops at the second "/" and has no extension. A leading dot does
    // count, so the whole of ".profile" is an extension.
    const auto i = FileName.find_last_of(std::string(".") + PathDelim);
    if (i == std::string::npos || FileName[i] != '.') return std::string::npos;
    return i;
}

}  // namespace

std::string ExtractFileExt(const std::string& FileName) {
    const auto i = ExtensionDot(FileName);
    return i == std::string::npos ? std::string() : FileName.substr(i);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
    const auto i = ExtensionDot(FileName);
    // Extension is appended as given, so it needs its own dot, and "" strips the old one. Only the
    // last extension goes: "a.tar.gz" with ".zip" gives "a.tar.zip".
    return (i == std::string::npos ? FileName : FileName.substr(0, i)) + Extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
    if (!Path.empty() && Path.back() == PathDelim) return Path;
    return Path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& Path) {
    // Removes one delimiter only: "a//" becomes "a/".
    if (Path.size() > 1 && Path.back() == PathDelim) return Path.substr(0, Path.size() - 1);
    return Path;
}

std::string ExpandFileName(const std::string& FileName) {
    std::string path = FileName;
    if (path.empty() || path[0] != PathDelim) {
        // With a null buffer and size 0 getcwd allocates the result itself, so it has to be freed
        // here.
        char* cwd = ::getcwd(nullptr, 0);
        path = std::string(cwd ? cwd : "") + PathDelim + path;
        std::free(cwd);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at the delimiters and uses parts as a stack. For "/a/./b//../c" a and b are pushed,
    // "." and the empty parts are dropped, ".." pops b and c is pushed, giving "/a/c". The test is
    // <= because a last part may be empty; start then becomes size + 1 and ends the loop.
    while (start <= path.size()) {
        auto end = path.find(PathDelim, start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // ".." at the root has nothing to pop and is ignored, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts) result += PathDelim + part;
    // No parts left means the root. Returning here also keeps the trailing delimiter below from
    // making it "//".
    if (result.empty()) return std::string(1, PathDelim);
    // A name given with a trailing delimiter names a folder; keep it so.
    if (FileName.size() > 1 && FileName.back() == PathDelim) result += PathDelim;
    return result;
}

// Works from the top down by recursion: for "a/b/c" it first makes sure of "a", then "a/b", then
// creates the last one. Folders already made stay when a later one fails.
bool ForceDirectories(const std::string& Dir) {
    if (Dir.empty()) throw EInOutError("Unable to create directory");
    const std::string dir = ExcludeTrailingPathDelimiter(Dir);
    if (DirectoryExists(dir)) return true;
    const std::string parent = ExtractFileDir(dir);
    // The recursion ends at a single relative name, whose parent is "", and at the root, which is
    // its own parent.
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    // The process's umask takes its bits away from 0777.
    if (::mkdir(dir.c_str(), 0777) == 0) return true;
    // Another process may have made it between the test and mkdir.
    return errno == EEXIST && DirectoryExists(dir);
}

bool FileExists(const std::string& FileName) {
    struct stat st {};
    // stat follows links, so a link to nothing counts as missing, while a pipe or a device counts
    // as existing.
    return ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string NotAFileReason(const std::string& FileName, int* Error) {
    if (Error) *Error = 0;
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0) {
        // Saved at once, since building the text below may change errno.
        const int err = errno;
        if (Error) *Error = err;
        return FileErrorReason(err);
    }
    return FileKindReason(st.st_mode);
}

std::string FileKindReason(unsigned Mode) {
    // The S_IS macros look only at the type bits, so a whole st_mode can be passed, permissions
    // included.
    if (S_ISREG(Mode)) return {};
    if (S_ISDIR(Mode)) return "это папка, а не файл";
    if (S_ISFIFO(Mode)) return "это канал (FIFO), а не файл";
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "это устройство, а не файл";
    if (S_ISSOCK(Mode)) return "это сокет, а не файл";
    return "это не файл";
}

std::string FileErrorReason(int Code) {
    struct TWords {
        int Code;
        const char* Text;
    };
    static constexpr TWords Words[] = {
        {ENOENT, "файл не найден"},
        {ENOTDIR, "часть пути не является папкой"},
        {ELOOP, "символические ссылки образуют петлю"},
        {EACCES, "нет прав доступа"},
        {EPERM, "нет прав доступа"},
        {ENAMETOOLONG, "слишком длинное имя"},
        {EISDIR, "это папка, а не файл"},
        {ENOSPC, "на диске нет места"},
        {EDQUOT, "превышена дисковая квота"},
        {EROFS, "диск защищён от записи"},
        {EFBIG, "файл слишком велик"},
        {EIO, "ошибка ввода-вывода"},
        {EMFILE, "открыто слишком много файлов"},
        {ENFILE, "открыто слишком много файлов"},
    };
    // Our words name what happened to the file; the system's text would say it
    // a second time in other words, so it stands only where we have none.
    for (const TWords& w : Words)
        if (w.Code == Code) return w.Text;
    return SysErrorMessage(Code);
}

bool DirectoryExists(const std::string& Dir) {
    struct stat st {};
    return ::stat(Dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// On a symbolic link this removes the link and leaves its target.
bool DeleteFile(const std::string& FileName) { return ::unlink(FileName.c_str()) == 0; }

bool RenameFile(const std::string& OldName, const std::string& NewName) {
    // The kernel tests for NewName and renames in one step, so a file that appears at the last
    // moment is not replaced.
    if (::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS can mean that the file system or the kernel lacks the no-replace flag,
    // which is worth another way. Any other error, EEXIST among them, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without no-replace renames: a hard link fails on an
    // existing target, and then the old name goes.
    if (::link(OldName.c_str(), NewName.c_str()) == 0) {
        ::unlink(OldName.c_str());
        return true;
    }
    // Other failures go on to a plain rename, since folders and some file systems do not take hard
    // links.
    if (errno == EEXIST) return false;
    struct stat st {};
    // lstat does not follow a link, so even a link to nothing counts as a taken name. Setting
    // EEXIST gives the caller the same code as the two ways above.
    if (::lstat(NewName.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool RemoveDir(const std::string& Dir) { return ::rmdir(Dir.c_str()) == 0; }

std::int64_t FileSize(const std::string& FileName) {
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return st.st_size;
}

std::string GetTempDir() {
    const char* dir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty is treated as unset.
    return IncludeTrailingPathDelimiter(dir != nullptr && *dir != '\0' ? dir : "/tmp");
}

int GetLastError() { return errno; }
void SetLastError(int Code) { errno = Code; }
std::string LastErrorMessage() { return SysErrorMessage(errno); }

namespace {

// Code points of a UTF-8 text; a stray byte stands for itself.
std::vector<char32_t> CodePoints(const std::string& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: 0xD0 >> 5 is 6, so two bytes. Zero marks a
        // byte that cannot start a sequence.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            out.push_back(b);
            ++i;
            continue;
        }
        // Masks off the length bits: 0x1F is left for two bytes, 0x0F for three, 0x07 for four.
        // For D0 AF this gives 0x10, and the loop makes it (0x10 << 6) | 0x2F = 0x42F, "Я".
        char32_t cp = len == 1 ? b : (b & (0x7F >> len));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only the lead byte is used up, so the bytes after it are read again and a valid
        // character among them is not lost.
        if (!ok) {
            out.push_back(b);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

bool Match(const std::vector<char32_t>& name, const std::vector<char32_t>& mask) {
    // Greedy with one backtrack point: linear in practice, never exponential.
    std::size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == U'*') {
            // The star first stands for nothing; its place and the name's position are kept to
            // come back to. A later star replaces this point.
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            // On a mismatch the last star takes one more character and matching resumes after it.
            // With name "AAB" and mask "*AB" the second A fails against B, the star takes the
            // first A, and "AB" then matches.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    // Trailing stars may stand for nothing; anything else left in the mask means that the name was
    // too short.
    return m == mask.size();
}

}  // namespace

bool MatchesMask(const std::string& Name, const std::string& Mask) {
    // "*.*" has to be caught here, as Match would insist on a dot and refuse "README".
    if (Mask == "*.*" || Mask == "*") return true;
    return Match(CodePoints(AnsiUpperCase(Name)), CodePoints(AnsiUpperCase(Mask)));
}

std::vector<TSearchRec> FindFiles(const std::string& Folder, const std::string& Mask,
                                  int Attributes) {
    std::vector<TSearchRec> found;
    const std::string folder = Folder.empty() ? std::string(".") : Folder;
    // Closes the folder on every way out, an exception included.
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    // A folder that cannot be opened gives the same empty list as one without matches.
    if (!dir) return found;
    // The descriptor belongs to dir and is closed with it, so it must not be closed separately.
    const int dirFd = ::dirfd(dir.get());
    const bool allNames = Mask == "*.*" || Mask == "*";
    const auto mask = CodePoints(AnsiUpperCase(Mask));
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Looks the name up relative to the open folder and describes a link itself, not its
        // target. An entry that vanished since readdir is skipped.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        int attr = 0;
        if (S_ISLNK(st.st_mode)) attr |= faSymLink;
        else if (S_ISDIR(st.st_mode)) attr |= faDirectory;
        else if (!S_ISREG(st.st_mode)) attr |= faSysFile;
        if (name[0] == '.') attr |= faHidden;
        // Read-only means that nobody has a write bit; whether this process may write is not
        // asked.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
        if (attr == 0) attr = faNormal;
        // Only the special kinds need asking for; plain files always qualify.
        const int special = attr & (faHidden | faSysFile | faDirectory | faSymLink);
        // Each special bit of the entry must be asked for. A hidden folder has 0x12; with
        // Attributes 0x10 the bit 0x02 remains and the entry is skipped.
        if ((special & ~Attributes) != 0) continue;
        if (!allNames && !Match(CodePoints(AnsiUpperCase(name)), mask)) continue;
        found.push_back({name, S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0, attr});
    }
    // readdir promises no order. Names compare byte by byte, so "B" comes before "a".
    std::sort(found.begin(), found.end(),
              [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
    return found;
}

std::vector<TSearchRec> FindFileEntries(const std::string& Folder, const std::string& Mask) {
    std::vector<TSearchRec> entries;
    const std::string folder = IncludeTrailingPathDelimiter(Folder.empty() ? std::string(".") : Folder);
    // The filter leaves out faDirectory and faHidden, so FindFiles has already dropped those
    // entries. rec is a copy because its size and attributes are changed below.
    for (TSearchRec rec : FindFiles(Folder, Mask, faSysFile | faSymLink)) {
        if (rec.Attr & faSymLink) {
            struct stat st {};
            // stat follows the link here, and failure means that it leads nowhere. Such a link
            // gets faSysFile, as does one to a pipe or a device.
            const bool target = ::stat((folder + rec.Name).c_str(), &st) == 0;
            if (target && S_ISDIR(st.st_mode)) continue;
            if (target && S_ISREG(st.st_mode)) rec.Size = st.st_size;
            else rec.Attr |= faSysFile;
        }
        entries.push_back(rec);
    }
    return entries;
}

std::string MakeValidFileName(const std::string& Text) {
    std::string result = Text;
    for (char& c : result) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count
        // as below 32 and be replaced.
        if (static_cast<unsigned char>(c) < 32) {
            c = '_';
            continue;
        }
        // One byte replaces one byte, so the length stays the same: "a/b:c" becomes "a_b_c".
        switch (c) {
            case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
                c = '_';
                break;
            default: break;
        }
    }
    return result;
}

}  // namespace rtl
