#pragma once
// What the layout keeps while it works: measured words and blanks and the
// state of the table being laid out.

#include <vector>

#include "ui/page/Htmlpagelayout.h"

namespace HtmlPage {

// A word, a blank or a line break of a flow, measured.
struct TPageLayout::TToken {
    enum TKind : std::uint8_t { Word, Space, Break };
    std::uint32_t Run = 0, Start = 0, Length = 0;
    float Width = 0;
    TKind Kind = Word;
    bool BreakAfter = false;  // a line may break after this word
    bool Glue = false;        // a blank no line breaks at
};

// What a table's columns need: their narrowest and widest widths, the
// widths their cells ask for, and what the frame and spacing take.
struct TPageLayout::TColumns {
    std::vector<double> Low, High, Percent, Fixed;
    double Around = 0;
};

struct TPageLayout::TTableWork {
    const TTable* Table = nullptr;
    double X = 0, W = 0;
    std::vector<double> ColX, ColW;
    std::vector<double> RowY, RowH;
    std::vector<std::uint32_t> RowFirst;  // the first cell of each row, and the end
    std::uint32_t Row = 0;
    std::size_t Frame = 0;  // in FFrames
    struct TPending {
        std::uint32_t Cell = 0;
        TFlowLines Lines;
        double Height = 0;
        std::size_t Box = 0;  // in FSpanBoxes
    };
    std::vector<TPending> Pending;  // cells over several rows, waiting for their last
};

}  // namespace HtmlPage
