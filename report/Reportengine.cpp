#include "report/Reportengine.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

namespace Report {

namespace {

Qt::Alignment Flags(TAlign align) {
    switch (align) {
    case TAlign::Center:
        return Qt::AlignHCenter;
    case TAlign::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

}  // namespace

void TPreparedReport::DrawPage(QPainter& painter, int index, double dpi) const {
    if (index < 0 || index >= PageCount()) return;
    const TPreparedPage& page = Pages[index];
    const double k = dpi / 25.4;
    auto scaled = [k](const QRectF& r) { return QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k); };
    painter.save();
    painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * k)));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& f : page.Frames) painter.drawRect(scaled(f));
    int font = -1;
    for (const TPageText& t : page.Texts) {
        if (t.Text.isEmpty()) continue;
        if (t.Font != font) {
            font = t.Font;
            painter.setFont(Fonts.value(font));
        }
        const QRectF r = scaled(t.Rect.adjusted(TextPaddingMm, 0, -TextPaddingMm, 0));
        // A line of a grown text keeps its line break; drawn, the break
        // would add an empty line and centre the text above its place.
        QString shown = t.Text;
        while (!shown.isEmpty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == QChar::LineSeparator))
            shown.chop(1);
        painter.drawText(r, static_cast<int>(Flags(t.Align) | Qt::AlignVCenter | Qt::TextWordWrap), shown);
    }
    painter.restore();
}

void TPreparedReport::Print(QPagedPaintDevice& device, int fromPage, int toPage) const {
    if (toPage <= 0 || toPage > PageCount()) toPage = PageCount();
    if (fromPage < 1) fromPage = 1;
    const QPageSize size(QSizeF(PageWidth, PageHeight), QPageSize::Millimeter, {}, QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device)) throw EReportError("Печать невозможна: устройство не готово");
    const double dpi = device.logicalDpiX();
    for (int page = fromPage; page <= toPage; ++page) {
        if (page > fromPage && !device.newPage()) throw EReportError("Печать прервана: новая страница не начата");
        DrawPage(painter, page - 1, dpi);
    }
    if (!painter.end()) throw EReportError("Печать не завершена");
}

std::optional<TPreparedReport::THit> TPreparedReport::Find(const QString& what, int page, int text) const {
    if (what.isEmpty()) return std::nullopt;
    for (int p = std::max(0, page); p < PageCount(); ++p) {
        const auto& texts = Pages[p].Texts;
        for (int i = p == page ? text + 1 : 0; i < texts.size(); ++i)
            if (texts[i].Text.contains(what, Qt::CaseInsensitive)) return THit{p, i};
    }
    return std::nullopt;
}

TReport::TReport() = default;
TReport::~TReport() = default;

void TReport::Clear() noexcept {
    FTemplate.reset();
    FFileName.clear();
    FData.Clear();
}

void TReport::LoadFromFile(const std::string& fileName) {
    FTemplate.reset();
    FFileName.clear();
    FTemplate = LoadTemplateFile(fileName);
    FFileName = fileName;
}

void TReport::LoadFromText(std::string_view xml, const std::string& source) {
    FTemplate.reset();
    FFileName.clear();
    FTemplate = ParseTemplate(xml, source);
}

TCheckResult TReport::Check() const { return FTemplate ? CheckTemplate(*FTemplate, FData) : TCheckResult{}; }

TPreparedReport TReport::Prepare() {
    if (!FTemplate) {
        TPreparedReport empty;
        empty.Pages.push_back({});
        return empty;
    }
    return PrepareReport(*FTemplate, FData);
}

}  // namespace Report
