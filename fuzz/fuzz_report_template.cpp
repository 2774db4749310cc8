// Report templates as a user edits them in the template pane: a template
// is either refused with where the fault stands, or read whole, and what
// was read binds to a run's data without raising.

#include <string>

#include "fuzz/FuzzInput.h"
#include "report/Reporttemplate.h"

using fuzz::Require;

namespace {

const std::string Source = "edited.rrt";

void Walk(const Report::TReportBand& band, int& texts) {
    for (const auto& item : band.Items) {
        Require(!item.Choices.empty(), "a printed object has no text");
        for (const auto& text : item.Choices) {
            ++texts;
            for (const auto& piece : text.Pieces) fuzz::TouchText(piece.Text + piece.Dataset + piece.Field);
        }
    }
    for (const auto& child : band.Children) Walk(child, texts);
}

void Walk(const Report::TDataBlock& block, int& texts) {
    if (block.HasHeader) Walk(block.Header, texts);
    Walk(block.Row, texts);
    for (const auto& detail : block.Details) Walk(detail, texts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    Report::TReportTemplate report;
    try {
        report = Report::ParseTemplate(xml, Source);
    } catch (const Report::ETemplateError& e) {
        Require(e.Source() == Source, "a refusal does not name the template");
        Require(e.Line() >= 0 && e.Column() >= 0, "a refusal points before the file");
        Require(!e.Reason().empty(), "a refusal gives no reason");
        Require(std::string(e.what()).find(Source) != std::string::npos, "a refusal's message lacks the file");
        return 0;
    }
    Require(report.PageWidth > 0 && report.PageHeight > 0, "a template was read with an empty page");
    int texts = 0;
    if (report.HasPageHeader) Walk(report.PageHeader, texts);
    if (report.HasTitle) Walk(report.Title, texts);
    for (const auto& part : report.Body) {
        if (part.Kind == Report::TBodyPart::TKind::Band) Walk(part.Band, texts);
        else if (part.Kind == Report::TBodyPart::TKind::Data) Walk(part.Data, texts);
    }
    if (report.HasSummary) Walk(report.Summary, texts);
    fuzz::TouchValue(texts);
    // A run's data without datasets: every reference a finding, none a raise.
    Report::TReportData none;
    const Report::TCheckResult check = Report::CheckTemplate(report, none);
    for (const auto& finding : check.Errors) fuzz::TouchText(finding.Message);
    return 0;
}
