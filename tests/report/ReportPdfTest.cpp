// The fixture template over in-memory data, written to PDF and read back
// with pdftotext, as a user would see the pages.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>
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

bool Matches(const std::string& text, const std::string& pattern) {
    return QRegularExpression(QString::fromStdString(pattern)).match(QString::fromStdString(text)).hasMatch();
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
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u) << Shell("pdftotext -layout '" + pdf + "' -");
    std::string all;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string& page = pages[i];
        all += page;
        EXPECT_EQ(Count(page, "Стр. " + std::to_string(i + 1) + " из 3"), 1u) << page;
        // A value that looks like a reference or holds quotes prints as given.
        EXPECT_EQ(Count(page, fixture.SourceName), 1u) << page;
        // The channel rows go on over all three pages, so their header does too.
        EXPECT_EQ(Count(page, "Настройки каналов"), 1u) << page;
    }
    EXPECT_EQ(Count(all, "Проверка отчета"), 1u);
    EXPECT_EQ(Count(all, "Конец отчета"), 1u);
    EXPECT_EQ(Count(pages.back(), "Конец отчета"), 1u);

    // Channel 0 has no set-points: its row is printed, and the next row
    // follows without a set-point header in between.
    EXPECT_TRUE(Matches(all, ("0 +АВ1 [^\\n]*\\n1 +АВ2 ")));
    // Channel 2 has two: header and both rows under it.
    EXPECT_TRUE(Matches(all, ("2 +АВ3 [^\\n]*\\n +уставки\\n +1 +В +10,5\\n +2 +Н +21\\n")));
    EXPECT_EQ(fixture.FirstCalls, fixture.Channels);
    int events = 0;
    for (int c = 0; c < fixture.Channels; ++c) events += reportfixture::EventCount(c) ? 1 : 0;
    EXPECT_EQ(static_cast<int>(Count(all, "уставки")), events);

    // Flags: the false one hides its band, the true one shows its band.
    EXPECT_EQ(Count(all, "Параметры интерфейса CAN"), 0u);
    EXPECT_EQ(Count(all, "Страница Табло включена"), 1u);

    // The label stands for "" (even channels) and not for Empty (odd).
    EXPECT_EQ(static_cast<int>(Count(all, "Функция:")), fixture.Channels / 2);
    // The first choice that holds: table over expression.
    EXPECT_EQ(Count(all, "Таблица: Т1"), 1u);
    EXPECT_EQ(Count(all, "Выражение:"), 1u);

    // The cross-tab: a header of four columns and eight rows, no totals.
    EXPECT_TRUE(Matches(all, ("\\n +1 +2 +3 +4 *\\n")));
    for (int r = 1; r <= 8; ++r) {
        const int k = (r - 1) * 4;
        const std::string row = "\\n +" + std::to_string(r) + " +К" + std::to_string(k) + " +К" + std::to_string(k + 1) +
                                " +К" + std::to_string(k + 2) + " +К" + std::to_string(k + 3) + " *\\n";
        EXPECT_TRUE(Matches(all, (row))) << "cross-tab row " << r;
    }
    EXPECT_EQ(Count(all, "К32"), 0u);
    EXPECT_TRUE(Matches(all, ("К31 *\\n+ *Конец отчета")));
}

}  // namespace
