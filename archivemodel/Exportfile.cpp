#include "archivemodel/Exportfile.h"

#include "archivemodel/Exportctx.h"
#include "archivemodel/Regarchive.h"
#include "platform/Format.h"

namespace RegArchive {

void CheckExportRange(const TExportCtx& settings) {
    if (!(settings.TBegin < settings.TEnd)) throw ERegArchive("Указан некорректный временной интервал");
}

TMbTimeStamp ExportBeginStamp(const TExportCtx& settings) { return MbTimeStampFromDateTime(settings.TBegin); }
TMbTimeStamp ExportEndStamp(const TExportCtx& settings) { return MbTimeStampFromDateTime(settings.TEnd); }

std::string ExportDateText(const TExportCtx& settings, const TMbTimeStamp& stamp) {
    return settings.FormatDate(MbTimeStampToSummerTime(stamp));
}

std::string ExportTimeText(const TExportCtx& settings, const TMbTimeStamp& stamp) {
    return settings.FormatTime(MbTimeStampToSummerTime(stamp));
}

std::string ExportHeaderLine(std::string_view pattern, const TExportCtx& settings) {
    return rtl::Format(pattern, settings.SeparatorText());
}

TExportTextFile::TExportTextFile(const std::string& fileName, const TExportCtx& settings)
    : FSettings(settings),
      FSeparator(settings.SeparatorText()),
      FWriter(fileName, false, *settings.Encoding, TCsvTextWriter::DefaultBufferSize) {}

TExportTextFile& TExportTextFile::Cell(std::string_view text) {
    if (FLineStarted) FLine += FSeparator;
    FLineStarted = true;
    FLine += text;
    return *this;
}

TExportTextFile& TExportTextFile::QuotedCell(const std::string& text) { return Cell(FSettings.QuoteField(text)); }

void TExportTextFile::EndLine() {
    FWriter.WriteLine(FLine);
    FLine.clear();
    FLineStarted = false;
}

void TExportTextFile::WriteLine(std::string_view text) { FWriter.WriteLine(text); }

void TExportTextFile::Close() { FWriter.Close(); }

}  // namespace RegArchive
