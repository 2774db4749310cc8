/*
 * Builds a desktop entry and a MIME package from text templates and installs them under a data
 * folder, so that the desktop can link the archive type to a program. Registration chooses the
 * folder or folders, and in each the MIME package is written before the desktop entry. Write
 * failures gather as sentences in the caller's list, while the boolean result tells whether
 * everything was written. No state is kept between calls, so registering again simply replaces the
 * files.
 */
#include "viewer/core/Filetypes.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/FileSystem.h"
#include "platform/Format.h"

namespace Viewer {

namespace {

// The text goes to a sibling file ending in ".new", which then takes the final name; rename needs
// both names on one file system, which sharing a folder normally gives. On failure the
// half-written sibling is removed.
bool WriteAtomically(const std::string& file, const std::string& text, std::string& error, int& code) {
    if (!rtl::ForceDirectories(rtl::ExtractFileDir(file))) {
        code = errno;
        error = std::strerror(code);
        return false;
    }
    std::string temp = file + ".new";
    {
        // The inner scope closes the stream before the rename. A failed open also sets the
        // stream's error state, so the one check after the flush covers opening, writing and
        // flushing.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            code = errno;
            error = std::strerror(code);
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        // errno is saved before the cleanup, because remove can overwrite it.
        code = errno;
        error = std::strerror(code);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Runs a tool without a shell and waits for it; a missing tool is no error.
void RunToolIfPresent(const char* tool, const std::string& folder) {
    pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
        // execvp returns only when it fails; the child then leaves through _exit, so that exit
        // handlers and buffered output inherited from the parent do not run twice.
        const char* argv[] = {tool, folder.c_str(), nullptr};
        ::execvp(tool, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is collected. The exit
    // status is not looked at.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string DesktopExecLine(const std::string& executable) {
    // Inside the quotes ", `, $ and \ take a backslash; the string escape
    // of the entry format then doubles every backslash, and % is doubled
    // for the field codes.
    std::string quoted = "\"";
    // For example /opt/a$b%c becomes "/opt/a\\$b%%c" %f, and a single backslash in the path
    // becomes four.
    for (char ch : executable) {
        if (ch == '"' || ch == '`' || ch == '$') quoted += "\\\\";
        if (ch == '\\') quoted += "\\\\\\";
        if (ch == '%') quoted += '%';
        quoted += ch;
    }
    return quoted + "\" %f";
}

std::string DesktopEntryText(const std::string& executable) {
    return rtl::Format(
        "[Desktop Entry]\nType=Application\nName=Tallo\nComment=База данных Tallo\nExec=%s\n"
        "MimeType=%s;\nTerminal=false\nNoDisplay=true\n",
        DesktopExecLine(executable), ArchiveMimeType);
}

std::string MimePackageText() {
    return rtl::Format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"%s\">\n"
        "    <comment>База данных Tallo</comment>\n"
        "    <glob pattern=\"*.vtq\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n",
        ArchiveMimeType);
}

std::string UserDataHome() {
    // A relative XDG_DATA_HOME is ignored, as if unset, and HOME is tried next.
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return d;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
    return {};
}

bool WriteFileTypeEntries(const std::string& dataHome, const std::string& executable,
                          std::vector<std::string>& failures, int* errorCode) {
    int code = 0;
    const std::string desktop = dataHome + "/applications/" + DesktopFileName;
    const std::string mime = dataHome + "/mime/packages/" + MimePackageName;
    bool ok = true;
    std::string error;
    // Each cache tool runs only once its own file is in place, and a failure here does not stop
    // the desktop entry from being tried.
    if (WriteAtomically(mime, MimePackageText(), error, code))
        RunToolIfPresent("update-mime-database", dataHome + "/mime");
    else
        ok = false, failures.push_back(rtl::Format("Не удалось записать файл \"%s\": %s", mime, error));
    if (WriteAtomically(desktop, DesktopEntryText(executable), error, code))
        RunToolIfPresent("update-desktop-database", dataHome + "/applications");
    else
        ok = false, failures.push_back(rtl::Format("Не удалось записать файл \"%s\": %s", desktop, error));
    if (!ok && errorCode && *errorCode == 0) *errorCode = code;
    return ok;
}

bool RegisterUserFileTypes(const std::string& executable, std::vector<std::string>& failures, int* errorCode) {
    std::string user = UserDataHome();
    if (user.empty()) {
        failures.push_back("Не найден каталог данных пользователя (XDG_DATA_HOME, HOME)");
        if (errorCode && *errorCode == 0) *errorCode = ENOENT;
        return false;
    }
    return WriteFileTypeEntries(user, executable, failures, errorCode);
}

bool RegisterFileTypes(const std::string& executable, std::vector<std::string>& failures, int* errorCode) {
    bool ok = true;
    if (::geteuid() == 0) ok = WriteFileTypeEntries(MachineDataHome, executable, failures, errorCode);
    // The call stands left of && so that a failed machine registration cannot short-circuit it.
    return RegisterUserFileTypes(executable, failures, errorCode) && ok;
}

}  // namespace Viewer
