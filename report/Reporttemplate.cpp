/*
 * Turns the XML text of a report template into a TReportTemplate and checks such a template
 * against the data it will print. A single reader cursor walks the XML: each reading method starts
 * on its element's opening tag, takes the attributes, then consumes everything up to the closing
 * tag, so the caller can go on with the next sibling. Text contents are also split into literal,
 * page number, field and variable pieces. Parsing stops at the first fault by throwing
 * ETemplateError with the source name and, where known, the position. The check does not stop: it
 * walks the finished template and gathers errors and warnings in a TCheckResult.
 */
#include "report/Reporttemplate.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace Report {

// The base class is initialised before the members, so the message is built from source and reason
// while both are still intact; only then are they moved into the fields. A line of 0 means the
// fault concerns the whole file, and the message then leaves the position out.
ETemplateError::ETemplateError(std::string source, int line, int column, std::string reason)
    : EReportError(line > 0 ? "Шаблон отчета \"" + source + "\", строка " + std::to_string(line) + ", столбец " +
                                  std::to_string(column) + ": " + reason
                            : "Шаблон отчета \"" + source + "\": " + reason),
      FSource(std::move(source)),
      FLine(line),
      FColumn(column),
      FReason(std::move(reason)) {}

// Splits text in one pass, copying ordinary characters into a literal and closing that literal
// whenever a reference starts. For example, "No [[1] of [Page]" gives the literal "No [1] of " and
// then a Page piece: "[[" stands for one "[", and a "]" outside a reference is an ordinary
// character. Empty text gives an empty list. Faults are thrown without a position, because only
// the caller knows where the text came from.
std::vector<TTextPiece> ParseTextPieces(std::string_view text) {
    std::vector<TTextPiece> pieces;
    std::string literal;
    // Empty literals are not stored, so two adjacent references have nothing between them. A
    // moved-from string has no guaranteed content, hence the explicit clear before it is reused.
    auto flush = [&] {
        if (!literal.empty()) pieces.push_back({TTextPiece::TKind::Literal, std::move(literal), {}, {}});
        literal.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '[') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '[') {
            literal += '[';
            i += 2;
            continue;
        }
        // A field name is quoted and may hold "]"; find the end after it.
        std::size_t end = std::string_view::npos;
        // The dot and quote count as a field only if they come before the first "]"; otherwise
        // they belong to a later reference. In [A] [Ds."F"] the first reference must end at its
        // own "]" although a dot and quote follow further on.
        const std::size_t dotQuote = text.find(".\"", i + 1);
        const std::size_t firstClose = text.find(']', i + 1);
        if (dotQuote != std::string_view::npos && dotQuote < firstClose) {
            // The search starts after the opening quote, so a "]" inside the name is passed over:
            // [Ds."a]b"] ends at the last bracket. If the closing quote is absent or not followed
            // directly by "]", end stays npos and the reference is reported as unclosed.
            const std::size_t closeQuote = text.find('"', dotQuote + 2);
            if (closeQuote != std::string_view::npos && closeQuote + 1 < text.size() && text[closeQuote + 1] == ']')
                end = closeQuote + 1;
        } else {
            end = firstClose;
        }
        if (end == std::string_view::npos) throw EReportError("незакрытая ссылка \"[\" в тексте \"" + std::string(text) + "\"");
        const std::string_view inner = text.substr(i + 1, end - i - 1);
        if (inner.empty()) throw EReportError("пустая ссылка \"[]\" в тексте \"" + std::string(text) + "\"");
        // The pending literal has to go in before the reference, or the pieces would lose the
        // order of the text.
        flush();
        TTextPiece piece;
        // The comparison is exact and comes first, so a variable called Page or TotalPages cannot
        // be reached through a reference. Spaces are not trimmed either: "[ Page ]" becomes a
        // variable whose name includes the spaces.
        if (inner == "Page") {
            piece.Kind = TTextPiece::TKind::Page;
        } else if (inner == "TotalPages") {
            piece.Kind = TTextPiece::TKind::TotalPages;
        } else if (const std::size_t dot = inner.find(".\""); dot != std::string_view::npos && inner.back() == '"') {
            piece.Kind = TTextPiece::TKind::Field;
            piece.Dataset = std::string(inner.substr(0, dot));
            // The 3 stands for the dot and the two quotes. For Ds."F" the size is 6 and dot is 2,
            // so one character is taken from position 4, giving F. The search for end above has
            // already ensured that the opening and closing quotes are two different characters, so
            // the length cannot go below zero.
            piece.Field = std::string(inner.substr(dot + 2, inner.size() - dot - 3));
        } else {
            // Whatever is not a page number or a quoted field ends up here, so [Ds.F] without
            // quotes is a variable named "Ds.F".
            piece.Kind = TTextPiece::TKind::Variable;
            piece.Text = std::string(inner);
        }
        pieces.push_back(std::move(piece));
        i = end + 1;
    }
    flush();
    return pieces;
}

namespace {

// Good for one Run, since that uses up the reader. All reading methods share the cursor in
// FReader, and attributes belong to the current tag only, so they must be read before NextChild or
// any other call that moves it.
class TParser {
public:
    // The QByteArray constructor copies the bytes, so the reader does not depend on the caller's
    // buffer while it works.
    TParser(std::string_view xml, std::string source)
        : FReader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size()))),
          FSource(std::move(source)),
          FBlank(xml.find_first_not_of(" \t\r\n") == std::string_view::npos) {}

    TReportTemplate Run() {
        // Blank input is tested before the first read, because the reader would otherwise report
        // it as a document that ends too early.
        if (FReader.device() == nullptr && IsBlank()) Fail(0, 0, "файл пуст");
        while (!FReader.atEnd() && !FReader.isStartElement()) FReader.readNext();
        // XML errors are checked before the missing root element, so that broken markup is
        // reported with its own reason and position.
        FailOnXmlError();
        if (!FReader.isStartElement()) Fail(0, 0, "файл пуст или не содержит XML");
        if (FReader.name() != u"report")
            Fail("это не шаблон отчета этой программы: корневой элемент \"" + FReader.name().toString().toStdString() +
                 "\", а ожидается \"report\"; шаблоны других программ отчетов не читаются");
        Attributes({"version"});
        // A template without a version attribute is accepted; one that has it must say exactly
        // "1".
        if (FReader.attributes().hasAttribute("version") && FReader.attributes().value("version") != u"1")
            Fail("версия шаблона \"" + Text("version") + "\" не поддерживается");
        // The defaults of the new template serve as fallbacks below, so an absent attribute leaves
        // them in place.
        TReportTemplate t;
        while (NextChild()) {
            const auto name = FReader.name();
            if (name == u"page") {
                ReadPage(t);
            } else if (name == u"font") {
                Attributes({"family", "size"});
                if (FReader.attributes().hasAttribute("family")) t.FontFamily = Text("family");
                t.FontSize = Number("size", t.FontSize, 1, 200);
                Skip();
            } else if (name == u"pageheader") {
                // The same flag rejects a second element and tells later users of the template
                // that the band is present.
                Once(t.HasPageHeader);
                t.PageHeader = ReadBand(false, false);
            } else if (name == u"title") {
                Once(t.HasTitle);
                // The first argument permits child bands: the title and body bands may have them,
                // the page header and the summary may not.
                t.Title = ReadBand(true, false);
            } else if (name == u"summary") {
                Once(t.HasSummary);
                t.Summary = ReadBand(false, false);
            } else if (name == u"band") {
                // Bands, data blocks and cross tables share one list, which keeps their order in
                // the document. In each part only the member that matches its kind is filled.
                t.Body.push_back({TBodyPart::TKind::Band, ReadBand(true, false), {}, {}});
            } else if (name == u"data") {
                t.Body.push_back({TBodyPart::TKind::Data, {}, ReadData(), {}});
            } else if (name == u"crosstab") {
                t.Body.push_back({TBodyPart::TKind::CrossTab, {}, {}, ReadCrossTab()});
            } else {
                Unknown();
            }
        }
        while (!FReader.atEnd()) FReader.readNext();
        FailOnXmlError();
        // These checks wait until the whole document is read, because the page element may come
        // after the bands. A height of 20 with margins of 10 and 9 leaves 1, which is refused.
        const double bodyHeight = t.PageHeight - t.MarginTop - t.MarginBottom;
        const double bodyWidth = t.PageWidth - t.MarginLeft - t.MarginRight;
        if (bodyHeight <= 1 || bodyWidth <= 1) Fail(0, 0, "поля страницы не оставляют места для печати");
        // A page header as high as the printable area is refused too, since it would leave no room
        // for the body. The position comes from the band, as the reader is already at the end.
        if (t.HasPageHeader && t.PageHeader.Height >= bodyHeight)
            Fail(t.PageHeader.Line, t.PageHeader.Column, "заголовок страницы выше страницы");
        return t;
    }

private:
    [[noreturn]] void Fail(int line, int column, const std::string& reason) {
        throw ETemplateError(FSource, line, column, reason);
    }
    [[noreturn]] void Fail(const std::string& reason) { Fail(Line(), Column(), reason); }
    int Line() const { return static_cast<int>(FReader.lineNumber()); }
    int Column() const { return static_cast<int>(FReader.columnNumber()); }

    void FailOnXmlError() {
        if (!FReader.hasError()) return;
        Fail(Line(), Column(), "ошибка XML: " + XmlReason());
    }

    // The reader's own texts, in the user's language where we know them.
    std::string XmlReason() const {
        // The keys must match the reader's texts character for character. A text not listed here
        // falls through to the error code and then to a general message that quotes it.
        static const std::pair<const char*, const char*> known[] = {
            {"Opening and ending tag mismatch.", "открывающий и закрывающий теги не совпадают"},
            {"Start tag expected.", "ожидается открывающий тег"},
            {"Premature end of document.", "документ оборван"},
            {"Extra content at end of document.", "лишнее после конца документа"},
            {"Unexpected character.", "недопустимый символ"},
            {"Invalid XML character.", "недопустимый символ XML"},
            {"Attribute redefined.", "атрибут повторяется"},
        };
        const QString text = FReader.errorString();
        for (const auto& [english, russian] : known)
            if (text == QLatin1String(english)) return russian;
        if (FReader.error() == QXmlStreamReader::PrematureEndOfDocumentError) return "документ оборван";
        return "документ составлен неверно (" + text.toStdString() + ")";
    }

    // Moves to the next child element of the current one; false at its end.
    bool NextChild() {
        // Comments and whitespace are passed over; other text is an error. Each child must be read
        // to its own closing tag before the next call, or that tag would be taken for the end of
        // the parent and the remaining siblings would be lost to it.
        while (true) {
            FReader.readNext();
            FailOnXmlError();
            if (FReader.isStartElement()) return true;
            if (FReader.isEndElement() || FReader.atEnd()) return false;
            if (FReader.isCharacters() && !FReader.isWhitespace()) Fail("здесь не может стоять текст");
        }
    }
    // Requires the current element to be empty and moves to its closing tag. A child element or
    // text inside it is reported, not passed over.
    void Skip() {
        if (NextChild()) Unknown();
    }
    [[noreturn]] void Unknown() { Fail("неизвестный элемент \"" + FReader.name().toString().toStdString() + "\""); }
    // The flag belongs to the caller, so the limit applies per template or per data block,
    // depending on where the flag lives.
    void Once(bool& seen) {
        if (seen) Fail("элемент \"" + FReader.name().toString().toStdString() + "\" может быть только один");
        seen = true;
    }

    // Refuses attributes outside the list, so a misspelled name is reported instead of silently
    // leaving a default in force. An empty list permits none.
    void Attributes(std::initializer_list<const char*> allowed) {
        for (const QXmlStreamAttribute& a : FReader.attributes()) {
            bool known = false;
            for (const char* name : allowed) known = known || a.name() == QLatin1String(name);
            if (!known)
                Fail("неизвестный атрибут \"" + a.name().toString().toStdString() + "\" у элемента \"" +
                     FReader.name().toString().toStdString() + "\"");
        }
    }
    // An absent attribute and an empty one both give an empty string; callers that must tell them
    // apart ask hasAttribute first.
    std::string Text(const char* name) const { return FReader.attributes().value(name).toString().toStdString(); }
    // The fallback is returned without a range check, so a caller can pass a value the file itself
    // may not contain. Conversion follows the C locale: "12.5" is read, "12,5" is refused. An
    // attribute that is present but empty is an error, not a request for the fallback.
    double Number(const char* name, double fallback, double low, double high) {
        if (!FReader.attributes().hasAttribute(name)) return fallback;
        bool ok = false;
        const double v = FReader.attributes().value(name).toDouble(&ok);
        if (!ok || v < low || v > high)
            Fail("атрибут \"" + std::string(name) + "\" = \"" + Text(name) + "\" должен быть числом от " +
                 std::to_string(static_cast<int>(low)) + " до " + std::to_string(static_cast<int>(high)));
        return v;
    }
    // Only absence means false by default; an empty value or a different letter case such as "Yes"
    // is an error.
    bool Flag(const char* name) {
        if (!FReader.attributes().hasAttribute(name)) return false;
        const std::string v = Text(name);
        if (v == "yes" || v == "true" || v == "1") return true;
        if (v == "no" || v == "false" || v == "0") return false;
        Fail("атрибут \"" + std::string(name) + "\" = \"" + v + "\" должен быть yes или no");
    }
    std::string Required(const char* name) {
        const std::string v = Text(name);
        if (v.empty())
            Fail("у элемента \"" + FReader.name().toString().toStdString() + "\" нет атрибута \"" + name + "\"");
        return v;
    }

    void ReadPage(TReportTemplate& t) {
        Attributes({"size", "orientation", "width", "height", "left", "top", "right", "bottom"});
        double w = 210, h = 297;
        const std::string size = Text("size");
        if (size == "A3") {
            w = 297, h = 420;
        } else if (size == "A5") {
            w = 148, h = 210;
        } else if (!size.empty() && size != "A4") {
            Fail("размер страницы \"" + size + "\" неизвестен (A3, A4 или A5)");
        }
        // Explicit dimensions override the named size one by one, so size A5 with a height of 100
        // gives 148 by 100.
        w = Number("width", w, 20, 2000);
        h = Number("height", h, 20, 2000);
        const std::string orientation = Text("orientation");
        if (orientation == "landscape") {
            // Swaps only when the page is upright: A4 becomes 297 by 210, while a width of 300
            // with a height of 200 stays as it is.
            if (w < h) std::swap(w, h);
        } else if (!orientation.empty() && orientation != "portrait") {
            Fail("ориентация \"" + orientation + "\" неизвестна (portrait или landscape)");
        }
        t.PageWidth = w;
        t.PageHeight = h;
        t.MarginLeft = Number("left", t.MarginLeft, 0, 500);
        t.MarginTop = Number("top", t.MarginTop, 0, 500);
        t.MarginRight = Number("right", t.MarginRight, 0, 500);
        t.MarginBottom = Number("bottom", t.MarginBottom, 0, 500);
        Skip();
    }

    // The two arguments only widen what is accepted: children permits child bands, header permits
    // the repeat attribute, whose value the caller reads.
    TReportBand ReadBand(bool children, bool header) {
        TReportBand band;
        band.Line = Line();
        band.Column = Column();
        if (header) {
            Attributes({"height", "visible", "repeat"});
        } else {
            Attributes({"height", "visible"});
        }
        band.Height = Number("height", 0, 0, 2000);
        band.Visible = Text("visible");
        while (NextChild()) {
            const auto name = FReader.name();
            if (name == u"text") {
                // A single text is stored as an item with one choice, so bands hold the same kind
                // of item whether or not the texts were grouped under "first".
                band.Items.push_back({{ReadText()}});
            } else if (name == u"first") {
                Attributes({});
                TReportItem item;
                while (NextChild()) {
                    if (FReader.name() != u"text") Unknown();
                    item.Choices.push_back(ReadText());
                }
                band.Items.push_back(std::move(item));
            } else if (children && name == u"child") {
                // Passing false stops the nesting at one level: a child inside a child is reported
                // as unknown.
                band.Children.push_back(ReadBand(false, false));
            } else {
                Unknown();
            }
        }
        return band;
    }

    // Adds the template name and position to faults from ParseTextPieces, which knows neither.
    std::vector<TTextPiece> Pieces(const std::string& text, int line, int column) {
        try {
            return ParseTextPieces(text);
        } catch (const EReportError& e) {
            Fail(line, column, e.Message());
        }
    }

    TReportText ReadText() {
        TReportText t;
        // The position is taken at once, because reading the content moves the reader past it and
        // later faults should point to the start of the element.
        t.Line = Line();
        t.Column = Column();
        Attributes({"x", "y", "w", "h", "align", "bold", "frame", "grow", "size", "format", "when", "visible"});
        t.Left = Number("x", 0, 0, 2000);
        t.Top = Number("y", 0, 0, 2000);
        t.Width = Number("w", 10, 0.1, 2000);
        t.Height = Number("h", 4, 0.1, 2000);
        const std::string align = Text("align");
        if (align == "center") {
            t.Align = TAlign::Center;
        } else if (align == "right") {
            t.Align = TAlign::Right;
        } else if (!align.empty() && align != "left") {
            Fail("выравнивание \"" + align + "\" неизвестно (left, center или right)");
        }
        t.Bold = Flag("bold");
        t.Frame = Flag("frame");
        t.Grow = Flag("grow");
        // The fallback 0 lies outside the accepted range of 1 to 200, so it can only mean that no
        // size was given.
        t.FontSize = Number("size", 0, 1, 200);
        t.Format = Text("format");
        t.Visible = Text("visible");
        // The condition list reuses the text syntax: [A], [Ds."F"] gives a variable, the literal
        // ", " and a field. Literals may consist only of spaces and commas, and page numbers are
        // refused. An empty attribute leaves the list empty. A variable is stored with an empty
        // dataset name, which is how the checker tells it from a field.
        for (const TTextPiece& p : Pieces(Text("when"), t.Line, t.Column)) {
            if (p.Kind == TTextPiece::TKind::Variable) {
                t.When.push_back({{}, p.Text});
            } else if (p.Kind == TTextPiece::TKind::Field) {
                t.When.push_back({p.Dataset, p.Field});
            } else if (p.Kind != TTextPiece::TKind::Literal || p.Text.find_first_not_of(" ,") != std::string::npos) {
                Fail("в атрибуте \"when\" допустимы только ссылки на поля и переменные");
            }
        }
        // This leaves the reader on the closing tag of the text, as NextChild expects. It also
        // invalidates the attributes, so they are all read above.
        const QString content = FReader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (FReader.hasError()) {
            if (FReader.error() == QXmlStreamReader::CustomError || FReader.error() == QXmlStreamReader::UnexpectedElementError)
                Fail(t.Line, t.Column, "внутри \"text\" допустим только текст");
            FailOnXmlError();
        }
        t.Pieces = Pieces(content.toStdString(), t.Line, t.Column);
        return t;
    }

    // Calls itself for nested data blocks. Header, row and details go to separate members, so
    // their order relative to each other in the file is not kept; only the order among the details
    // is.
    TDataBlock ReadData() {
        TDataBlock block;
        block.Line = Line();
        block.Column = Column();
        Attributes({"dataset", "visible"});
        block.Dataset = Required("dataset");
        block.Visible = Text("visible");
        bool hasRow = false;
        while (NextChild()) {
            const auto name = FReader.name();
            if (name == u"header") {
                Once(block.HasHeader);
                // Must be read before ReadBand, which moves the reader off the header's opening
                // tag.
                block.RepeatHeader = Flag("repeat");
                block.Header = ReadBand(false, true);
            } else if (name == u"row") {
                Once(hasRow);
                block.Row = ReadBand(false, false);
            } else if (name == u"data") {
                block.Details.push_back(ReadData());
            } else {
                Unknown();
            }
        }
        // By now the reader stands on the closing tag, so the saved position is used to point to
        // the start of the block.
        if (!hasRow) Fail(block.Line, block.Column, "у набора \"" + block.Dataset + "\" нет элемента \"row\"");
        return block;
    }

    TCrossTab ReadCrossTab() {
        TCrossTab c;
        c.Line = Line();
        c.Column = Column();
        Attributes({"dataset", "rows", "columns", "cells", "visible", "x", "headerwidth", "cellwidth", "cellheight"});
        c.Dataset = Required("dataset");
        // Required treats an empty value like a missing one, so the names stored here are never
        // empty.
        c.RowField = Required("rows");
        c.ColumnField = Required("columns");
        c.CellField = Required("cells");
        c.Visible = Text("visible");
        c.Left = Number("x", 0, 0, 2000);
        c.HeaderWidth = Number("headerwidth", c.HeaderWidth, 1, 2000);
        c.CellWidth = Number("cellwidth", c.CellWidth, 1, 2000);
        c.CellHeight = Number("cellheight", c.CellHeight, 1, 2000);
        Skip();
        return c;
    }

    bool IsBlank() const { return FBlank; }

    QXmlStreamReader FReader;
    std::string FSource;
    bool FBlank = false;
};

// --- binding to the data -----------------------------------------------------

class TChecker {
public:
    TChecker(const TReportData& data, TCheckResult& result) : FData(data), FResult(result) {}

    void Template(const TReportTemplate& t) {
        // Bands at the top level start with no open dataset, so a field reference in them gets at
        // least a warning.
        if (t.HasPageHeader) Band(t.PageHeader, {});
        if (t.HasTitle) Band(t.Title, {});
        for (const TBodyPart& part : t.Body) {
            switch (part.Kind) {
            case TBodyPart::TKind::Band:
                Band(part.Band, {});
                break;
            case TBodyPart::TKind::Data:
                Data(part.Data, {});
                break;
            case TBodyPart::TKind::CrossTab:
                Cross(part.Cross);
                break;
            }
        }
        if (t.HasSummary) Band(t.Summary, {});
    }

private:
    void Error(int line, int column, std::string message) { FResult.Errors.push_back({line, column, std::move(message)}); }

    void Flag(const std::string& name, int line, int column) {
        // An empty name means that no condition was set, so there is nothing to look up.
        if (name.empty()) return;
        if (!FData.Variables().Find(name)) Error(line, column, "неизвестная переменная \"" + name + "\"");
    }

    // open: the datasets whose rows are current where the text prints.
    void Field(const std::string& dataset, const std::string& field, int line, int column,
               const std::vector<std::string>& open) {
        const TReportDataset* d = FData.FindDataset(dataset);
        if (!d) {
            Error(line, column, "неизвестный набор данных \"" + dataset + "\"");
            // Without the dataset there is no field list to consult. The two checks below are
            // independent, and one reference can earn both warnings.
            return;
        }
        if (std::find(open.begin(), open.end(), dataset) == open.end())
            FResult.Warnings.push_back({line, column, "поле \"" + dataset + "\".\"" + field +
                                                          "\" стоит вне полосы своего набора данных"});
        if (!d->HasField(field))
            FResult.Warnings.push_back({line, column, "у набора данных \"" + dataset + "\" нет поля \"" + field + "\""});
    }

    void Text(const TReportText& t, const std::vector<std::string>& open) {
        Flag(t.Visible, t.Line, t.Column);
        for (const TValueRef& r : t.When) {
            if (r.Dataset.empty()) {
                Flag(r.Name, t.Line, t.Column);
            } else {
                Field(r.Dataset, r.Name, t.Line, t.Column, open);
            }
        }
        // Literals and page numbers depend on no data and need no check.
        for (const TTextPiece& p : t.Pieces) {
            if (p.Kind == TTextPiece::TKind::Variable) Flag(p.Text, t.Line, t.Column);
            if (p.Kind == TTextPiece::TKind::Field) Field(p.Dataset, p.Field, t.Line, t.Column, open);
        }
    }

    void Band(const TReportBand& band, const std::vector<std::string>& open) {
        Flag(band.Visible, band.Line, band.Column);
        for (const TReportItem& item : band.Items)
            for (const TReportText& t : item.Choices) Text(t, open);
        for (const TReportBand& child : band.Children) Band(child, open);
    }

    // The list is taken by value, so a block adds its dataset to its own copy and neither the
    // caller nor sibling blocks see it.
    void Data(const TDataBlock& block, std::vector<std::string> open) {
        Flag(block.Visible, block.Line, block.Column);
        if (!FData.FindDataset(block.Dataset))
            Error(block.Line, block.Column, "неизвестный набор данных \"" + block.Dataset + "\"");
        // The header is checked before the block's own dataset is opened. With block B nested in
        // A, the header of B sees only A, while its row sees A and B.
        if (block.HasHeader) Band(block.Header, open);
        open.push_back(block.Dataset);
        Band(block.Row, open);
        for (const TDataBlock& detail : block.Details) Data(detail, open);
    }

    void Cross(const TCrossTab& c) {
        Flag(c.Visible, c.Line, c.Column);
        // The table's own dataset counts as open, so its three fields cannot be reported as out of
        // place. Field also reports the dataset itself if it is unknown.
        const std::vector<std::string> open{c.Dataset};
        for (const std::string* f : {&c.RowField, &c.ColumnField, &c.CellField}) Field(c.Dataset, *f, c.Line, c.Column, open);
    }

    const TReportData& FData;
    TCheckResult& FResult;
};

}  // namespace

TReportTemplate ParseTemplate(std::string_view xml, const std::string& source) { return TParser(xml, source).Run(); }

TReportTemplate LoadTemplateFile(const std::string& fileName) {
    int lookup = 0;
    const std::string reason = rtl::NotAFileReason(fileName, &lookup);
    // Tested ahead of the general reason so that a missing file gets its own plain message.
    if (lookup == ENOENT) throw ETemplateError(fileName, 0, 0, "файл не найден");
    // A folder, a pipe or a device is refused before it is opened.
    if (!reason.empty()) throw ETemplateError(fileName, 0, 0, "файл не открывается: " + reason);
    std::string bytes;
    // Opening or reading can still fail after the check above, for instance if the file disappears
    // in between. Both failures become ETemplateError, so callers handle one type for them;
    // parsing stays outside the try block because its errors already have that type.
    try {
        bytes = rtl::ReadFileBytes(fileName);
    } catch (const rtl::EFOpenError& e) {
        throw ETemplateError(fileName, 0, 0, "файл не открывается: " + e.Message());
    } catch (const rtl::EStreamError& e) {
        throw ETemplateError(fileName, 0, 0, "файл не читается: " + e.Message());
    }
    return ParseTemplate(bytes, fileName);
}

// Returns everything found in one pass, so an empty result means that none of these checks
// objected. Neither the template nor the data is changed.
TCheckResult CheckTemplate(const TReportTemplate& report, const TReportData& data) {
    TCheckResult result;
    TChecker(data, result).Template(report);
    return result;
}

}  // namespace Report
