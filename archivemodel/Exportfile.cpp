#include "archivemodel/Exportfile.h"

#include "archivemodel/Exportctx.h"
#include "archivemodel/Regarchive.h"
#include "base/Regexportutils.h"
#include "platform/Format.h"

namespace RegArchive {

void CheckExportRange(const TExportCtx& settings) {
    if (!(settings.TBegin < settings.TEnd)) throw ERegArchive("Указан некорректный временной интервал");
}

TMbTimeStamp ExportBeginStamp(const TExportCtx& settings) { return MbTimeStampFromDateTime(settings.TBegin); }
TMbTimeStamp ExportEndStamp(const TExportCtx& settings) { return MbTimeStampFromDateTime(settings.TEnd); }

std::string ExportHeaderLine(std::string_view pattern, const TExportCtx& settings) {
    return rtl::Format(pattern, settings.SeparatorText());
}

TExportTextFile::TExportTextFile(const std::string& fileName, const TExportCtx& settings)
    : FSettings(settings),
      FSeparator(settings.SeparatorText()),
      FDatePicture(settings.DateFmt),
      FTimePicture(settings.TimeFmt),
      FWriter(fileName, false, *settings.Encoding, TCsvTextWriter::DefaultBufferSize) {}

TExportTextFile& TExportTextFile::Cell(std::string_view text) {
    NewCell() += text;
    return *this;
}

std::string& TExportTextFile::NewCell() {
    if (FLineStarted) FLine += FSeparator;
    FLineStarted = true;
    return FLine;
}

TExportTextFile& TExportTextFile::StampCells(const TMbTimeStamp& stamp) {
    // Written in place: a large export has four of them a row.
    const TMbTimeStamp shown = MbTimeStampToSummerTime(stamp);
    FDatePicture.AppendTo(NewCell(), shown);
    FTimePicture.AppendTo(NewCell(), shown);
    return *this;
}

TExportTextFile& TExportTextFile::QuotedCell(const std::string& text) {
    // The two quotings written in place, sparing a copy of every text cell.
    if (FSettings.QuoteField == &CsvPlainField) AppendCsvPlainField(NewCell(), text);
    else if (FSettings.QuoteField == &CsvQuoteField) AppendCsvQuoteField(NewCell(), text);
    else Cell(FSettings.QuoteField(text));
    return *this;
}

void TExportTextFile::EndLine() {
    FWriter.WriteLine(FLine);
    FLine.clear();
    FLineStarted = false;
}

void TExportTextFile::WriteLine(std::string_view text) { FWriter.WriteLine(text); }

void TExportTextFile::Close() { FWriter.Close(); }

}  // namespace RegArchive
