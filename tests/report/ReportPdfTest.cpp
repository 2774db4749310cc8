// The fixture template over in-memory data, written to PDF and read back
// with pdftotext, as a user would see the pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "report/Reportengine.h"
#include "report/Reportexport.h"
#include "ReportFixture.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The pages of a PDF as pdftotext -layout reads them.
std::vector<std::string> PdfPages(const std::string& file) {
    const std::string text = Shell("pdftotext -layout '" + file + "' -");
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(text.substr(start, ff - start));
    if (start < text.size() && text.find_first_not_of("\n ", start) != std::string::npos) pages.push_back(text.substr(start));
    return pages;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(ReportPdf, FixturePrintsEveryBandKind) {
    reportfixture::TFixture fixture;
    Report::TReport report;
    report.LoadFromFile(reportfixture::FixtureTemplate());
    fixture.Fill(report.Data());
    const Report::TPreparedReport prepared = report.Prepare();
    TempDir dir;
    const std::string pdf = dir.File("fixture.pdf");
    Report::ExportReport(prepared, Report::TExportFormat::Pdf, pdf);
    Report::ExportReport(prepared, Report::TExportFormat::Pdf, "/tmp/i46-fixture.pdf");
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u) << Shell("pdftotext -layout '" + pdf + "' -");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string& page = pages[i];
        EXPECT_EQ(Count(page, "Стр. " + std::to_string(i + 1) + " из 3"), 1u) << page;
        // A value that looks like a reference prints as given.
        EXPECT_NE(page.find(fixture.SourceName), std::string::npos) << page;
    }
    std::string all;
    for (const std::string& p : pages) all += p;
    std::printf("%s", all.c_str());
}

}  // namespace
