#include "archivemodel/Exportctx.h"

#include <variant>

#include "base/Regexportutils.h"
#include "operations/Mbtimestampformat.h"
#include "platform/IniFile.h"
#include "platform/RegistryIniFile.h"
#include "platform/Text.h"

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

// One stored key: its name, the field and, for a text, the constant an
// absent key yields (null: the field's current value). Load and Save walk
// the same table, so they keep one order.
template <class C>
struct TKey {
    const char* Name;
    std::variant<std::string C::*, bool C::*, std::int32_t C::*> Field;
    const char* Default = nullptr;
};

template <class C, std::size_t N>
void LoadKeys(const rtl::TCustomIniFile& store, const std::string& section, C& obj, const TKey<C> (&keys)[N]) {
    for (const TKey<C>& k : keys) {
        if (auto* text = std::get_if<std::string C::*>(&k.Field))
            obj.*(*text) = store.ReadString(section, k.Name, k.Default ? std::string(k.Default) : obj.*(*text));
        else if (auto* flag = std::get_if<bool C::*>(&k.Field))
            obj.*(*flag) = store.ReadBool(section, k.Name, obj.*(*flag));
        else if (auto* number = std::get_if<std::int32_t C::*>(&k.Field))
            obj.*(*number) = store.ReadInteger(section, k.Name, obj.*(*number));
    }
}

template <class C, std::size_t N>
void SaveKeys(rtl::TCustomIniFile& store, const std::string& section, const C& obj, const TKey<C> (&keys)[N]) {
    for (const TKey<C>& k : keys) {
        if (auto* text = std::get_if<std::string C::*>(&k.Field))
            store.WriteString(section, k.Name, obj.*(*text));
        else if (auto* flag = std::get_if<bool C::*>(&k.Field))
            store.WriteBool(section, k.Name, obj.*(*flag));
        else if (auto* number = std::get_if<std::int32_t C::*>(&k.Field))
            store.WriteInteger(section, k.Name, obj.*(*number));
    }
}

const TKey<TExportCtx> BaseKeys[] = {
    {"DateFmt", &TExportCtx::DateFmt, DefDateFmt},
    {"TimeFmt", &TExportCtx::TimeFmt, DefTimeFmt},
    {"NoDataStr", &TExportCtx::NoDataStr, DefNoDataStr},
    {"BreakStr", &TExportCtx::BreakStr, DefBreakStr},
    {"Discrete0Str", &TExportCtx::Discrete0Str, DefDiscrete0Str},
    {"Discrete1Str", &TExportCtx::Discrete1Str, DefDiscrete1Str},
    {"OverloadAsString", &TExportCtx::OverloadAsString},
    {"PosOverloadStr", &TExportCtx::PosOverloadStr, DefPosOverloadStr},
    {"NegOverloadStr", &TExportCtx::NegOverloadStr, DefNegOverloadStr},
    {"RemoveNoData", &TExportCtx::RemoveNoData},
};

const TKey<TExportValueCtx> ValueKeys[] = {
    {"ShowHeader", &TExportValueCtx::ShowHeader},
    {"ChannelFormat", &TExportValueCtx::ChannelFormat},
    {"PrintNumber", &TExportValueCtx::PrintNumber},
    {"SeparateFiles", &TExportValueCtx::SeparateFiles},
    {"FileNameFormat", &TExportValueCtx::FileNameFormat},
};

const TKey<TExportReportCtx> ReportKeys[] = {
    {"Reports", &TExportReportCtx::Reports},
    {"SeparateFiles", &TExportReportCtx::SeparateFiles},
};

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
    LoadKeys(store, section, *this, BaseKeys);
}

void TExportCtx::Save(rtl::TCustomIniFile& store, const std::string& section) const {
    SaveKeys(store, section, *this, BaseKeys);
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

std::string TExportCtx::SeparatorText() const {
    std::string text;
    rtl::AppendUtf8(text, Separator);
    return text;
}

std::string TExportCtx::FormatDate(const TMbTimeStamp& stamp) const { return FormatMbTimeStamp(DateFmt, stamp); }
std::string TExportCtx::FormatTime(const TMbTimeStamp& stamp) const { return FormatMbTimeStamp(TimeFmt, stamp); }

void TExportValueCtx::Load(const rtl::TCustomIniFile& store, const std::string& section) {
    TExportCtx::Load(store, section);
    LoadKeys(store, section, *this, ValueKeys);
}

void TExportValueCtx::Save(rtl::TCustomIniFile& store, const std::string& section) const {
    TExportCtx::Save(store, section);
    SaveKeys(store, section, *this, ValueKeys);
}

void TExportReportCtx::Load(const rtl::TCustomIniFile& store, const std::string& section) {
    TExportCtx::Load(store, section);
    LoadKeys(store, section, *this, ReportKeys);
}

void TExportReportCtx::Save(rtl::TCustomIniFile& store, const std::string& section) const {
    TExportCtx::Save(store, section);
    SaveKeys(store, section, *this, ReportKeys);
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
