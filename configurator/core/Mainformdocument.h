#pragma once
// The configuration the configurator's main window edits, with the
// snapshot it is compared with to tell unsaved changes, the load buffer a
// file is read into first, and the file name and title it is shown under;
// the file kinds it opens and the texts of its file commands' failures.

#include <cstdint>
#include <exception>
#include <string>

#include "model/Regconfig.h"

class TRegistratorReport;
class TRegTags;

class TRegEventLog;

namespace Configurator {

// Open dialog filter entries from 1; below 1: by extension.
enum TFileKind : int {
    fkByExtension = -1,
    fkConfig = 1,
    fkEventLog = 2,
    fkReport = 3,
    fkTags = 4,
};

// The kind a path's extension (in any case) names; fkByExtension for any
// other extension, which is then read as a configuration.
TFileKind FileKindOfPath(const std::string& path);

// "Конфигурация регистратора (*.cfg)|*.cfg|Журнал событий (*.evt)|..."
std::string OpenDialogFilter();
// The open dialog's filter (from 1) for the name it presets: the kind its
// extension names, else the one chosen last.
int OpenFilterFor(const std::string& presetName, int lastFilter);
// A file read by the filter's kind whose extension names another kind:
// the paragraph that tells which filter reads it ("" otherwise).
std::string OtherKindHint(const std::string& path, int kind);
// The configuration file and the text export (".ini").
std::string SaveDialogFilter();
inline constexpr int SaveFilterConfig = 1;
inline constexpr int SaveFilterTextExport = 2;

inline constexpr const char* UntitledName = "безымянный";

// Texts of the file commands, with the path in place.
std::string DiscardQuestionText(const std::string& fileName);
std::string FileNotFoundText(const std::string& path);
// Why path cannot be opened as a file ("" when it can): FileNotFoundText
// for a name that names nothing, else the refusal with what it names (a
// folder, a pipe, a device, a loop of links).
std::string OpenRefusalText(const std::string& path);
// The box for a configuration that could not be read, by what was raised.
std::string ConfigOpenErrorText(const std::string& path, const std::exception_ptr& error);
// The box for a record file that could not be read.
std::string RecordOpenErrorText(const std::exception& error);
// The box for a failed save, by what was raised.
std::string SaveErrorText(const std::string& path, const std::exception_ptr& error);

// Reads a configuration file into config. A file whose bytes end before
// its record tables do raises EMervaneReadError, as a table that fails its
// check does: both are a damaged file, apart from a file that cannot be
// read at all. Otherwise raises what the reader raises.
void ReadConfigFile(const std::string& path, TRegConfig& config);

// Reads a record file (event log, totaliser reports or tags) as a check
// that it can be shown; raises what its reader raises.
void ReadRecordFile(TFileKind kind, const std::string& path);
// Reads an event-log file into log; raises what the reader raises.
void ReadEventLogFile(const std::string& path, TRegEventLog& log);
// The same for a totaliser report and a tags archive.
void ReadReportFile(const std::string& path, TRegistratorReport& report);
void ReadTagsFile(const std::string& path, TRegTags& tags);

class TConfigDocument {
public:
    TRegConfig Config;
    TRegConfig Snapshot;
    TRegConfig LoadBuffer;
    std::string Title;     // the name the report and comparisons show
    std::string FileName;  // full path; UntitledName after New
    bool Named = false;    // opened from or saved to a configuration file

    bool Modified() const { return !(Config == Snapshot); }

    // Empties the configuration and the snapshot alike: an empty
    // configuration cannot be saved, so it must not count as unsaved.
    void New();
    // Into the load buffer by ReadConfigFile; raises what it raises and
    // leaves everything else as it was.
    void ReadFile(const std::string& path);
    // The load buffer becomes the configuration and its snapshot.
    void AcceptBuffer(const std::string& path);
    // Through a temporary file in the target's folder; the snapshot follows
    // only a complete save.
    void SaveFile(const std::string& path);
    // The text export; changes nothing of the document.
    void ExportText(const std::string& path) const;
};

}  // namespace Configurator
