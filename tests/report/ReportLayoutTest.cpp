// Page breaking at its edges, and the exports of a prepared report.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <filesystem>

#include "report/Reportengine.h"
#include "report/Reportexport.h"
#include "ReportFixture.h"
#include "support/TempDir.h"

namespace {

using Report::TReportValue;

using reportfixture::PrepareFixture;

// A count dataset "Строки" whose field "n" is the row number.
void AddNumbers(Report::TReport& report, std::int64_t rows) {
    auto& d = report.Data().AddDataset(std::make_unique<Report::TCountDataset>("Строки", "", std::vector<std::string>{"n"}));
    d.SetCount(rows);
    d.OnValue = [](std::int64_t row, std::string_view) { return TReportValue::Int64(row); };
}

TEST(ReportLayout, BandHigherThanAPageIsCutBetweenLines) {
    Report::TReport report;
    std::string note;
    const int lines = 120;
    for (int i = 1; i <= lines; ++i) note += "строка " + std::to_string(i) + (i < lines ? "\n" : "");
    report.Data().Variables().Add("Данные", "Примечание", TReportValue::Text(note));
    report.LoadFromText(R"(<report><page size="A5" top="10" bottom="10"/>
        <pageheader height="6"><text w="60">Стр. [Page] из [TotalPages]</text></pageheader>
        <band height="5"><text x="0" y="0" w="100" h="5" grow="yes" frame="yes">[Примечание]</text></band>
        <summary height="5"><text>конец</text></summary></report>)",
                        "tall");
    const Report::TPreparedReport prepared = report.Prepare();
    ASSERT_GT(prepared.PageCount(), 2);
    int next = 1;
    const double bottom = prepared.PageHeight - 10;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto& texts = prepared.Pages[p].Texts;
        ASSERT_GE(texts.size(), 2u) << "every page has its header and some body";
        EXPECT_EQ(texts[0].Text, QString("Стр. %1 из %2").arg(p + 1).arg(prepared.PageCount()));
        for (int i = 1; i < texts.size(); ++i) {
            EXPECT_LE(texts[i].Rect.bottom(), bottom + 1e-6) << texts[i].Text.toStdString();
            if (texts[i].Text == "конец") continue;
            EXPECT_EQ(texts[i].Text.trimmed(), QString("строка %1").arg(next)) << "lines whole and in order";
            ++next;
        }
        ASSERT_EQ(prepared.Pages[p].Frames.size(), 1) << "the frame is cut with its text";
        EXPECT_LE(prepared.Pages[p].Frames[0].bottom(), bottom + 1e-6);
    }
    EXPECT_EQ(next, lines + 1);
}

// A grown text's lines keep their line breaks; drawn, a line must still
// stand in its own place, not half a line higher.
TEST(ReportLayout, GrownLinesDrawInTheirPlace) {
    Report::TReport report;
    report.Data().Variables().Add("Данные", "Строки", TReportValue::Text("тип сигнала:\nканал:  нет"));
    report.LoadFromText(R"(<report><page size="A5" top="10" bottom="10" left="10"/>
        <band height="20"><text x="0" y="10" w="42" h="20" grow="yes">[Строки]</text></band>
        </report>)",
                        "lines");
    const Report::TPreparedReport prepared = report.Prepare();
    ASSERT_EQ(prepared.Pages[0].Texts.size(), 2);
    const QRectF frame = prepared.Pages[0].Texts[0].Rect;  // the first line's place
    const double dpi = 100;
    const QImage page = Report::RenderPage(prepared, 0, dpi);
    const double k = dpi / 25.4;
    // The first ink in the text's columns stands below the top of the first
    // line's place, not above it.
    const int top = static_cast<int>(frame.top() * k);
    int firstInk = -1;
    for (int y = std::max(0, top - 40); y < top + 40 && firstInk < 0; ++y)
        for (int x = static_cast<int>(frame.left() * k) + 3; x < static_cast<int>(frame.right() * k) - 3; ++x)
            if (qGray(page.pixel(x, y)) < 160) {
                firstInk = y;
                break;
            }
    ASSERT_GE(firstInk, 0);
    EXPECT_GT(firstInk, top + 1) << "the first line is drawn above its place";
}

TEST(ReportLayout, HeadersThatLeaveNoRoomEndTheRun) {
    Report::TReport report;
    AddNumbers(report, 1000);
    report.LoadFromText(R"(<report><page size="A5" top="10" bottom="10"/>
        <data dataset="Строки"><header height="195" repeat="yes"><text>шапка</text></header>
        <row height="10"><text>[Строки."n"]</text></row></data></report>)",
                        "no room");
    EXPECT_THROW((void)report.Prepare(), Report::EReportError);
}

TEST(ReportLayout, RepeatedHeaderStopsWhereItsRowsEnd) {
    Report::TReport report;
    AddNumbers(report, 30);
    report.LoadFromText(R"(<report><page size="A5" top="10" bottom="10"/>
        <data dataset="Строки"><header height="10" repeat="yes"><text>шапка</text></header>
        <row height="10"><text>[Строки."n"]</text></row></data>
        <band height="150"><text>после</text></band></report>)",
                        "repeat");
    const Report::TPreparedReport prepared = report.Prepare();
    // 19 rows fit under the header on a page of 190 mm: rows 0..17, 18..29 (+
    // its header), then the tall band alone on the third page.
    ASSERT_EQ(prepared.PageCount(), 3);
    EXPECT_EQ(prepared.Pages[0].Texts[0].Text, "шапка");
    EXPECT_EQ(prepared.Pages[1].Texts[0].Text, "шапка");
    ASSERT_EQ(prepared.Pages[2].Texts.size(), 1);
    EXPECT_EQ(prepared.Pages[2].Texts[0].Text, "после");
}

TEST(ReportLayout, HeaderMovesWithItsFirstRow) {
    Report::TReport report;
    AddNumbers(report, 2);
    // The header alone would fit under the tall band; with its row it does not.
    report.LoadFromText(R"(<report><page size="A5" top="10" bottom="10"/>
        <band height="180"><text>выше</text></band>
        <data dataset="Строки"><header height="10"><text>шапка</text></header>
        <row height="10"><text>[Строки."n"]</text></row></data></report>)",
                        "orphan");
    const Report::TPreparedReport prepared = report.Prepare();
    ASSERT_EQ(prepared.PageCount(), 2);
    ASSERT_EQ(prepared.Pages[0].Texts.size(), 1);
    ASSERT_EQ(prepared.Pages[1].Texts.size(), 3);
    EXPECT_EQ(prepared.Pages[1].Texts[0].Text, "шапка");
    EXPECT_EQ(prepared.Pages[1].Texts[1].Text, "0");
}

// --- exports ---------------------------------------------------------------------

QByteArray Read(const std::string& file) {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ReportExport, CsvHasALinePerBandRow) {
    const Report::TPreparedReport prepared = PrepareFixture();
    const QStringList lines = QString::fromUtf8(Report::ExportCsv(prepared)).split("\r\n", Qt::SkipEmptyParts);
    reportfixture::TFixture fixture;
    int withEvents = 0, events = 0;
    for (int c = 0; c < fixture.Channels; ++c) {
        withEvents += reportfixture::EventCount(c) ? 1 : 0;
        events += reportfixture::EventCount(c);
    }
    // 3 page headers, the title and its shown child, 3 channel headers, the
    // channel rows, the set-point headers and rows, the tablo caption, 9
    // cross-tab lines and the summary.
    EXPECT_EQ(lines.size(), 3 + 2 + 3 + fixture.Channels + withEvents + events + 1 + 9 + 1);
    EXPECT_TRUE(lines.contains("\"C:\\конф\\[ИмяФайла] 'один' \"\"два\"\".cfg\";Стр. 1 из 3")) << lines.first().toStdString();
    EXPECT_TRUE(lines.contains("0;АВ1;Функция:;;0,1;07:30;да;;")) << "cells in reading order, empty ones kept";
    EXPECT_TRUE(lines.contains("1;АВ2;;;0,2;07:30;нет;;")) << "an absent label keeps its cell";
    EXPECT_TRUE(lines.contains("5;АВ6;;;0,6;07:30;нет;;" + QString::fromStdString(fixture.LongNote)))
        << "a grown text is one cell";
    EXPECT_TRUE(lines.contains(";1;2;3;4"));
    EXPECT_TRUE(lines.contains("8;К28;К29;К30;К31"));
}

TEST(ReportExport, TextHasNoFramesAndNoEmptyLines) {
    const QString text = QString::fromUtf8(Report::ExportText(PrepareFixture()));
    const QStringList pages = text.split('\f');
    EXPECT_EQ(pages.size(), 3);
    for (const QString& page : pages) {
        const QStringList lines = page.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_FALSE(lines[i].trimmed().isEmpty()) << "line " << i;
            EXPECT_FALSE(lines[i].contains('|') || lines[i].contains("---")) << lines[i].toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QRegularExpression("\\n0 +АВ1 +Функция: +0,1 +07:30 +да\\n")));
}

TEST(ReportExport, EachFormatWritesWholeFiles) {
    const Report::TPreparedReport prepared = PrepareFixture();
    testsupport::TempDir dir;
    Report::ExportReport(prepared, Report::TExportFormat::Html, dir.File("r.html"));
    QXmlStreamReader html(Read(dir.File("r.html")));
    int pages = 0;
    while (!html.atEnd()) {
        html.readNext();
        if (html.isStartElement() && html.attributes().value("class") == u"page") ++pages;
    }
    EXPECT_FALSE(html.hasError()) << html.errorString().toStdString();
    EXPECT_EQ(pages, 3);

    Report::ExportReport(prepared, Report::TExportFormat::Png, dir.File("r.png"));
    const auto names = Report::PageFileNames(dir.File("r.png"), 3);
    EXPECT_EQ(names[2], dir.File("r-3.png"));
    for (const std::string& name : names) {
        const QImage image(QString::fromStdString(name));
        EXPECT_EQ(image.size(), QSize(1754, 1240)) << name << " is A4 landscape at 150 dpi";
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.png")));
}

TEST(ReportExport, FailedExportLeavesNoFile) {
    const Report::TPreparedReport prepared = PrepareFixture();
    testsupport::TempDir dir;
    EXPECT_THROW(Report::ExportReport(prepared, Report::TExportFormat::Pdf, dir.File("нет/r.pdf")), Report::EReportError);
    // Page 2's name is taken by a folder: page 1 must not stay behind.
    std::filesystem::create_directory(dir.File("p-2.png"));
    EXPECT_THROW(Report::ExportReport(prepared, Report::TExportFormat::Png, dir.File("p.png")), Report::EReportError);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"p-2.png"});
}

}  // namespace
