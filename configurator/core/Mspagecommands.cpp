// The multi-widget commands of the scheme page: paste of a widget block,
// alignment to the primary selected widget and z-order moves.

#include <algorithm>

#include "configurator/core/Msclipboard.h"
#include "configurator/core/Mspagedocument.h"
#include "configurator/core/Msundo.h"
#include "platform/Stream.h"

namespace Configurator {

namespace {

int LeftEdgeOffset(const TMSRect& p, const TMSRect& w) { return p.Left - w.Left; }
int RightEdgeOffset(const TMSRect& p, const TMSRect& w) { return p.Right - w.Right; }
int TopEdgeOffset(const TMSRect& p, const TMSRect& w) { return p.Top - w.Top; }
int BottomEdgeOffset(const TMSRect& p, const TMSRect& w) { return p.Bottom - w.Bottom; }
// Compares the middles, with halves rounded down. A primary from 10 to 50 has its middle at 30, a
// widget from 100 to 120 at 110, so the offset is -80.
int MiddleYOffset(const TMSRect& p, const TMSRect& w) {
    return (p.Top + (p.Bottom - p.Top) / 2) - (w.Top + (w.Bottom - w.Top) / 2);
}
int MiddleXOffset(const TMSRect& p, const TMSRect& w) {
    return (p.Left + (p.Right - p.Left) / 2) - (w.Left + (w.Right - w.Left) / 2);
}

}  // namespace

// Appends the block's records at the end of the list and selects them, the first valid one
// becoming primary. An empty block returns before anything, even a running drag, is touched.
void TMSPageDocument::PasteWidgets(const std::vector<std::uint8_t>& block) {
    const std::uint32_t count = WidgetBlockCount(block);
    if (count == 0) return;
    FinishDrag();
    rtl::TMemoryStream stream;
    stream.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    stream.SetPosition(MSWidgetBlockHeader);

    // Kept as indices because ClearSelection drops the pointers. They stay valid on failure, since
    // pasted items only go behind the existing ones.
    const std::vector<int> selectedBefore = SelectedIndices();
    const bool modifiedBefore = FModified;
    const int countBefore = FWidgets.Count();
    ClearSelection();
    auto action = std::make_unique<TMSWidgetURAddAction>();
    try {
        // The count is only believed as far as the bytes go: a record
        // past their end fails to read.
        for (std::uint32_t i = 0; i < count; ++i) {
            TMSWidgetItem& item = FWidgets.Add();
            item.LoadFromStream(stream);
            const int index = item.Index();
            // A record whose link does not hold on this device is dropped without ending the
            // paste; the next record then takes the same index.
            if (!item.IsLinkValid()) {
                FWidgets.Delete(index);
                continue;
            }
            MoveWidget(index, 10, 10);
            if (OnWidgetAdd) OnWidgetAdd(item);
            ScrollToWidget(item);
            SelectWidget(index);
            action->AddSnapshot(index);
        }
    } catch (...) {
        ClearSelection();
        while (FWidgets.Count() > countBefore) FWidgets.Delete(FWidgets.Count() - 1);
        for (const int index : selectedBefore) SelectWidget(index);
        // MoveWidget may already have set the flag for a record that is now gone.
        FModified = modifiedBefore;
        // OnWidgetAdd may have announced items that were just deleted, so listeners are told to
        // reread the list.
        RaiseWidgetsChange();
        InvalidateAll();
        throw;
    }
    InvalidateAll();
    PushUndo(std::move(action));
    FModified = true;
}

void TMSPageDocument::AlignSelection(int (*offset)(const TMSRect&, const TMSRect&), bool horizontal) {
    FinishDrag();
    if (FSelection.size() < 2) return;
    // Recorded before the first move, because MoveWidget itself records no undo step.
    PushUndo(std::make_unique<TMSWidgetUREditAction>(*this));
    const TMSRect primary = FSelection.front()->BoundsRect;
    // Moves reach the items through their indices, which stay put here.
    for (const int index : SelectedIndices()) {
        const TMSWidgetItem& item = FWidgets.Items(index);
        if (&item == FSelection.front()) continue;
        const int d = offset(primary, item.BoundsRect);
        MoveWidget(index, horizontal ? d : 0, horizontal ? 0 : d);
    }
}

void TMSPageDocument::AlignLeftEdges() { AlignSelection(LeftEdgeOffset, true); }
void TMSPageDocument::AlignRightEdges() { AlignSelection(RightEdgeOffset, true); }
void TMSPageDocument::AlignTopEdges() { AlignSelection(TopEdgeOffset, false); }
void TMSPageDocument::AlignBottomEdges() { AlignSelection(BottomEdgeOffset, false); }
// Horizontal centres share one horizontal line, so the widgets move up or down; the vertical ones
// below move sideways.
void TMSPageDocument::AlignHorizontalCenters() { AlignSelection(MiddleYOffset, false); }
void TMSPageDocument::AlignVerticalCenters() { AlignSelection(MiddleXOffset, true); }

// Moves the widgets in selection order, so the primary ends outermost. With widgets 0 to 4 and the
// selection 1, 3, bringing to front puts 1 at index 4 and then 3 at index 3: the order becomes 0,
// 2, 4, 3, 1.
void TMSPageDocument::MoveSelectionInOrder(bool toFront) {
    FinishDrag();
    auto action = std::make_unique<TMSWidgetURIndexAction>();
    int k = toFront ? FWidgets.Count() - 1 : 0;
    for (TMSWidgetItem* item : FSelection) {
        // Read just before the move, since earlier moves in this loop may have shifted the item.
        const int old = item->Index();
        FWidgets.Move(old, k);
        action->AddMove(old, item->Index());
        k += toFront ? -1 : 1;
    }
    InvalidateAll();
    PushUndo(std::move(action));
    FModified = true;
}

void TMSPageDocument::BringSelectionToFront() { MoveSelectionInOrder(true); }
void TMSPageDocument::SendSelectionToBack() { MoveSelectionInOrder(false); }

}  // namespace Configurator
