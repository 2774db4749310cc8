// 10 000 rows of six text cells (about 250 pages) laid out by the report
// engine and written to PDF, beside a bare loop that draws the same strings
// at the same places with QPainter on a QPdfWriter.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include "report/Reportengine.h"
#include "report/Reportexport.h"

namespace {

constexpr int Rows = 10000;
constexpr int Cells = 6;
constexpr double RowMm = 7, CellMm = 190.0 / Cells, MarginMm = 10;
constexpr int RowsPerPage = static_cast<int>((297 - 2 * MarginMm) / RowMm);

std::string CellText(std::int64_t row, int cell) {
    return "Ячейка " + std::to_string(row) + "." + std::to_string(cell);
}

std::string BenchTemplate() {
    std::string t = "<report><page size=\"A4\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>"
                    "<data dataset=\"Строки\"><row height=\"7\">";
    for (int c = 0; c < Cells; ++c)
        t += "<text x=\"" + std::to_string(c * CellMm) + "\" y=\"0\" w=\"" + std::to_string(CellMm) +
             "\" h=\"7\">[Строки.\"c" + std::to_string(c) + "\"]</text>";
    return t + "</row></data></report>";
}

void Fill(Report::TReport& report) {
    std::vector<std::string> fields;
    for (int c = 0; c < Cells; ++c) fields.push_back("c" + std::to_string(c));
    auto& d = report.Data().AddDataset(std::make_unique<Report::TCountDataset>("Строки", "", fields));
    d.SetCount(Rows);
    d.OnValue = [](std::int64_t row, std::string_view field) {
        return Report::TReportValue::Text(CellText(row, field[1] - '0'));
    };
}

void BM_ReportEngineToPdf(benchmark::State& state) {
    Report::TReport report;
    report.LoadFromText(BenchTemplate(), "bench");
    Fill(report);
    int pages = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Report::TPreparedReport prepared = report.Prepare();
        const QByteArray pdf = Report::ExportPdf(prepared);
        pages = prepared.PageCount();
        bytes = static_cast<std::size_t>(pdf.size());
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pages"] = pages;
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportEngineToPdf)->Unit(benchmark::kMillisecond);

void BM_BarePainterToPdf(benchmark::State& state) {
    QFont font("DejaVu Sans");
    font.setPointSizeF(8);
    font.setKerning(false);
    int pages = 0;
    for (auto _ : state) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter), QPageLayout::Portrait, {}));
        QPainter painter(&writer);
        painter.setFont(font);
        const double k = writer.logicalDpiX() / 25.4;
        pages = 1;
        for (int r = 0; r < Rows; ++r) {
            if (r > 0 && r % RowsPerPage == 0) {
                writer.newPage();
                ++pages;
            }
            const double y = MarginMm + (r % RowsPerPage) * RowMm;
            for (int c = 0; c < Cells; ++c) {
                const QRectF rect((MarginMm + c * CellMm + 0.5) * k, y * k, (CellMm - 1) * k, RowMm * k);
                painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                                 QString::fromStdString(CellText(r, c)));
            }
        }
        painter.end();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BarePainterToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
