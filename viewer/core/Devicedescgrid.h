#pragma once
// The cells of the description dialog's grid over a description object:
// two header rows, the recorder row, then one row per channel entry; the
// source texts read-only in the button face colour, a "->" button that
// copies the source into the destination, the destination edited up to
// 255 characters.

#include <functional>

#include "platform/Grid.h"

namespace RegArchive {
class TRegDesc;
}

namespace Viewer {

class TDeviceDescGrid : public rtl::TGridSource {
public:
    static constexpr int Cols = 5;
    static constexpr int FixedCols = 1;
    static constexpr int FixedRows = 2;
    static constexpr int RecorderRow = 2;
    static constexpr int MaxNameLength = 255;
    static constexpr int Widths[Cols] = {69, 178, 79, 36, 223};

    explicit TDeviceDescGrid(RegArchive::TRegDesc& desc) : FDesc(desc) {}

    int RowCount() const;
    // The header spans: {col, row, cols, rows}.
    struct TSpan {
        int Col, Row, Cols, Rows;
    };
    static constexpr TSpan Spans[3] = {{0, 0, 1, 2}, {1, 0, 2, 1}, {3, 0, 1, 2}};

    // "->": the recorder row (0) or entry i (i + 1) takes its source text.
    void CopySource(int buttonRow);

    void DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) override;
    bool CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) override;
    void StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) override;
    void EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) override;

    // A destination cell changed by "->" (col, row), for repainting.
    std::function<void(int Col, int Row)> OnChanged;

private:
    std::string CellText(int Col, int Row) const;

    RegArchive::TRegDesc& FDesc;
};

}  // namespace Viewer
