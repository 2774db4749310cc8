/*
 * Registers the server on a systemd machine: it reads the registration switch from the command
 * line, writes the update rates to the registry and installs or removes the unit file. Registrar
 * settles the program path and the unit file's path once, in its constructor. RegisterServer
 * removes an old unit first, then writes the rates, and installs a new unit only if service mode
 * is asked for by the caller or by the registry. The unit file's presence is the sole record of
 * being installed, and systemd is told to reload after each change to it.
 */
#include "opc/server/Registration.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "opc/server/DeviceRecords.h"
#include "opc/server/Module.h"
#include "platform/Registry.h"

extern char** environ;

namespace opcserver {

namespace {

constexpr HRESULT E_ACCESSDENIED = 0x80070005;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string word)
{
    for (char& c : word)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return word;
}

// A quoted word of ExecStart: the quote, the backslash and systemd's
// specifier and variable signs are escaped, control characters written
// as \xNN, so the path stays one word.
std::string QuotedExecPath(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        if (c == '$')
            out += '$';
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from looking negative and being
        // taken for control characters. A tab is written as \x09; the buffer holds those four
        // characters and the terminator.
        if (static_cast<unsigned char>(c) < 0x20) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
            out += hex;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Gives an empty string if the link cannot be read; Install then refuses to write a unit.
std::string RunningProgram()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool WriteAtomically(const std::string& file, const std::string& text)
{
    // The text goes to a neighbouring file that is renamed over the target, so a reader finds the
    // old unit or the complete new one. The inner block closes the stream before the rename.
    const std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    ::chmod(temp.c_str(), 0644);
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

HRESULT WriteRates()
{
    try {
        rtl::TRegistry key;
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        if (!key.OpenKey(std::string("\\") + ServerKeyPath, true))
            return E_ACCESSDENIED;
        key.WriteInteger("MINUPDATERATE", 100);
        key.WriteInteger("SCANRATE", 100);
        key.CloseKey();
        return S_OK;
    } catch (const std::exception&) {
        return E_ACCESSDENIED;
    }
}

// A missing key, an unreadable value and a registry exception all count as no.
bool ServiceWanted()
{
    try {
        rtl::TRegistry key(rtl::KEY_READ);
        key.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
        std::uint32_t service = 0;
        if (key.OpenKeyReadOnly(std::string("\\") + ServerKeyPath) && ReadDword(key, "SERVICE", service))
            return service != 0;
    } catch (const std::exception&) {
    }
    return false;
}

} // namespace

RegSwitch ScanSwitches(std::span<const std::string> args)
{
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + a;
    for (std::size_t pos = 0; (pos = line.find_first_of("-/", pos)) != std::string::npos;) {
        const std::size_t start = pos + 1;
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        const std::string word = Upper(line.substr(start, end - start));
        // Scanning goes on after the whole word, so in "/tmp/r -u" the slash before r starts no
        // switch and -u is found. The first known word decides; unknown ones are passed over.
        pos = end;
        if (word == "SERVICE" || word == "S")
            return RegSwitch::Service;
        if (word == "UNREGSERVER" || word == "U")
            return RegSwitch::Unregister;
        if (word == "REGSERVER" || word == "R")
            return RegSwitch::Register;
    }
    return RegSwitch::None;
}

std::string UnitDirectory()
{
    // A variable that is set but empty counts as unset.
    const char* dir = std::getenv("RS_SYSTEMD_UNIT_DIR");
    return dir && *dir ? dir : "/etc/systemd/system";
}

// With Type=notify systemd treats the service as started only once the program reports that it is
// ready.
std::string UnitFileText(const std::string& programPath)
{
    // Started by hand only (no install section), restarted 100 ms after a
    // failure, with the restart limit counted over a day.
    return "[Unit]\n"
           "Description=Varnoko-TL OPC Server\n"
           "StartLimitIntervalSec=86400\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" + QuotedExecPath(programPath) + "\n"
           "Restart=on-failure\n"
           "RestartSec=100ms\n"
           "RuntimeDirectory=delvorin\n"
           "RuntimeDirectoryMode=0750\n";
}

Registrar::Registrar(std::string programPath)
    : message([](const std::string& text) { std::fprintf(stderr, "%s: %s\n", ServiceName, text.c_str()); }),
      program_(programPath.empty() ? RunningProgram() : std::move(programPath)),
      unitFile_(UnitDirectory() + "/" + UnitName)
{
}

bool Registrar::Systemctl(std::initializer_list<const char*> args) const
{
    std::vector<char*> argv{const_cast<char*>("systemctl")};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait, which is then repeated so that the child is still
    // collected.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Registrar::Installed() const
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link counts as installed too.
    return std::filesystem::exists(std::filesystem::symlink_status(unitFile_, error));
}

bool Registrar::Install()
{
    // A unit already present is left as it is, even if it names another program. RegisterServer
    // therefore uninstalls first, which brings the path up to date.
    if (Installed())
        return true;
    if (program_.empty())
        return false;
    std::error_code error;
    if (!std::filesystem::is_directory(UnitDirectory(), error) || ::access(UnitDirectory().c_str(), W_OK) != 0) {
        message("Could not open Service Manager");
        return false;
    }
    if (!WriteAtomically(unitFile_, UnitFileText(program_))) {
        message("Could not start service");
        return false;
    }
    // The result is not checked: the unit file is in place either way.
    Systemctl({"daemon-reload"});
    return true;
}

bool Registrar::Uninstall()
{
    if (!Installed())
        return true;
    if (::access(UnitDirectory().c_str(), W_OK) != 0) {
        message("Could not open Service Manager");
        return false;
    }
    std::error_code error;
    // This check follows links, unlike Installed. A unit masked by a link to /dev/null is thus
    // reported here and not removed.
    if (!std::filesystem::is_regular_file(unitFile_, error)) {
        message("Could not open service");
        return false;
    }
    // Stopping a unit that is not running succeeds; a failure leaves it to the removal.
    if (!Systemctl({"stop", UnitName}))
        message("Could not stop service");
    if (!std::filesystem::remove(unitFile_, error) || error) {
        message("Could not delete service");
        return false;
    }
    Systemctl({"daemon-reload"});
    return true;
}

// If the old unit cannot be removed, nothing further is written. If the installation fails at the
// end, the rates stay in the registry.
HRESULT Registrar::RegisterServer(bool serviceMode)
{
    if (!Uninstall())
        return E_FAIL;
    if (HRESULT hr = WriteRates(); Failed(hr))
        return hr;
    if ((serviceMode || ServiceWanted()) && !Install())
        return E_FAIL;
    return S_OK;
}

HRESULT Registrar::UnregisterServer()
{
    // Only the unit is removed; the rates in the registry remain.
    return Uninstall() ? S_OK : E_FAIL;
}

} // namespace opcserver
