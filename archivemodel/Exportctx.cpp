#include "archivemodel/Exportctx.h"

#include "base/Regexportutils.h"
#include "operations/Mbtimestampformat.h"
#include "platform/IniFile.h"
#include "platform/RegistryIniFile.h"

namespace RegArchive {

namespace {

// The constant text defaults, which an absent key also yields on load.
constexpr const char* DefDateFmt = "ddddd";
constexpr const char* DefTimeFmt = "hh:nn:ss,x";
constexpr const char* DefNoDataStr = "*";
constexpr const char* DefBreakStr = "обрыв";
constexpr const char* DefDiscrete0Str = "0";
constexpr const char* DefDiscrete1Str = "1";
constexpr const char* DefPosOverloadStr = "+OVL";
constexpr const char* DefNegOverloadStr = "-OVL";

}  // namespace

const TCsvEncoding& GetAnsiEncoding() { return TCsvEncoding::ANSI(); }

const TCsvEncoding& ExportEncoding(int choice) {
    switch (choice) {
        case 1: return TCsvEncoding::Unicode();
        case 2: return TCsvEncoding::UTF8();
        default: return GetAnsiEncoding();
    }
}

TExportCtx::TExportCtx()
    : DateFmt(DefDateFmt),
      TimeFmt(DefTimeFmt),
      NoDataStr(DefNoDataStr),
      BreakStr(DefBreakStr),
      Discrete0Str(DefDiscrete0Str),
      Discrete1Str(DefDiscrete1Str),
      PosOverloadStr(DefPosOverloadStr),
      NegOverloadStr(DefNegOverloadStr),
      Encoding(&GetAnsiEncoding()),
      QuoteField(&CsvPlainField) {}

void TExportCtx::Load(const rtl::TCustomIniFile& store, const std::string& section) {
    DateFmt = store.ReadString(section, "DateFmt", DefDateFmt);
    TimeFmt = store.ReadString(section, "TimeFmt", DefTimeFmt);
    NoDataStr = store.ReadString(section, "NoDataStr", DefNoDataStr);
    BreakStr = store.ReadString(section, "BreakStr", DefBreakStr);
    Discrete0Str = store.ReadString(section, "Discrete0Str", DefDiscrete0Str);
    Discrete1Str = store.ReadString(section, "Discrete1Str", DefDiscrete1Str);
    OverloadAsString = store.ReadBool(section, "OverloadAsString", OverloadAsString);
    PosOverloadStr = store.ReadString(section, "PosOverloadStr", DefPosOverloadStr);
    NegOverloadStr = store.ReadString(section, "NegOverloadStr", DefNegOverloadStr);
    RemoveNoData = store.ReadBool(section, "RemoveNoData", RemoveNoData);
}

void TExportCtx::Save(rtl::TCustomIniFile& store, const std::string& section) const {
    store.WriteString(section, "DateFmt", DateFmt);
    store.WriteString(section, "TimeFmt", TimeFmt);
    store.WriteString(section, "NoDataStr", NoDataStr);
    store.WriteString(section, "BreakStr", BreakStr);
    store.WriteString(section, "Discrete0Str", Discrete0Str);
    store.WriteString(section, "Discrete1Str", Discrete1Str);
    store.WriteBool(section, "OverloadAsString", OverloadAsString);
    store.WriteString(section, "PosOverloadStr", PosOverloadStr);
    store.WriteString(section, "NegOverloadStr", NegOverloadStr);
    store.WriteBool(section, "RemoveNoData", RemoveNoData);
}

void TExportCtx::Assign(const TExportCtx& other) {
    if (this != &other) TExportCtx::operator=(other);
}

void TExportCtx::SetSeparatorKind(std::int32_t kind) {
    if (kind == SeparatorKind) return;
    SeparatorKind = kind;
    if (kind == 1) {
        Separator = u';';
        QuoteField = &CsvQuoteField;
    } else {
        Separator = u'\t';
        QuoteField = &CsvPlainField;
    }
}

std::string TExportCtx::FormatDate(const TMbTimeStamp& stamp) const { return FormatMbTimeStamp(DateFmt, stamp); }
std::string TExportCtx::FormatTime(const TMbTimeStamp& stamp) const { return FormatMbTimeStamp(TimeFmt, stamp); }

void TExportValueCtx::Load(const rtl::TCustomIniFile& store, const std::string& section) {
    TExportCtx::Load(store, section);
    ShowHeader = store.ReadBool(section, "ShowHeader", ShowHeader);
    ChannelFormat = store.ReadString(section, "ChannelFormat", ChannelFormat);
    PrintNumber = store.ReadBool(section, "PrintNumber", PrintNumber);
    SeparateFiles = store.ReadBool(section, "SeparateFiles", SeparateFiles);
    FileNameFormat = store.ReadString(section, "FileNameFormat", FileNameFormat);
}

void TExportValueCtx::Save(rtl::TCustomIniFile& store, const std::string& section) const {
    TExportCtx::Save(store, section);
    store.WriteBool(section, "ShowHeader", ShowHeader);
    store.WriteString(section, "ChannelFormat", ChannelFormat);
    store.WriteBool(section, "PrintNumber", PrintNumber);
    store.WriteBool(section, "SeparateFiles", SeparateFiles);
    store.WriteString(section, "FileNameFormat", FileNameFormat);
}

void TExportReportCtx::Load(const rtl::TCustomIniFile& store, const std::string& section) {
    TExportCtx::Load(store, section);
    Reports = store.ReadInteger(section, "Reports", Reports);
    SeparateFiles = store.ReadBool(section, "SeparateFiles", SeparateFiles);
}

void TExportReportCtx::Save(rtl::TCustomIniFile& store, const std::string& section) const {
    TExportCtx::Save(store, section);
    store.WriteInteger(section, "Reports", Reports);
    store.WriteBool(section, "SeparateFiles", SeparateFiles);
}

void TViewerExportSettings::Load(const rtl::TCustomIniFile& store) {
    Display.Load(store, "Display");
    Export.Load(store, "Export");
    ExportTags.Load(store, "ExportTags");
    ExportEventLog.Load(store, "ExportEventLog");
    ExportReport.Load(store, "ExportReport");
}

void TViewerExportSettings::Save(rtl::TCustomIniFile& store) const {
    Display.Save(store, "Display");
    Export.Save(store, "Export");
    ExportTags.Save(store, "ExportTags");
    ExportEventLog.Save(store, "ExportEventLog");
    ExportReport.Save(store, "ExportReport");
}

void TViewerExportSettings::LoadFromSettings() { Load(rtl::TRegistryIniFile(ViewerSettingsKey, rtl::KEY_READ)); }

void TViewerExportSettings::SaveToSettings() const {
    rtl::TRegistryIniFile store(ViewerSettingsKey, rtl::KEY_ALL_ACCESS);
    Save(store);
}

}  // namespace RegArchive
