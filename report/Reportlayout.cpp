// The first pass places bands on pages; the second fills in page numbers.

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <map>

#include "report/Reportengine.h"

namespace Report {

namespace {

// Texts are measured at a fixed fine resolution, so a layout does not
// depend on the screen it was made on.
constexpr double MeasureDpi = 720;
constexpr double MmPerMeasurePx = 25.4 / MeasureDpi;
constexpr double Epsilon = 1e-6;
// A runaway dataset must not fill the disk with pages.
constexpr int MaxPages = 100000;

const QImage& MeasureDevice() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(static_cast<int>(MeasureDpi / 0.0254 + 0.5));
        i.setDotsPerMeterY(static_cast<int>(MeasureDpi / 0.0254 + 0.5));
        return i;
    }();
    return image;
}

// Where a page number goes into a placed text.
struct TNumberSlot {
    int At;
    bool Total;
};

struct TPendingText {
    TPageText Text;
    QVector<TNumberSlot> Slots;
};

// One band as measured, before it is placed: positions from its top.
struct TInstance {
    double Height = 0;
    QVector<TPendingText> Texts;
    QVector<QRectF> Frames;
};

class TLayout {
public:
    TLayout(const TReportTemplate& t, TReportData& data) : T(t), D(data) {
        R.PageWidth = t.PageWidth;
        R.PageHeight = t.PageHeight;
        FBottom = t.PageHeight - t.MarginBottom;
    }

    TPreparedReport Run() {
        NewPage();
        if (T.HasTitle) Band(T.Title);
        for (const TBodyPart& part : T.Body) {
            switch (part.Kind) {
            case TBodyPart::TKind::Band:
                Band(part.Band);
                break;
            case TBodyPart::TKind::Data:
                Data(part.Data);
                break;
            case TBodyPart::TKind::CrossTab:
                Cross(part.Cross);
                break;
            }
        }
        if (T.HasSummary) Band(T.Summary);
        FillPageNumbers();
        return std::move(R);
    }

private:
    // --- values -----------------------------------------------------------------

    bool Flag(const std::string& name) const {
        if (name.empty()) return true;
        const TReportVariables::TVariable* v = D.Variables().Find(name);
        return v && v->Value.AsBool();
    }

    TReportValue Value(const std::string& dataset, const std::string& name) const {
        if (dataset.empty()) {
            const TReportVariables::TVariable* v = D.Variables().Find(name);
            return v ? v->Value : TReportValue{};
        }
        TReportDataset* d = D.FindDataset(dataset);
        return d ? d->Value(name) : TReportValue{};
    }

    bool Holds(const TReportText& t) const {
        if (!Flag(t.Visible)) return false;
        if (t.When.empty()) return true;
        return std::any_of(t.When.begin(), t.When.end(),
                           [&](const TValueRef& r) { return !Value(r.Dataset, r.Name).IsEmpty(); });
    }

    // The text with every value in place; page numbers leave numbers.
    QString Expand(const TReportText& t, QVector<TNumberSlot>& numbers) const {
        QString out;
        for (const TTextPiece& p : t.Pieces) {
            switch (p.Kind) {
            case TTextPiece::TKind::Literal:
                out += QString::fromStdString(p.Text);
                break;
            case TTextPiece::TKind::Variable:
                out += QString::fromStdString(Value({}, p.Text).ToText(t.Format));
                break;
            case TTextPiece::TKind::Field:
                out += QString::fromStdString(Value(p.Dataset, p.Field).ToText(t.Format));
                break;
            case TTextPiece::TKind::Page:
            case TTextPiece::TKind::TotalPages:
                numbers.push_back({static_cast<int>(out.size()), p.Kind == TTextPiece::TKind::TotalPages});
                break;
            }
        }
        return out;
    }

    int FontIndex(double size, bool bold) {
        const double points = size > 0 ? size : T.FontSize;
        const auto key = std::make_pair(points, bold);
        const auto at = FFonts.find(key);
        if (at != FFonts.end()) return at->second;
        QFont font(QString::fromStdString(T.FontFamily));
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setKerning(false);
        R.Fonts.push_back(font);
        return FFonts[key] = static_cast<int>(R.Fonts.size()) - 1;
    }

    // --- measuring --------------------------------------------------------------

    void AddText(TInstance& inst, const TReportText& t) {
        QVector<TNumberSlot> numbers;
        const QString text = Expand(t, numbers);
        const int font = FontIndex(t.FontSize, t.Bold);
        if (!t.Grow) {
            inst.Texts.push_back({{QRectF(t.Left, t.Top, t.Width, t.Height), text, font, t.Align, FRow}, numbers});
            if (t.Frame) inst.Frames.push_back(QRectF(t.Left, t.Top, t.Width, t.Height));
            inst.Height = std::max(inst.Height, t.Top + t.Height);
            return;
        }
        // A growing text becomes one placed text per line, so a band higher
        // than a page can be cut between lines.
        QString wrapped = text;
        wrapped.replace(QChar('\n'), QChar::LineSeparator);
        QTextLayout layout(wrapped, R.Fonts[font], const_cast<QImage*>(&MeasureDevice()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        QVector<std::pair<int, int>> lines;
        QVector<double> heights;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(0.1, t.Width - 2 * TextPaddingMm) / MmPerMeasurePx);
            lines.push_back({line.textStart(), line.textLength()});
            heights.push_back(line.height() * MmPerMeasurePx);
        }
        layout.endLayout();
        for (int i = 0; i < lines.size(); ++i) {
            const auto [start, length] = lines[i];
            const bool last = i + 1 == lines.size();
            QVector<TNumberSlot> lineNumbers;
            for (const TNumberSlot& s : numbers)
                if (s.At >= start && (s.At < start + length || last)) lineNumbers.push_back({s.At - start, s.Total});
            // The line keeps its trailing blank or line break, so the lines
            // joined give the text back (the exports do that).
            QString part = text.mid(start, length);
            inst.Texts.push_back({{QRectF(t.Left, t.Top + y, t.Width, heights[i]), part, font, t.Align, FRow, i > 0}, lineNumbers});
            y += heights[i];
        }
        const double height = std::max(t.Height, y);
        if (t.Frame) inst.Frames.push_back(QRectF(t.Left, t.Top, t.Width, height));
        inst.Height = std::max(inst.Height, t.Top + height);
    }

    TInstance Measure(const TReportBand& band) {
        ++FRow;
        TInstance inst;
        inst.Height = band.Height;
        for (const TReportItem& item : band.Items) {
            const auto holds = std::find_if(item.Choices.begin(), item.Choices.end(), [&](const TReportText& t) { return Holds(t); });
            if (holds != item.Choices.end()) {
                AddText(inst, *holds);
            } else if (!item.Choices.empty()) {
                // Nothing printed, but the place stays, so exported rows keep their columns.
                const TReportText& t = item.Choices.front();
                inst.Texts.push_back({{QRectF(t.Left, t.Top, t.Width, t.Height), {}, FontIndex(t.FontSize, t.Bold), t.Align, FRow}, {}});
            }
        }
        return inst;
    }

    // --- placing ----------------------------------------------------------------

    void Put(const TInstance& inst, double shift) {
        TPreparedPage& page = R.Pages.back();
        const double x = T.MarginLeft;
        for (const TPendingText& p : inst.Texts) {
            TPageText t = p.Text;
            t.Rect.translate(x, FY - shift);
            if (!p.Slots.isEmpty()) FSlots.push_back({R.PageCount() - 1, static_cast<int>(page.Texts.size()), p.Slots});
            page.Texts.push_back(std::move(t));
        }
        for (const QRectF& f : inst.Frames) page.Frames.push_back(f.translated(x, FY - shift));
    }

    void NewPage() {
        if (R.PageCount() >= MaxPages)
            throw EReportError("Отчет превысил " + std::to_string(MaxPages) + " страниц: построение остановлено");
        R.Pages.push_back({});
        FY = T.MarginTop;
        if (T.HasPageHeader && Flag(T.PageHeader.Visible)) {
            const TInstance header = Measure(T.PageHeader);
            Put(header, 0);
            FY += header.Height;
        }
        for (const TDataBlock* open : FOpen) {
            const TInstance header = Measure(open->Header);
            if (FY + header.Height > FBottom + Epsilon)
                throw EReportError("Заголовки не оставляют места на странице: отчет не построен");
            Put(header, 0);
            FY += header.Height;
        }
        if (FY >= FBottom - Epsilon) throw EReportError("Заголовок страницы не оставляет места: отчет не построен");
        FBodyStart = FY;
    }

    void Place(TInstance inst) {
        if (FY + inst.Height > FBottom + Epsilon && FY > FBodyStart + Epsilon) NewPage();
        // Higher than what an empty page holds: cut between lines.
        while (FY + inst.Height > FBottom + Epsilon) {
            const double room = FBottom - FY;
            double cut = room;
            for (const TPendingText& t : inst.Texts)
                if (t.Text.Rect.top() < cut - Epsilon && t.Text.Rect.bottom() > cut + Epsilon) cut = t.Text.Rect.top();
            if (cut <= Epsilon) cut = room;  // a single line taller than the page: clip it
            TInstance rest;
            rest.Height = inst.Height - cut;
            TInstance head;
            head.Height = cut;
            for (TPendingText& t : inst.Texts) {
                if (t.Text.Rect.bottom() <= cut + Epsilon || t.Text.Rect.top() < cut - Epsilon) {
                    head.Texts.push_back(t);
                } else {
                    t.Text.Rect.translate(0, -cut);
                    rest.Texts.push_back(std::move(t));
                }
            }
            for (const QRectF& f : inst.Frames) {
                if (f.top() < cut - Epsilon) head.Frames.push_back(QRectF(f.left(), f.top(), f.width(), std::min(f.bottom(), cut) - f.top()));
                if (f.bottom() > cut + Epsilon)
                    rest.Frames.push_back(QRectF(f.left(), std::max(0.0, f.top() - cut), f.width(),
                                                 f.bottom() - std::max(f.top(), cut)));
            }
            Put(head, 0);
            FY += head.Height;
            NewPage();
            inst = std::move(rest);
        }
        Put(inst, 0);
        FY += inst.Height;
    }

    void Band(const TReportBand& band) {
        if (!Flag(band.Visible)) return;
        Place(Measure(band));
        for (const TReportBand& child : band.Children) Band(child);
    }

    void Data(const TDataBlock& block) {
        if (!Flag(block.Visible)) return;
        TReportDataset* d = D.FindDataset(block.Dataset);
        if (!d) return;
        d->First();
        bool first = true;
        while (!d->Eof()) {
            if (first && block.HasHeader && Flag(block.Header.Visible)) {
                // A header does not stay alone at the foot of a page.
                TInstance header = Measure(block.Header);
                TInstance row = Flag(block.Row.Visible) ? Measure(block.Row) : TInstance{};
                if (FY + header.Height + row.Height > FBottom + Epsilon && FY > FBodyStart + Epsilon) NewPage();
                Place(std::move(header));
                if (block.RepeatHeader) FOpen.push_back(&block);
                Place(std::move(row));
            } else {
                Band(block.Row);
            }
            first = false;
            for (const TDataBlock& detail : block.Details) Data(detail);
            d->Next();
        }
        if (!FOpen.empty() && FOpen.back() == &block) FOpen.pop_back();
    }

    static bool Before(const TReportValue& a, const TReportValue& b) {
        if (a.IsNumber() && b.IsNumber()) return a.AsDouble() < b.AsDouble();
        return a.ToText() < b.ToText();
    }

    void Cross(const TCrossTab& c) {
        if (!Flag(c.Visible)) return;
        TReportDataset* d = D.FindDataset(c.Dataset);
        if (!d) return;
        std::vector<TReportValue> rows, columns;
        std::map<std::pair<std::string, std::string>, std::string> cells;
        auto remember = [](std::vector<TReportValue>& keys, const TReportValue& v) {
            if (std::find(keys.begin(), keys.end(), v) == keys.end()) keys.push_back(v);
        };
        for (d->First(); !d->Eof(); d->Next()) {
            const TReportValue r = d->Value(c.RowField), col = d->Value(c.ColumnField);
            remember(rows, r);
            remember(columns, col);
            cells[{r.ToText(), col.ToText()}] = d->Value(c.CellField).ToText();
        }
        if (rows.empty()) return;
        std::stable_sort(rows.begin(), rows.end(), Before);
        std::stable_sort(columns.begin(), columns.end(), Before);
        const int plain = FontIndex(0, false), bold = FontIndex(0, true);
        auto cell = [&](TInstance& inst, double x, double w, QString text, int font) {
            const QRectF rect(x, 0, w, c.CellHeight);
            inst.Texts.push_back({{rect, std::move(text), font, TAlign::Center, FRow}, {}});
            inst.Frames.push_back(rect);
        };
        ++FRow;
        TInstance head;
        head.Height = c.CellHeight;
        cell(head, c.Left, c.HeaderWidth, {}, bold);
        for (std::size_t i = 0; i < columns.size(); ++i)
            cell(head, c.Left + c.HeaderWidth + static_cast<double>(i) * c.CellWidth, c.CellWidth,
                 QString::fromStdString(columns[i].ToText()), bold);
        Place(std::move(head));
        for (const TReportValue& r : rows) {
            ++FRow;
            TInstance line;
            line.Height = c.CellHeight;
            const std::string key = r.ToText();
            cell(line, c.Left, c.HeaderWidth, QString::fromStdString(key), bold);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const auto at = cells.find({key, columns[i].ToText()});
                cell(line, c.Left + c.HeaderWidth + static_cast<double>(i) * c.CellWidth, c.CellWidth,
                     at == cells.end() ? QString() : QString::fromStdString(at->second), plain);
            }
            Place(std::move(line));
        }
    }

    // --- second pass ------------------------------------------------------------

    void FillPageNumbers() {
        const QString total = QString::number(R.PageCount());
        for (const auto& [page, text, numbers] : FSlots) {
            QString& s = R.Pages[page].Texts[text].Text;
            for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
                s.insert(std::min<qsizetype>(it->At, s.size()), it->Total ? total : QString::number(page + 1));
        }
    }

    struct TSlotRef {
        int Page, Text;
        QVector<TNumberSlot> Slots;
    };

    const TReportTemplate& T;
    TReportData& D;
    TPreparedReport R;
    std::map<std::pair<double, bool>, int> FFonts;
    std::vector<const TDataBlock*> FOpen;  // data blocks whose header repeats
    std::vector<TSlotRef> FSlots;
    double FY = 0, FBodyStart = 0, FBottom = 0;
    int FRow = 0;
};

// Opens every dataset for the run and closes them all after, also when the
// run fails half-way.
class TOpenDatasets {
public:
    explicit TOpenDatasets(TReportData& data) {
        for (const auto& d : data.Datasets()) {
            d->Open();
            FOpened.push_back(d.get());
        }
    }
    ~TOpenDatasets() {
        for (TReportDataset* d : FOpened) d->Close();
    }

private:
    std::vector<TReportDataset*> FOpened;
};

}  // namespace

TPreparedReport PrepareReport(const TReportTemplate& report, TReportData& data) {
    const TCheckResult check = CheckTemplate(report, data);
    if (!check.Ok()) {
        const auto& e = check.Errors.front();
        throw EReportError("Шаблон отчета, строка " + std::to_string(e.Line) + ", столбец " +
                           std::to_string(e.Column) + ": " + e.Message);
    }
    try {
        TOpenDatasets open(data);
        return TLayout(report, data).Run();
    } catch (const EReportError&) {
        throw;
    } catch (const std::exception& e) {
        throw EReportError(std::string("Отчет не построен: ") + e.what());
    }
}

}  // namespace Report
