#include "report/Reportexport.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "base/Vystream.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace Report {

const std::vector<TExportFilter>& ExportFilters() {
    static const std::vector<TExportFilter> filters{
        {TExportFormat::Pdf, "Документ PDF (*.pdf)", ".pdf"},
        {TExportFormat::Png, "Рисунки PNG, по файлу на страницу (*.png)", ".png"},
        {TExportFormat::Html, "Страница HTML (*.html)", ".html"},
        {TExportFormat::Csv, "Таблица CSV (*.csv)", ".csv"},
        {TExportFormat::Text, "Текст (*.txt)", ".txt"},
    };
    return filters;
}

QByteArray ExportPdf(const TPreparedReport& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Отчет"));
        report.Print(writer);
    }
    return bytes;
}

QImage RenderPage(const TPreparedReport& report, int index, double dpi) {
    const int w = static_cast<int>(std::lround(report.PageWidth / 25.4 * dpi));
    const int h = static_cast<int>(std::lround(report.PageHeight / 25.4 * dpi));
    QImage image(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    report.DrawPage(painter, index, image.logicalDpiX());
    return image;
}

namespace {

QString Escape(const QString& s) { return s.toHtmlEscaped(); }

QString Mm(double v) { return QString::number(v, 'f', 2) + "mm"; }

// The cells of each band row in reading order, over all pages; the lines
// of a grown text make one cell.
std::map<int, QStringList> Rows(const TPreparedReport& report) {
    struct TCell {
        double Left, Top;
        QString Text;
    };
    std::map<int, std::vector<TCell>> rows;
    for (const TPreparedPage& page : report.Pages) {
        for (const TPageText& t : page.Texts) {
            auto& cells = rows[t.Row];
            if (t.Continued && !cells.empty()) {
                cells.back().Text += t.Text;
            } else {
                cells.push_back({t.Rect.left(), t.Rect.top(), t.Text});
            }
        }
    }
    std::map<int, QStringList> out;
    for (auto& [row, cells] : rows) {
        std::stable_sort(cells.begin(), cells.end(), [](const TCell& a, const TCell& b) {
            if (std::abs(a.Left - b.Left) > 0.01) return a.Left < b.Left;
            return a.Top < b.Top;
        });
        QStringList& texts = out[row];
        for (const TCell& c : cells) texts << c.Text;
    }
    return out;
}

QString CsvCell(const QString& s) {
    if (!s.contains(';') && !s.contains('"') && !s.contains('\n') && !s.contains('\r')) return s;
    QString quoted = s;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

}  // namespace

QByteArray ExportHtml(const TPreparedReport& report) {
    QString out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>Отчет</title>\n"
           "<style>\n.page{position:relative;background:#fff;margin:0 auto 8mm auto;border:1px solid #999;overflow:hidden}\n"
           ".t{position:absolute;overflow:hidden;white-space:pre-wrap;font-family:sans-serif;line-height:1.15}\n"
           ".f{position:absolute;border:0.2mm solid #000;box-sizing:border-box}\n</style>\n</head>\n<body>\n";
    for (const TPreparedPage& page : report.Pages) {
        out += QString("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(Mm(report.PageWidth), Mm(report.PageHeight));
        for (const QRectF& f : page.Frames)
            out += QString("<div class=\"f\" style=\"left:%1;top:%2;width:%3;height:%4\"></div>\n")
                       .arg(Mm(f.left()), Mm(f.top()), Mm(f.width()), Mm(f.height()));
        for (const TPageText& t : page.Texts) {
            if (t.Text.isEmpty()) continue;
            const QFont& font = report.Fonts.value(t.Font);
            const char* align = t.Align == TAlign::Right ? "right" : t.Align == TAlign::Center ? "center" : "left";
            out += QString("<div class=\"t\" style=\"left:%1;top:%2;width:%3;height:%4;font-size:%5pt;text-align:%6%7\">%8</div>\n")
                       .arg(Mm(t.Rect.left() + TextPaddingMm), Mm(t.Rect.top()), Mm(std::max(0.0, t.Rect.width() - 2 * TextPaddingMm)),
                            Mm(t.Rect.height()), QString::number(font.pointSizeF()), align,
                            font.bold() ? ";font-weight:bold" : "", Escape(t.Text));
        }
        out += "</div>\n";
    }
    out += "</body>\n</html>\n";
    return out.toUtf8();
}

QByteArray ExportCsv(const TPreparedReport& report) {
    QString out;
    for (const auto& [row, texts] : Rows(report)) {
        QStringList cells;
        for (const QString& t : texts) cells << CsvCell(t);
        out += cells.join(';') + "\r\n";
    }
    return out.toUtf8();
}

QByteArray ExportText(const TPreparedReport& report) {
    // One character column is about the width of a digit at 8 points and
    // one line about its height, so rows keep their columns.
    constexpr double ColumnMm = 1.8, LineMm = 3.6;
    QString out;
    for (int p = 0; p < report.PageCount(); ++p) {
        std::map<long, std::vector<const TPageText*>> lines;
        for (const TPageText& t : report.Pages[p].Texts) {
            if (t.Text.trimmed().isEmpty()) continue;
            lines[std::lround(t.Rect.top() / LineMm)].push_back(&t);
        }
        QStringList pageLines;
        for (auto& [key, texts] : lines) {
            std::stable_sort(texts.begin(), texts.end(),
                             [](const TPageText* a, const TPageText* b) { return a->Rect.left() < b->Rect.left(); });
            QString line;
            for (const TPageText* t : texts) {
                const QString text = t->Text.simplified();
                const double width = t->Rect.width() / ColumnMm;
                double column = t->Rect.left() / ColumnMm;
                if (t->Align == TAlign::Right) column += width - text.size();
                if (t->Align == TAlign::Center) column += (width - text.size()) / 2;
                const int at = std::max(0, static_cast<int>(std::lround(column)));
                if (line.size() < at) {
                    line += QString(at - line.size(), ' ');
                } else if (!line.isEmpty()) {
                    line += ' ';
                }
                line += text;
            }
            pageLines << line;
        }
        // The left margin's columns are blank on every line.
        qsizetype indent = std::numeric_limits<qsizetype>::max();
        for (const QString& l : pageLines) {
            qsizetype lead = 0;
            while (lead < l.size() && l[lead] == ' ') ++lead;
            indent = std::min(indent, lead);
        }
        if (p > 0) out += '\f';
        for (const QString& l : pageLines) out += l.mid(indent) + '\n';
    }
    return out.toUtf8();
}

std::vector<std::string> PageFileNames(const std::string& fileName, int pageCount) {
    const std::string ext = rtl::ExtractFileExt(fileName);
    const std::string stem = fileName.substr(0, fileName.size() - ext.size());
    std::vector<std::string> names;
    for (int i = 1; i <= pageCount; ++i) names.push_back(stem + "-" + std::to_string(i) + (ext.empty() ? ".png" : ext));
    return names;
}

namespace {

// A temporary file beside the target, holding the bytes and ready to commit.
std::unique_ptr<VyStream::TTempFileStream> Staged(const std::string& fileName, const QByteArray& bytes) {
    try {
        auto temp = std::make_unique<VyStream::TTempFileStream>(rtl::ExtractFilePath(fileName), "rep",
                                                                  rtl::fmOpenWrite | rtl::fmShareDenyWrite);
        temp->WriteBuffer(bytes.constData(), bytes.size());
        return temp;
    } catch (const std::exception& e) {
        throw EReportError("Файл \"" + fileName + "\" не записан: " + e.what());
    }
}

void Commit(VyStream::TTempFileStream& temp, const std::string& fileName) {
    try {
        temp.Commit(fileName, false);
    } catch (const std::exception& e) {
        // A rename that failed leaves the closed temporary file behind.
        temp.Discard();
        if (rtl::FileExists(temp.TempFileName())) rtl::DeleteFile(temp.TempFileName());
        throw EReportError("Файл \"" + fileName + "\" не записан: " + e.what());
    }
}

}  // namespace

void SaveFileAtomically(const std::string& fileName, const QByteArray& bytes) {
    auto temp = Staged(fileName, bytes);
    Commit(*temp, fileName);
}

void ExportReport(const TPreparedReport& report, TExportFormat format, const std::string& fileName) {
    switch (format) {
    case TExportFormat::Pdf:
        SaveFileAtomically(fileName, ExportPdf(report));
        return;
    case TExportFormat::Html:
        SaveFileAtomically(fileName, ExportHtml(report));
        return;
    case TExportFormat::Csv:
        SaveFileAtomically(fileName, ExportCsv(report));
        return;
    case TExportFormat::Text:
        SaveFileAtomically(fileName, ExportText(report));
        return;
    case TExportFormat::Png:
        break;
    }
    // Every page is staged before the first is committed, so a full disk
    // or a bad folder leaves no pages behind.
    const std::vector<std::string> names = PageFileNames(fileName, report.PageCount());
    std::vector<std::unique_ptr<VyStream::TTempFileStream>> staged;
    for (int i = 0; i < report.PageCount(); ++i) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!RenderPage(report, i, 150).save(&buffer, "PNG"))
            throw EReportError("Страница " + std::to_string(i + 1) + " не преобразована в PNG");
        staged.push_back(Staged(names[static_cast<std::size_t>(i)], png));
    }
    std::size_t committed = 0;
    try {
        for (; committed < staged.size(); ++committed) Commit(*staged[committed], names[committed]);
    } catch (...) {
        for (std::size_t i = 0; i < committed; ++i) rtl::DeleteFile(names[i]);
        throw;
    }
}

}  // namespace Report
