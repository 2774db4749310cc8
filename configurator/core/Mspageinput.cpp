// Mouse and key handling of the scheme page.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "configurator/core/Mspagedocument.h"
#include "configurator/core/Msundo.h"

namespace Configurator {

namespace {

struct TMSZone {
    int Mode;
    TMSCursor Cursor;
};

// Returns the smallest rectangle that covers all the items. It reads the first item before the
// loop, so the list must not be empty; the selection checks in MouseMove and KeyDown see to that
// for MoveBlock.
TMSRect BlockOf(const std::vector<TMSWidgetItem*>& items) {
    TMSRect u = items.front()->BoundsRect;
    for (const TMSWidgetItem* item : items) {
        u.Left = std::min(u.Left, item->BoundsRect.Left);
        u.Top = std::min(u.Top, item->BoundsRect.Top);
        u.Right = std::max(u.Right, item->BoundsRect.Right);
        u.Bottom = std::max(u.Bottom, item->BoundsRect.Bottom);
    }
    return u;
}

}  // namespace

// Takes page coordinates, so callers add the scroll position to a client point first. The result
// is dmMove, a sum of edge bits or dmNone, and the cursor is set in each of these cases.
int TMSPageDocument::PagePointZone(const TMSWidgetItem& item, int px, int py, TMSCursor& cursor) const {
    if (item.InnerRect.Contains(px, py)) {
        cursor = TMSCursor::Arrow;
        return dmMove;
    }
    // The first zone that holds the point wins where zones overlap.
    static constexpr struct {
        TMSHandle Handle;
        int Mode;
        TMSCursor Cursor;
    } zones[8] = {
        {hTopLeft, dmLeft | dmTop, TMSCursor::SizeNWSE},      {hBottomRight, dmRight | dmBottom, TMSCursor::SizeNWSE},
        {hTopRight, dmRight | dmTop, TMSCursor::SizeNESW},    {hBottomLeft, dmLeft | dmBottom, TMSCursor::SizeNESW},
        {hTop, dmTop, TMSCursor::SizeNS},                     {hBottom, dmBottom, TMSCursor::SizeNS},
        {hLeft, dmLeft, TMSCursor::SizeWE},                   {hRight, dmRight, TMSCursor::SizeWE},
    };
    // For a widget whose corner is at 100, 50 the point 98, 52 falls in the hTopLeft square (96 to
    // 104 by 46 to 54), which gives dmLeft | dmTop, that is 6.
    for (const auto& z : zones)
        if (item.HandleRects[z.Handle].Contains(px, py)) {
            cursor = z.Cursor;
            return z.Mode;
        }
    cursor = TMSCursor::Arrow;
    return dmNone;
}

void TMSPageDocument::MouseDown(int x, int y, TMSModifiers modifiers) {
    FPressPending = false;
    if (!FConfig) return;
    const int i = WidgetAt(x, y);
    // A click with Shift or Ctrl only toggles the widget and returns before a press is recorded,
    // so it cannot start a drag.
    if (i >= 0 && (modifiers.Shift || modifiers.Ctrl)) {
        if (IsWidgetSelected(i))
            UnselectWidget(i);
        else
            SelectWidget(i);
        return;
    }
    if (i < 0) {
        if (!modifiers.Shift && !modifiers.Ctrl) ClearSelection();
        return;
    }
    // Pressing a widget that is already selected keeps the whole selection, so that several
    // widgets can be dragged as one block.
    if (!IsWidgetSelected(i)) {
        ClearSelection();
        SelectWidget(i);
    }
    // Several selected widgets can only be moved. Edge zones count only when the pressed widget is
    // the whole selection, as DragStep resizes just the first selected item.
    int mode = dmMove;
    if (FSelection.size() == 1) {
        TMSCursor cursor = TMSCursor::Arrow;
        mode = PagePointZone(FWidgets.Items(i), x + FHorzPos, y + FVertPos, cursor);
        SetCursor(cursor);
    }
    if (mode == dmNone) return;
    // A drag starts only once the mouse travels far enough with the button held.
    FPressPending = true;
    FPressMode = mode;
    FPressX = x;
    FPressY = y;
}

// Takes the snapshots before the first DragStep changes any bounds, so undo returns to the state
// before the drag. The start is the press point, not the current one, so the travel that crossed
// the threshold is applied too: pressed at 50 and now at 54, the first step moves by 4.
void TMSPageDocument::BeginDrag() {
    FPressPending = false;
    FDragMode = FPressMode;
    FPendingEdit->TakeSnapshots(*this);
    FDragStartX = FPressX;
    FDragStartY = FPressY;
}

void TMSPageDocument::MouseMove(int x, int y, bool leftDown) {
    // Drops the press if the button turns out to be up, even when no MouseUp arrived.
    if (!leftDown) FPressPending = false;
    // The distance is the sum of both axes: 3 across and 1 down reach a threshold of 4. BeginDrag
    // sets FDragMode, so this same call goes on into DragStep.
    if (FPressPending && std::abs(x - FPressX) + std::abs(y - FPressY) >= FDragDistance) BeginDrag();
    if (FShowWidgets && leftDown && !FSelection.empty() && FDragMode != dmNone) {
        DragStep(x, y);
    } else if (FShowWidgets && !leftDown && FSelection.size() == 1) {
        // Hovering only picks the cursor, so the mode that PagePointZone returns is dropped here.
        TMSCursor cursor = TMSCursor::Arrow;
        const TMSWidgetItem& item = *FSelection.front();
        const int px = x + FHorzPos, py = y + FVertPos;
        if (item.FrameRect.Contains(px, py)) PagePointZone(item, px, py, cursor);
        SetCursor(cursor);
    }
    if (OnCursorMove) OnCursorMove(x + FHorzPos, y + FVertPos);
}

void TMSPageDocument::MouseUp(int x, int y) {
    (void)x, (void)y;
    FPressPending = false;
    FinishDrag();
}

void TMSPageDocument::FinishDrag() {
    FPressPending = false;
    if (FDragMode == dmNone) return;
    FDragMode = dmNone;
    SetCursor(TMSCursor::Arrow);
    // One drag is one undo step, even one that ends where it started.
    if (FPendingEdit->Empty()) return;
    // FPendingEdit stays in place for the next drag, so its snapshots move into a new action that
    // the undo stack can own.
    auto action = std::make_unique<TMSWidgetUREditAction>();
    FPendingEdit->MoveTo(*action);
    PushUndo(std::move(action));
}

void TMSPageDocument::DragStep(int x, int y) {
    // Offsets count from the last point that changed something. With Left at 5 and the start at
    // 100, moving to 90 gives Left 0 and start 90; going on to 80 changes nothing, and coming back
    // to 93 gives Left 3.
    const int dx = x - FDragStartX, dy = y - FDragStartY;
    bool moved = false;
    if (FDragMode == dmMove) {
        moved = MoveBlock(dx, dy);
    } else {
        TMSWidgetItem& item = *FSelection.front();
        const TMSRect before = item.BoundsRect;
        ResizeStep(item, dx, dy);
        moved = !(item.BoundsRect == before);
    }
    // While the block is held at an edge the start stays, so the mouse must
    // come back past that point before it moves again.
    if (moved) FDragStartX = x, FDragStartY = y;
}

// Limits the surrounding block instead of each widget, and shifts all of them by one offset, so
// their layout survives at the page edge. A block at 10, 100 wide, on a page of 320 and moved by
// 250 stops at 220, so each widget shifts by 210.
bool TMSPageDocument::MoveBlock(int dx, int dy) {
    const TMSRect u = BlockOf(FSelection);
    const int left = StepIntoPage(u.Left, dx, u.Width(), FPageWidth);
    const int top = StepIntoPage(u.Top, dy, u.Height(), FPageHeight);
    if (left == u.Left && top == u.Top) return false;
    const int ox = left - u.Left, oy = top - u.Top;
    for (TMSWidgetItem* item : FSelection) {
        // Marks the old place for repainting while BoundsRect still holds it; SetBounds then has
        // the new place repainted.
        InvalidateWidget(*item);
        const TMSRect r = item->BoundsRect;
        item->SetBounds(r.Left + ox, r.Top + oy, r.Right + ox, r.Bottom + oy);
    }
    if (OnWidgetMove) OnWidgetMove(*FSelection.front());
    FModified = true;
    return true;
}

// Moves only the edges named in FDragMode and leaves the opposite ones fixed, keeping at least 10
// pixels between them. With Left 100 and Right 130, dragging the left edge by 50 stops at 120.
void TMSPageDocument::ResizeStep(TMSWidgetItem& item, int dx, int dy) {
    const TMSRect r = item.BoundsRect;
    TMSRect n = r;
    if (FDragMode & dmLeft) n.Left = std::min(std::max(r.Left + dx, 0), r.Right - 10);
    if (FDragMode & dmTop) n.Top = std::min(std::max(r.Top + dy, 0), r.Bottom - 10);
    if (FDragMode & dmRight) n.Right = std::max(std::min(r.Right + dx, FPageWidth), r.Left + 10);
    if (FDragMode & dmBottom) n.Bottom = std::max(std::min(r.Bottom + dy, FPageHeight), r.Top + 10);
    if (n == r) return;
    InvalidateWidget(item);
    item.SetBounds(n.Left, n.Top, n.Right, n.Bottom);
    if (OnWidgetMove) OnWidgetMove(item);
    FModified = true;
}

bool TMSPageDocument::KeyDown(TMSKey key, TMSModifiers modifiers) {
    // The three branches below read the first selected widget, so an empty selection has to end
    // here.
    if (FSelection.empty()) return true;
    int dx = 0, dy = 0;
    switch (key) {
        case TMSKey::Left: dx = -1; break;
        case TMSKey::Right: dx = 1; break;
        case TMSKey::Up: dy = -1; break;
        case TMSKey::Down: dy = 1; break;
    }
    // Shift wins when both modifiers are held.
    if (modifiers.Shift)
        ResizeByKey(dx, dy);
    else if (modifiers.Ctrl)
        MoveBlock(dx, dy);
    else
        SelectNearest(key);
    return true;
}

// Moves the right and bottom edges only. Each widget is limited on its own, so one at the page
// edge stays while the others grow.
void TMSPageDocument::ResizeByKey(int dx, int dy) {
    TMSWidgetItem* primary = FSelection.front();
    for (TMSWidgetItem* item : FSelection) {
        const TMSRect r = item->BoundsRect;
        int right = std::clamp(r.Right + dx, 0, FPageWidth);
        int bottom = std::clamp(r.Bottom + dy, 0, FPageHeight);
        // A widget 10 wide that is asked to shrink gets 9 and is set back to 10, so the comparison
        // below skips it.
        if (right - r.Left < 10) right = r.Left + 10;
        if (bottom - r.Top < 10) bottom = r.Top + 10;
        if (right == r.Right && bottom == r.Bottom) continue;
        InvalidateWidget(*item);
        item->SetBounds(r.Left, r.Top, right, bottom);
        FModified = true;
        if (item == primary && OnWidgetMove) OnWidgetMove(*item);
    }
}

void TMSPageDocument::SelectNearest(TMSKey key) {
    const TMSWidgetItem* primary = FSelection.front();
    const TMSRect s = primary->BoundsRect;
    long long best = INT_MAX;
    int found = -1;
    for (int i = 0; i < FWidgets.Count(); ++i) {
        const TMSWidgetItem& item = FWidgets.Items(i);
        if (&item == primary) continue;
        const TMSRect c = item.BoundsRect;
        // Coordinates come from 16-bit fields, and the square of such a difference can exceed an
        // int, hence the wider type.
        long long a = 0, b = 0;
        bool candidate = false;
        // Each direction compares its own pair of edges: Up needs a widget that ends above the
        // primary, while Left needs only one that starts further left.
        switch (key) {
            case TMSKey::Left: candidate = c.Left < s.Left, a = c.Left - s.Left, b = c.Top - s.Top; break;
            case TMSKey::Up: candidate = c.Bottom < s.Top, a = c.Bottom - s.Top, b = c.Left - s.Left; break;
            case TMSKey::Right: candidate = c.Left >= s.Right, a = c.Left - s.Right, b = c.Top - s.Bottom; break;
            case TMSKey::Down: candidate = c.Bottom > s.Bottom, a = c.Bottom - s.Bottom, b = c.Left - s.Left; break;
        }
        if (!candidate) continue;
        const long long d = a * a + b * b;
        // The comparison is strict, so of two equally near widgets the one with the lower index
        // wins.
        if (d < best) best = d, found = i;
    }
    if (found < 0) return;
    ClearSelection();
    SelectWidget(found);
}

}  // namespace Configurator
