#pragma once
// Settings of the archive's text exports and of the viewer's value texts:
// separator and quoting, encoding, date and time pictures, the texts of
// missing data, breaks, discrete states and overloads, the range and the
// target file. One base and three subclasses, one per export; the viewer
// keeps one object per use and loads and saves them through the ini view.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Mbtimestamp.h"
#include "records/Csvtextwriter.h"

namespace rtl {
class TCustomIniFile;
}

namespace RegArchive {

// The viewer's settings key under the current user's store.
inline constexpr const char* ViewerSettingsKey = "SOFTWARE\\Kelvarin\\Tallo\\2.0";

// Applied to the text fields of a row (CsvPlainField or CsvQuoteField).
using TQuoteField = std::string (*)(const std::string& text);

// The encoding of encoding choice 0: code page 1251.
const TCsvEncoding& GetAnsiEncoding();
// The export dialogs' encoding choice: 0 code page 1251, 1 UTF-16
// little-endian, 2 UTF-8 (both with their marks); any other the first.
const TCsvEncoding& ExportEncoding(int choice);

class TExportCtx {
public:
    // 0: TAB-separated text; 1: ';'-separated CSV.
    std::int32_t SeparatorKind = 0;
    char16_t Separator = u'\t';
    std::string DateFmt;
    std::string TimeFmt;
    std::string NoDataStr;
    std::string BreakStr;
    // Indexed by the discrete state.
    std::string Discrete0Str;
    std::string Discrete1Str;
    // Overloads as the two texts below (true) or as the tape's range limits.
    bool OverloadAsString = false;
    std::string PosOverloadStr;
    std::string NegOverloadStr;
    // Kept, loaded and saved; nothing reads it.
    bool RemoveNoData = false;
    // Shared, never freed here.
    const TCsvEncoding* Encoding;
    TQuoteField QuoteField;
    double TBegin = 0;
    double TEnd = 0;
    std::string FileName;

    TExportCtx();
    virtual ~TExportCtx() = default;
    TExportCtx(const TExportCtx&) = default;
    TExportCtx& operator=(const TExportCtx&) = default;

    // An absent text key gives its constant default, an absent bool keeps
    // the current value; a stored empty text stays empty.
    virtual void Load(const rtl::TCustomIniFile& store, const std::string& section);
    virtual void Save(rtl::TCustomIniFile& store, const std::string& section) const;

    // Every field of this base, the unstored ones included.
    void Assign(const TExportCtx& other);
    // 0 or 1; the same kind again changes nothing.
    void SetSeparatorKind(std::int32_t kind);
    // Separator as the UTF-8 text rows are built of.
    std::string SeparatorText() const;

    std::string FormatDate(const TMbTimeStamp& stamp) const;
    std::string FormatTime(const TMbTimeStamp& stamp) const;
};

// Measurement export.
class TExportValueCtx : public TExportCtx {
public:
    bool SeparateFiles = false;
    // Tenths of a second between rows.
    std::int32_t Period = 0;
    std::int64_t HistoryId = 0;
    std::string ViewName;
    std::vector<std::int32_t> ChannelIds;
    bool ShowHeader = true;
    std::string ChannelFormat = "%d,%c,%e,%u";
    bool PrintNumber = true;
    std::string FileNameFormat = "%f_%c";

    // The base keys, then its own; an absent key keeps the current value.
    void Load(const rtl::TCustomIniFile& store, const std::string& section) override;
    void Save(rtl::TCustomIniFile& store, const std::string& section) const override;
};

// Event-log export.
class TExportEventLogCtx : public TExportCtx {
public:
    std::vector<std::int32_t> DeviceIds;
};

// Totaliser data export.
class TExportReportCtx : public TExportCtx {
public:
    bool SeparateFiles = false;
    std::int64_t HistoryId = 0;
    // Bit n: report period n (1 hour, 2 day, 3 month).
    std::int32_t Reports = 0;
    std::vector<std::int32_t> ChannelIds;

    void Load(const rtl::TCustomIniFile& store, const std::string& section) override;
    void Save(rtl::TCustomIniFile& store, const std::string& section) const override;
};

// The viewer's five settings objects with the sections they live in.
struct TViewerExportSettings {
    TExportCtx Display;                  // "Display": the viewer's tables
    TExportValueCtx Export;              // "Export"
    TExportCtx ExportTags;               // "ExportTags": labels
    TExportEventLogCtx ExportEventLog;   // "ExportEventLog"
    TExportReportCtx ExportReport;       // "ExportReport"

    void Load(const rtl::TCustomIniFile& store);
    void Save(rtl::TCustomIniFile& store) const;
    // Through the settings store under ViewerSettingsKey; a store that
    // cannot be written raises rtl::ERegistryException.
    void LoadFromSettings();
    void SaveToSettings() const;
};

}  // namespace RegArchive
