#pragma once
// The report template: our own XML format (extension ".rrt", described in
// report/README.md), read into plain structures. Templates of other report
// programs are refused, not converted.
//
// Reading checks the form only: elements, attributes, numbers and the
// references inside texts. Whether the datasets and variables a template
// names exist is checked against a run's data (CheckTemplate), because a
// program loads the template before it registers its datasets.

#include <string>
#include <string_view>
#include <vector>

#include "report/data/Reportdata.h"

namespace Report {

inline constexpr std::string_view TemplateExtension = ".rrt";

// One piece of a text: literal characters or a reference in brackets.
struct TTextPiece {
    enum class TKind { Literal, Variable, Field, Page, TotalPages };
    TKind Kind = TKind::Literal;
    std::string Text;     // the literal, or the variable's name
    std::string Dataset;  // a field's dataset
    std::string Field;    // a field's name
};

// A reference to a value: a variable or a dataset's field.
struct TValueRef {
    std::string Dataset;  // empty: a variable
    std::string Name;
};

enum class TAlign { Left, Center, Right };

// A text object. Geometry in millimetres from the band's top left.
struct TReportText {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<TTextPiece> Pieces;
    std::string Format;            // applied to every field and variable piece
    std::vector<TValueRef> When;   // printed only when one of them is not Empty
    std::string Visible;           // a boolean variable; empty: always
    TAlign Align = TAlign::Left;
    bool Bold = false;
    bool Frame = false;
    bool Grow = false;             // wraps and grows its band
    double FontSize = 0;           // points; 0: the template's size
    int Line = 0, Column = 0;      // where it stands in the file
};

// One printed object: the first of its choices whose conditions hold (a
// plain text is a single choice).
struct TReportItem {
    std::vector<TReportText> Choices;
};

struct TReportBand {
    double Height = 0;  // millimetres; texts that grow may make it higher
    std::string Visible;
    std::vector<TReportItem> Items;
    std::vector<TReportBand> Children;  // child bands, printed right after
    int Line = 0, Column = 0;
};

// A band over a dataset: an optional header, one row band per dataset row
// and the nested detail blocks under each row.
struct TDataBlock {
    std::string Dataset;
    std::string Visible;
    bool HasHeader = false;
    bool RepeatHeader = false;  // again on every page where the rows go on
    TReportBand Header;
    TReportBand Row;
    std::vector<TDataBlock> Details;
    int Line = 0, Column = 0;
};

// Values of one field laid out by two others, without totals.
struct TCrossTab {
    std::string Dataset, RowField, ColumnField, CellField;
    std::string Visible;
    double Left = 0;
    double HeaderWidth = 20, CellWidth = 20, CellHeight = 5;  // millimetres
    int Line = 0, Column = 0;
};

// A part of the body, in template order.
struct TBodyPart {
    enum class TKind { Band, Data, CrossTab };
    TKind Kind = TKind::Band;
    TReportBand Band;
    TDataBlock Data;
    TCrossTab Cross;
};

struct TReportTemplate {
    double PageWidth = 210, PageHeight = 297;  // millimetres, as oriented
    double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
    std::string FontFamily = "DejaVu Sans";
    double FontSize = 8;
    bool HasPageHeader = false;
    TReportBand PageHeader;
    bool HasTitle = false;
    TReportBand Title;
    std::vector<TBodyPart> Body;
    bool HasSummary = false;
    TReportBand Summary;
};

// A template refused, with where the fault is (line and column from 1; 0
// when it concerns the whole file).
class ETemplateError : public EReportError {
public:
    ETemplateError(std::string source, int line, int column, std::string reason);
    const std::string& Source() const noexcept { return FSource; }
    int Line() const noexcept { return FLine; }
    int Column() const noexcept { return FColumn; }
    const std::string& Reason() const noexcept { return FReason; }

private:
    std::string FSource;
    int FLine, FColumn;
    std::string FReason;
};

// Reads a template text; source names it in errors. Raises ETemplateError.
TReportTemplate ParseTemplate(std::string_view xml, const std::string& source);
// Reads a template file. A missing or unreadable file raises ETemplateError.
TReportTemplate LoadTemplateFile(const std::string& fileName);

// Splits a text into literal pieces and references: "[Name]" a variable,
// "[Dataset."Field"]" a field, "[Page]" and "[TotalPages]" the page
// numbers; "[[" stands for "[". Raises EReportError for a "[" left open.
std::vector<TTextPiece> ParseTextPieces(std::string_view text);

// What binding a template to a run's data found. Errors stop a run;
// warnings (a field a known dataset does not offer) print empty.
struct TCheckResult {
    struct TFinding {
        int Line = 0, Column = 0;
        std::string Message;
    };
    std::vector<TFinding> Errors;
    std::vector<TFinding> Warnings;
    bool Ok() const noexcept { return Errors.empty(); }
};
TCheckResult CheckTemplate(const TReportTemplate& report, const TReportData& data);

}  // namespace Report
