#include <gtest/gtest.h>

#include <string>

#include "archivemodel/Exportctx.h"
#include "base/Regexportutils.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/RegistryIniFile.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "support/StringListLines.h"
#include "support/TempSettings.h"

using namespace RegArchive;

namespace {

TEST(ExportCtx, Defaults) {
    const TExportValueCtx v;
    EXPECT_EQ(v.SeparatorKind, 0);
    EXPECT_EQ(v.Separator, u'\t');
    EXPECT_EQ(v.DateFmt, "ddddd");
    EXPECT_EQ(v.TimeFmt, "hh:nn:ss,x");
    EXPECT_EQ(v.NoDataStr, "*");
    EXPECT_EQ(v.BreakStr, "обрыв");
    EXPECT_EQ(v.Discrete0Str, "0");
    EXPECT_EQ(v.Discrete1Str, "1");
    EXPECT_FALSE(v.OverloadAsString);
    EXPECT_EQ(v.PosOverloadStr, "+OVL");
    EXPECT_EQ(v.NegOverloadStr, "-OVL");
    EXPECT_FALSE(v.RemoveNoData);
    EXPECT_EQ(v.Encoding, &GetAnsiEncoding());
    EXPECT_EQ(v.QuoteField, &CsvPlainField);
    EXPECT_EQ(v.TBegin, 0);
    EXPECT_TRUE(v.FileName.empty());
    EXPECT_FALSE(v.SeparateFiles);
    EXPECT_EQ(v.Period, 0);
    EXPECT_TRUE(v.ShowHeader);
    EXPECT_EQ(v.ChannelFormat, "%d,%c,%e,%u");
    EXPECT_TRUE(v.PrintNumber);
    EXPECT_EQ(v.FileNameFormat, "%f_%c");
    const TExportReportCtx r;
    EXPECT_EQ(r.Reports, 0);
    EXPECT_EQ(r.HistoryId, 0);
    EXPECT_TRUE(TExportEventLogCtx().DeviceIds.empty());
}

TEST(ExportCtx, AnsiEncodingIsCodePage1251) {
    std::string out;
    GetAnsiEncoding().Encode("Ж€€\xE2\x82\xAC✓", out);
    EXPECT_EQ(out, "\xC6\x88\x88\x88?");
    EXPECT_TRUE(GetAnsiEncoding().Preamble().empty());
    const struct {
        int Choice;
        const TCsvEncoding* Encoding;
    } choices[] = {{0, &GetAnsiEncoding()},
                   {1, &TCsvEncoding::Unicode()},
                   {2, &TCsvEncoding::UTF8()},
                   {3, &GetAnsiEncoding()},
                   {-1, &GetAnsiEncoding()}};
    for (const auto& c : choices) EXPECT_EQ(&ExportEncoding(c.Choice), c.Encoding) << c.Choice;
    EXPECT_EQ(ExportEncoding(1).Preamble(), std::string_view("\xFF\xFE", 2));
    EXPECT_EQ(ExportEncoding(2).Preamble(), "\xEF\xBB\xBF");
}

TEST(ExportCtx, MissingSectionGivesTextDefaultsAndKeepsTheRest) {
    rtl::TIniDocument empty;
    TExportValueCtx v;
    v.NoDataStr = "x";
    v.BreakStr = "";
    v.OverloadAsString = true;
    v.RemoveNoData = true;
    v.ShowHeader = false;
    v.ChannelFormat = "%c";
    v.FileNameFormat = "%c";
    v.Load(empty, "Export");
    EXPECT_EQ(v.NoDataStr, "*");
    EXPECT_EQ(v.BreakStr, "обрыв");
    EXPECT_TRUE(v.OverloadAsString);
    EXPECT_TRUE(v.RemoveNoData);
    EXPECT_FALSE(v.ShowHeader);
    EXPECT_EQ(v.ChannelFormat, "%c");
    EXPECT_EQ(v.FileNameFormat, "%c");

    TExportReportCtx r;
    r.Reports = 6;
    r.SeparateFiles = true;
    r.Load(empty, "ExportReport");
    EXPECT_EQ(r.Reports, 6);
    EXPECT_TRUE(r.SeparateFiles);
}

TEST(ExportCtx, StoredEmptyTextStaysEmpty) {
    rtl::TIniDocument store;
    store.WriteString("Display", "NoDataStr", "");
    store.WriteString("Display", "PosOverloadStr", "выше");
    TExportCtx c;
    c.Load(store, "Display");
    EXPECT_EQ(c.NoDataStr, "");
    EXPECT_EQ(c.PosOverloadStr, "выше");
    EXPECT_EQ(c.NegOverloadStr, "-OVL");
}

TEST(ExportCtx, SeparatorKinds) {
    TExportCtx c;
    c.SetSeparatorKind(1);
    EXPECT_EQ(c.Separator, u';');
    EXPECT_EQ(c.QuoteField, &CsvQuoteField);
    EXPECT_EQ(c.SeparatorText(), ";");
    c.Separator = u'§';  // a second call with the same kind must not reset it
    c.SetSeparatorKind(1);
    EXPECT_EQ(c.Separator, u'§');
    EXPECT_EQ(c.SeparatorText(), "§");
    c.SetSeparatorKind(0);
    EXPECT_EQ(c.SeparatorKind, 0);
    EXPECT_EQ(c.Separator, u'\t');
    EXPECT_EQ(c.QuoteField, &CsvPlainField);
    EXPECT_EQ(c.SeparatorText(), "\t");
    EXPECT_EQ(c.QuoteField("a;\"b\""), "a;\"b\"");
}

TEST(ExportCtx, AssignCopiesTheUnstoredFields) {
    TExportValueCtx from;
    from.SetSeparatorKind(1);
    from.Encoding = &TCsvEncoding::Unicode();
    from.TBegin = 45000.5;
    from.TEnd = 45001;
    from.FileName = "/tmp/out.csv";
    from.Discrete1Str = "вкл";
    from.Period = 50;
    TExportCtx to;
    to.Assign(from);
    EXPECT_EQ(to.SeparatorKind, 1);
    EXPECT_EQ(to.Separator, u';');
    EXPECT_EQ(to.QuoteField, &CsvQuoteField);
    EXPECT_EQ(to.Encoding, &TCsvEncoding::Unicode());
    EXPECT_EQ(to.TBegin, 45000.5);
    EXPECT_EQ(to.TEnd, 45001);
    EXPECT_EQ(to.FileName, "/tmp/out.csv");
    EXPECT_EQ(to.Discrete1Str, "вкл");
}

TEST(ExportCtx, RoundTripThroughTheSettingsStore) {
    testsupport::TempSettings settings;
    TViewerExportSettings saved;
    saved.Display.NoDataStr = "";
    saved.Display.DateFmt = "dd/mm/yyyy";
    saved.Export.OverloadAsString = true;
    saved.Export.ShowHeader = false;
    saved.Export.ChannelFormat = "%c %u";
    saved.Export.SeparateFiles = true;
    saved.Export.FileNameFormat = "%f-%c";
    saved.ExportTags.BreakStr = "разрыв";
    saved.ExportEventLog.RemoveNoData = true;
    saved.ExportReport.Reports = 0xE;
    saved.ExportReport.SeparateFiles = true;
    saved.Export.SetSeparatorKind(1);
    saved.Export.TBegin = 1;
    saved.SaveToSettings();

    TViewerExportSettings loaded;
    loaded.Export.Encoding = &TCsvEncoding::UTF8();
    loaded.Export.TEnd = 7;
    loaded.LoadFromSettings();
    EXPECT_EQ(loaded.Display.NoDataStr, "");
    EXPECT_EQ(loaded.Display.DateFmt, "dd/mm/yyyy");
    EXPECT_TRUE(loaded.Export.OverloadAsString);
    EXPECT_FALSE(loaded.Export.ShowHeader);
    EXPECT_EQ(loaded.Export.ChannelFormat, "%c %u");
    EXPECT_TRUE(loaded.Export.SeparateFiles);
    EXPECT_EQ(loaded.Export.FileNameFormat, "%f-%c");
    EXPECT_EQ(loaded.ExportTags.BreakStr, "разрыв");
    EXPECT_EQ(loaded.ExportTags.NoDataStr, "*");
    EXPECT_TRUE(loaded.ExportEventLog.RemoveNoData);
    EXPECT_EQ(loaded.ExportReport.Reports, 0xE);
    EXPECT_TRUE(loaded.ExportReport.SeparateFiles);
    // Not stored: the loading object's own values stay.
    EXPECT_EQ(loaded.Export.SeparatorKind, 0);
    EXPECT_EQ(loaded.Export.Encoding, &TCsvEncoding::UTF8());
    EXPECT_EQ(loaded.Export.TBegin, 0);
    EXPECT_EQ(loaded.Export.TEnd, 7);

    // Each section is a key of the viewer's settings, bools kept as "0"/"1".
    rtl::TRegistryIniFile raw(ViewerSettingsKey, rtl::KEY_READ);
    EXPECT_EQ(raw.ReadString("Export", "ShowHeader", "?"), "0");
    EXPECT_EQ(raw.ReadString("Export", "OverloadAsString", "?"), "1");
    EXPECT_EQ(raw.ReadInteger("ExportReport", "Reports", 0), 0xE);
    EXPECT_EQ(raw.ReadString("ExportTags", "BreakStr", "?"), "разрыв");

    // Keys are written base first, in one fixed order.
    rtl::TRegistry reg(rtl::KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + ViewerSettingsKey + "\\Export"));
    rtl::TStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(testsupport::Lines(names),
              (std::vector<std::string>{"DateFmt", "TimeFmt", "NoDataStr", "BreakStr", "Discrete0Str", "Discrete1Str",
                                        "OverloadAsString", "PosOverloadStr", "NegOverloadStr", "RemoveNoData",
                                        "ShowHeader", "ChannelFormat", "PrintNumber", "SeparateFiles",
                                        "FileNameFormat"}));
    reg.CloseKey();
}

TEST(ExportCtx, TimeTextsUnderTheLocale) {
    rtl::ScopedFormatSettings settings;
    settings.Settings().DecimalSeparator = ',';
    settings.Settings().ShortDateFormat = "dd.MM.yyyy";
    const TExportCtx c;
    EXPECT_EQ(c.FormatTime(TMbTimeStamp{37, 9, 5, 14, 5, 3, 2024}), "14:05:09,3");
    EXPECT_EQ(c.FormatTime(TMbTimeStamp{99, 9, 5, 14, 5, 3, 2024}), "14:05:09,9");
    EXPECT_EQ(c.FormatDate(TMbTimeStamp{37, 9, 5, 14, 5, 3, 2024}), "05.03.2024");
    settings.Settings().DecimalSeparator = '.';
    EXPECT_EQ(c.FormatTime(TMbTimeStamp{0, 0, 0, 0, 1, 1, 2024}), "00:00:00.0");
}

}  // namespace
