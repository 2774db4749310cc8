#pragma once
// The toolkit-free half of the editable grid: what a frame says about a
// cell and its editor, what it does with them (TGridSource), and the grid's
// geometry (fixed part, widths, heights, spans, navigation, row and column
// moves). The window side (ui/EditorGrid) only renders and routes, so the
// cell descriptions and store rules of every user can be tested without
// widgets.
//
// Coordinates are grid cells counted from the top-left corner, fixed rows
// and columns included, as the frames number them.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rtl {

enum class TGridHAlign : std::uint8_t { Left, Center, Right };
enum class TGridVAlign : std::uint8_t { Top, Center, Bottom };
// Default: the header face for fixed cells, the window colour for data cells.
enum class TGridBackground : std::uint8_t { Default, ButtonFace, Window, Red, Yellow, LightGreen };

// How a cell looks; filled afresh by the frame for every paint.
struct TGridCellLook {
    std::string Text;
    TGridHAlign HAlign = TGridHAlign::Left;
    TGridVAlign VAlign = TGridVAlign::Center;
    bool WordWrap = false;  // breaks between words; otherwise one line, clipped
    bool Bold = false;
    bool ButtonLook = false;  // drawn as a push button carrying the text
    bool CheckBox = false;    // drawn as a check box in the cell's alignment
    bool Checked = false;
    TGridBackground Background = TGridBackground::Default;
    bool CustomPaint = false;  // the window side's custom painter draws the cell
};

enum class TGridEditorKind : std::uint8_t {
    None,
    Button,      // Text is the caption; a click calls EditorButtonClick
    CheckBox,    // Checked
    Text,        // Text, MaxLength, UpperCase, DigitsOnly, ReadOnly
    Combo,       // fixed list: Items, ItemIndex; OwnerDraw asks the window side to paint items
    Numeric,     // Number within Min..Max, shown with Format (or Decimals when Format is empty)
    Spin,        // Number within Min..Max with Decimals, stepped by Increment
    ButtonEdit,  // Text with a button that calls EditorButtonClick; ReadOnly keeps the text
    Mask,        // Text under Mask: '0' a required digit, '9' an optional one, others literal
    Date,        // Date (days since 1899-12-30) shown with Format, e.g. "d MMM"
};

// One in-place editor: the frame names the kind and its content in
// TGridSource::CreateEditor; the grid hands the edited copy to StoreEditor.
struct TGridEditor {
    TGridEditorKind Kind = TGridEditorKind::None;
    std::string Text;
    int MaxLength = 0;  // 0: no limit
    bool UpperCase = false;
    bool DigitsOnly = false;
    bool ReadOnly = false;
    std::vector<std::string> Items;
    int ItemIndex = -1;
    bool OwnerDraw = false;
    double Number = 0;
    double Min = 0;
    double Max = 0;
    int Decimals = 0;
    std::string Format;  // "0.00", "0.0#####": required and optional decimals
    bool IntegersOnly = false;  // a numeric editor takes no decimal separator
    double Increment = 1;       // a spin editor's step
    bool Checked = false;
    std::string Mask;
    double Date = 0;
    // A button or check box is pressed by the same click that selects its cell.
    bool ClickThrough = true;
};

// True when the user changed what the editor was filled with; only then
// does closing it store anything.
bool GridEditorChanged(const TGridEditor& Filled, const TGridEditor& Now);

struct TGridRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The frame's side of the grid. Every handler may throw: the grid shows the
// error and goes on.
class TGridSource {
public:
    virtual ~TGridSource() = default;
    // Focused: the cell has the focus (frames drop their grey then).
    virtual void DescribeCell(int Col, int Row, bool Focused, TGridCellLook& Look) = 0;
    // False (the default): the cell gets no editor.
    virtual bool CreateEditor(int Col, int Row, TGridEditor& Editor) {
        (void)Col, (void)Row, (void)Editor;
        return false;
    }
    // Called when an editor closes after the user changed it.
    virtual void StoreEditor(int Col, int Row, const TGridEditor& Editor) { (void)Col, (void)Row, (void)Editor; }
    // A push button or the button of a button edit; Editor is the editor's
    // current content, and what the handler leaves in Editor.Text becomes
    // the button's caption or the edit's text.
    virtual void EditorButtonClick(int Col, int Row, TGridEditor& Editor) { (void)Col, (void)Row, (void)Editor; }
    // The editor's rectangle inside the cell's, in pixels relative to the grid's cells.
    virtual void ResizeEditor(int Col, int Row, TGridRect& Rect) { (void)Col, (void)Row, (void)Rect; }
    // Asked before a dragged row or column lands; false refuses the move.
    virtual bool CanMoveRow(int From, int To) { (void)From, (void)To; return true; }
    virtual bool CanMoveCol(int From, int To) { (void)From, (void)To; return true; }
    // A move arrives as successive exchanges of adjacent rows (columns), so
    // a frame that swaps its records pairwise follows the order on screen.
    virtual void ExchangeRows(int Row1, int Row2) { (void)Row1, (void)Row2; }
    virtual void ExchangeCols(int Col1, int Col2) { (void)Col1, (void)Col2; }
};

struct TGridCell {
    int Col = 0, Row = 0;
    friend bool operator==(const TGridCell&, const TGridCell&) = default;
};

struct TGridSpan {
    int Cols = 1, Rows = 1;
    friend bool operator==(const TGridSpan&, const TGridSpan&) = default;
};

enum class TGridMove : std::uint8_t { Left, Right, Up, Down, Next, Prev, DownWrap };

// What one cell (an origin) needs to show its text whole, in pixels.
struct TGridCellNeed {
    int Col = 0, Row = 0, Width = 0;
};
class TGridLayout;
// The fit of every column for the cells' needs: a cell in one column asks
// its column for its need; a span's need beyond what its shown columns
// already give (their set widths or fits) is shared out among those of them
// the user did not size. Hidden columns and those the user sized get 0.
std::vector<int> GridColumnFits(const TGridLayout& Layout, const std::vector<TGridCellNeed>& Needs);

// Successive adjacent exchanges that carry From to To: 2 → 4 gives (2,3), (3,4).
std::vector<std::pair<int, int>> GridMoveExchanges(int From, int To);

// "0.0#####" → at least 1 and at most 6 decimals; a format without a point
// has none.
void GridFormatDecimals(const std::string& Format, int& MinDecimals, int& MaxDecimals);
// The format of MinDecimals required and MaxDecimals - MinDecimals optional
// decimals: (1, 6) gives "0.0#####", (2, 2) "0.00", none "0".
std::string GridDecimalsFormat(int MinDecimals, int MaxDecimals);
// Value with the format's decimals (trailing optional zeros dropped) and the
// locale's decimal separator.
std::string FormatGridNumber(double Value, const std::string& Format);
// The editor's own text as the grid shows it: Format, else Decimals.
std::string GridNumberText(const TGridEditor& Editor);
// Accepts the locale's separator and the point; false for anything else.
bool ParseGridNumber(const std::string& Text, double& Value);

class TGridLayout {
public:
    static constexpr int DefaultColWidthValue = 70;
    static constexpr int DefaultRowHeightValue = 21;
    static constexpr int MinColWidthValue = 25;
    static constexpr int MaxFixed = 3;  // the totaliser report has three header rows

    int ColCount() const noexcept { return FColCount; }
    int RowCount() const noexcept { return FRowCount; }
    int FixedCols() const noexcept { return FFixedCols; }
    int FixedRows() const noexcept { return FFixedRows; }
    // Counts below the fixed part grow to it; spans that no longer fit go.
    void SetSize(int Cols, int Rows);
    // 0 to 2 each, and no more than the counts.
    void SetFixed(int Cols, int Rows);

    int DefaultColWidth() const noexcept { return FDefaultColWidth; }
    int DefaultRowHeight() const noexcept { return FDefaultRowHeight; }
    int MinColWidth() const noexcept { return FMinColWidth; }
    void SetDefaultColWidth(int Width);
    void SetDefaultRowHeight(int Height);
    void SetMinColWidth(int Width) { FMinColWidth = Width < 0 ? 0 : Width; }

    // Width 0 hides a column: not drawn, not hit, skipped by navigation.
    // The minimum width binds the user's sizing only; frames set any width.
    // A shown column is as wide as it was set or as its fit, whichever is
    // more, unless the user sized it: then it keeps the user's width.
    int ColWidth(int Col) const;
    void SetColWidth(int Col, int Width);
    bool ColHidden(int Col) const { return ColWidth(Col) == 0; }
    // The width as set (by the frame or the user), without the fit.
    int DesignedColWidth(int Col) const;
    // What the column's texts need in the window's font, measured by the
    // window side; 0 asks for nothing. A hidden column stays hidden.
    void SetColFit(int Col, int Width);
    int ColFit(int Col) const;
    // The user dragged the column's edge: the width holds, with no fit,
    // until the frame sets the column's width again.
    void SetColWidthByUser(int Col, int Width);
    bool ColSizedByUser(int Col) const;
    int RowHeight(int Row) const;
    void SetRowHeight(int Row, int Height);
    // Sum of the fixed columns' widths and of the fixed rows' heights.
    int FixedWidth() const;
    int FixedHeight() const;
    // The fixed column under X (pixels from the grid's left edge), or -1.
    int FixedColAt(int X) const;
    int FixedRowAt(int Y) const;
    int FixedColLeft(int Col) const;
    int FixedRowTop(int Row) const;

    // Cols × Rows from the origin; 1 × 1 removes a span. A span stays within
    // the fixed or the scrolling part of its origin and within the grid, and
    // replaces the spans it overlaps.
    void SetCellSpan(int Col, int Row, int Cols, int Rows);
    // The span of an origin; 1 × 1 for a plain cell; 0 × 0 for a covered one.
    TGridSpan CellSpan(int Col, int Row) const;
    // The cell that draws and takes the clicks of (Col, Row).
    TGridCell Origin(int Col, int Row) const;
    void ClearSpans();
    const std::map<std::pair<int, int>, TGridSpan>& Spans() const noexcept { return FSpans; }

    bool IsDataCell(int Col, int Row) const {
        return Col >= FFixedCols && Row >= FFixedRows && Col < FColCount && Row < FRowCount;
    }
    // The first data cell that is shown, or {-1, -1} when there is none.
    TGridCell FirstDataCell() const;
    // The data cell a move from From reaches (an origin), From itself when
    // the move leads nowhere. Hidden columns and covered cells are skipped;
    // Next and DownWrap go on in the next row or column, Wrap lets them
    // start over at the far end.
    TGridCell MoveFrom(TGridCell From, TGridMove Move, bool Wrap = false) const;

    // Columns (rows) exchanged on the layout's side of a move: widths
    // (heights) follow the content.
    void ExchangeCols(int Col1, int Col2);
    void ExchangeRows(int Row1, int Row2);

private:
    static std::uint64_t Key(int Col, int Row) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(Col)) << 32) |
               static_cast<std::uint32_t>(Row);
    }
    void RemoveSpan(int Col, int Row);
    void DropOutsideSpans();
    TGridCell Step(TGridCell Origin, TGridMove Move) const;
    int NextShownCol(int Col, int Direction) const;

    int FColCount = 0;
    int FRowCount = 0;
    int FFixedCols = 0;
    int FFixedRows = 0;
    int FDefaultColWidth = DefaultColWidthValue;
    int FDefaultRowHeight = DefaultRowHeightValue;
    int FMinColWidth = MinColWidthValue;
    std::vector<int> FColWidths;   // -1: the default
    std::vector<int> FColFits;     // -1: sized by the user, fitted no more
    std::vector<int> FRowHeights;  // -1: the default
    std::map<std::pair<int, int>, TGridSpan> FSpans;   // origin → span
    std::unordered_map<std::uint64_t, TGridCell> FCovered;  // covered cell → origin
};

}  // namespace rtl
