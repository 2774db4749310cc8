/*
 * Holds one scheme page while it is edited: LoadPage copies the page record and builds the widget
 * list and background from it, and CommitPage writes them back into the copy after testing the
 * limits. The list order is the z-order, with the last widget on top. The selection holds pointers
 * into that list, its front being the primary widget, so a widget must leave the selection before
 * it is destroyed. Editing methods finish a running drag first, and new undo steps go through
 * PushUndo, which empties the redo stack. The On... callbacks are optional and tell the window
 * what to redraw or reread.
 */
#include "configurator/core/Mspagedocument.h"

#include <algorithm>

#include "configurator/core/Msundo.h"
#include "configurator/core/Mstexts.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"

namespace Configurator {

namespace {

// Per-kind widget limits of a page, in kind order.
constexpr int KindLimits[6] = {48, 32, 12, 64, 20, 16};

}  // namespace

TMSPageDocument::TMSPageDocument() : FWidgets(this), FPendingEdit(std::make_unique<TMSWidgetUREditAction>()) {}

TMSPageDocument::~TMSPageDocument() {
    // Nothing is announced while the document goes.
    OnSelectionChange = nullptr;
    OnInvalidate = nullptr;
    OnInvalidateAll = nullptr;
    // WidgetLeaving looks items up in the selection; once it is empty, a late call finds nothing
    // to unselect or announce.
    FSelection.clear();
}

// ---- Page ----

void TMSPageDocument::LoadPage(const TRegConfig& config, const TRegMSConfigPageItem& page) {
    // Drag state and the pending edit belong to the previous page's widgets and are dropped before
    // the list is refilled.
    FDragMode = dmNone;
    FPressPending = false;
    FPendingEdit->Clear();
    FConfig = &config;
    FPage = page;
    std::uint32_t w = 0, h = 0;
    config.Info.GetSchemeBackground(w, h);
    // The cap also keeps the conversion to int in range.
    FPageWidth = static_cast<int>(std::min<std::uint32_t>(w, 0xFFFF));
    FPageHeight = static_cast<int>(std::min<std::uint32_t>(h, 0xFFFF));
    const TMSLoadedBackground loaded = Configurator::LoadBackground(FPage, FPageWidth, FPageHeight, FBackground);
    FHasBackgroundImage = loaded.HasImage;
    ++FBackgroundRevision;
    FKeepStoredPicture = loaded.KeepStored;
    FLoadWarning = loaded.Warning;
    FWidgets.Clear();
    // Filled through the list itself, not the document's AddWidget, which would record an undo
    // step and scroll for each stored widget.
    for (const auto& record : FPage.Widgets) FWidgets.AddWidget(record);
    FModified = false;
    FHorzPos = FVertPos = 0;
    if (OnScrollChange) OnScrollChange();
    InvalidateAll();
}

// Throws at the first broken rule and changes nothing. Without a configuration the limit is 0, so
// even one widget is refused.
void TMSPageDocument::CheckLimits() const {
    const int n = FWidgets.Count();
    const int limit = static_cast<int>(FConfig ? FConfig->Info.MaxSchemeElements : 0);
    if (n > limit) throw rtl::Exception(rtl::ResString{170}, limit);
    int counts[6] = {};
    std::uint64_t area = 0;
    for (int i = 0; i < n; ++i) {
        const TMSWidgetItem& item = FWidgets.Items(i);
        if (item.Width() < 10) throw rtl::Exception(rtl::ResString{171}, 10);
        if (item.Height() < 10) throw rtl::Exception(rtl::ResString{172}, 10);
        // Areas are summed without regard to overlap: on a 320 x 240 page (76800) two widgets of
        // 200 x 200 (80000) are refused even when they cover each other.
        area += static_cast<std::uint64_t>(item.Width()) * static_cast<std::uint64_t>(item.Height());
        if (item.Type() >= 0 && item.Type() < 6) ++counts[item.Type()];
    }
    for (int kind = 0; kind < 6; ++kind)
        if (counts[kind] > KindLimits[kind])
            throw rtl::Exception(rtl::ResString{176}, MSWidgetCaption(kind), KindLimits[kind]);
    // Two sides of 65535 give 4294836225, which does not fit an int, so the product is taken in 64
    // bits.
    const std::uint64_t screen = static_cast<std::uint64_t>(FPageWidth) * static_cast<std::uint64_t>(FPageHeight);
    if (area > screen) throw rtl::Exception(rtl::ResString{174}, static_cast<int>(screen));
}

bool TMSPageDocument::CommitPage() {
    // Must come first: when it throws, the stored page is still as it was.
    CheckLimits();
    FPage.Widgets.clear();
    for (int i = 0; i < FWidgets.Count(); ++i) FPage.Widgets.push_back(FWidgets.Items(i).Widget);
    FPage.Header[0] = static_cast<std::uint8_t>(FWidgets.Count());
    // A picture the editor could not show goes back exactly as it came.
    if (FKeepStoredPicture) return true;
    if (!FHasBackgroundImage) {
        ClearStoredBackground(FPage);
        return true;
    }
    return StoreBackground(FPage, FBackground);
}

void TMSPageDocument::ClearScheme() {
    FinishDrag();
    // The selection points at the items deleted next, so it is emptied first.
    ClearSelection();
    while (FWidgets.Count() > 0) FWidgets.Delete(FWidgets.Count() - 1);
    RaiseWidgetsChange();
    // PageColor gives a palette index while SetBackgroundColor takes a colour, hence the
    // conversion. The page keeps its plain colour and loses its picture.
    SetBackgroundColor(PaletteColor(PageColor()));
    FHasBackgroundImage = false;
    // Comes after SetBackgroundColor, which pushes a step of its own. Older steps name widgets
    // that no longer exist, so clearing cannot be undone.
    ClearUndo();
    ClearRedo();
    InvalidateAll();
    FModified = true;
    FPendingEdit->Clear();
}

void TMSPageDocument::SetShowWidgets(bool show) {
    FShowWidgets = show;
    InvalidateAll();
}

// ---- Selection ----

int TMSPageDocument::WidgetAt(int x, int y) const {
    if (!FShowWidgets) return -1;
    // Turns view pixels into page coordinates: x 20 at scroll position 100 is page x 120.
    const int px = x + FHorzPos, py = y + FVertPos;
    // Runs from the end so that the topmost of overlapping widgets is hit.
    for (int i = FWidgets.Count() - 1; i >= 0; --i)
        if (FWidgets.Items(i).FrameRect.Contains(px, py)) return i;
    return -1;
}

bool TMSPageDocument::IsWidgetSelected(int index) const {
    if (index < 0 || index >= FWidgets.Count()) return false;
    const TMSWidgetItem* item = &FWidgets.Items(index);
    return std::find(FSelection.begin(), FSelection.end(), item) != FSelection.end();
}

// An index out of range or already selected is ignored, so a widget is never listed twice.
void TMSPageDocument::SelectWidget(int index) {
    if (index < 0 || index >= FWidgets.Count() || IsWidgetSelected(index)) return;
    TMSWidgetItem& item = FWidgets.Items(index);
    FSelection.push_back(&item);
    // Only the primary widget is announced; later ones just join the selection and are redrawn.
    if (FSelection.size() == 1 && OnSelectionChange) OnSelectionChange(index, true);
    InvalidateWidget(item);
}

void TMSPageDocument::UnselectWidget(int index) {
    if (!IsWidgetSelected(index)) return;
    TMSWidgetItem& item = FWidgets.Items(index);
    const auto it = std::find(FSelection.begin(), FSelection.end(), &item);
    const bool primary = it == FSelection.begin();
    FSelection.erase(it);
    InvalidateWidget(item);
    if (primary && OnSelectionChange) OnSelectionChange(index, false);
}

void TMSPageDocument::ClearSelection() {
    if (FSelection.empty()) return;
    for (const TMSWidgetItem* item : FSelection) InvalidateWidget(*item);
    // The index is taken while the pointer is still in the selection, and the event is raised
    // after the clearing, so a handler already sees nothing selected.
    const int primary = FSelection.front()->Index();
    FSelection.clear();
    if (OnSelectionChange) OnSelectionChange(primary, false);
}

void TMSPageDocument::SelectAll() {
    ClearSelection();
    for (int i = 0; i < FWidgets.Count(); ++i) SelectWidget(i);
}

TMSWidgetItem* TMSPageDocument::SelectedWidget() const noexcept {
    return FSelection.empty() ? nullptr : FSelection.front();
}

std::vector<int> TMSPageDocument::SelectedIndices() const {
    std::vector<int> out;
    for (const TMSWidgetItem* item : FSelection) out.push_back(item->Index());
    return out;
}

// Called with an item that is about to go, while its index still finds it in the list.
void TMSPageDocument::WidgetLeaving(TMSWidgetItem& item) { UnselectWidget(item.Index()); }

// ---- Editing ----

TMSWidgetItem& TMSPageDocument::AddWidget(const TRegMSWidgetItem& widget) {
    FinishDrag();
    TMSWidgetItem& item = FWidgets.AddWidget(widget);
    // The step refers to the widget by index, so the widget must be in the list before it is made.
    PushUndo(std::make_unique<TMSWidgetURAddAction>(item.Index()));
    ScrollToWidget(item);
    if (OnWidgetAdd) OnWidgetAdd(item);
    FModified = true;
    return item;
}

void TMSPageDocument::ChangeWidget(int index, const TRegMSWidgetItem& widget) {
    FinishDrag();
    TMSWidgetItem& item = FWidgets.Items(index);
    // Built while the item still holds its old record; after SetWidget there would be nothing left
    // to go back to.
    PushUndo(std::make_unique<TMSWidgetUREditAction>(index, item));
    item.SetWidget(widget);
    ScrollToWidget(item);
    if (OnWidgetChange) OnWidgetChange(item);
    FModified = true;
}

void TMSPageDocument::DeleteSelection() {
    FinishDrag();
    if (FSelection.empty()) return;
    auto action = std::make_unique<TMSWidgetURDeleteAction>(*this);
    // The deletion itself is done by the action's Redo, so the first run and a later redo take the
    // same path.
    action->Redo(*this);
    PushUndo(std::move(action));
    FModified = true;
}

// Shifts a widget by dx and dy, keeping its size, with StepIntoPage choosing the new corner. It
// records no undo step; callers that need one do so themselves.
void TMSPageDocument::MoveWidget(int index, int dx, int dy) {
    TMSWidgetItem& item = FWidgets.Items(index);
    const TMSRect r = item.BoundsRect;
    const int left = StepIntoPage(r.Left, dx, r.Width(), FPageWidth);
    const int top = StepIntoPage(r.Top, dy, r.Height(), FPageHeight);
    // A move without effect must not mark the page as modified.
    if (left == r.Left && top == r.Top) return;
    // InvalidateWidget passes on the frame the item has at that moment, so the area being left has
    // to be reported before the bounds change.
    InvalidateWidget(item);
    item.SetBounds(left, top, left + r.Width(), top + r.Height());
    if (OnWidgetMove) OnWidgetMove(item);
    FModified = true;
}

void TMSPageDocument::RaiseWidgetAdd(TMSWidgetItem& item) {
    if (OnWidgetAdd) OnWidgetAdd(item);
}

void TMSPageDocument::RaiseWidgetsChange() {
    if (OnWidgetsChange) OnWidgetsChange();
}

// ---- Background ----

void TMSPageDocument::RecordBackground() {
    TBackgroundState state;
    state.HasImage = FHasBackgroundImage;
    state.KeepStored = FKeepStoredPicture;
    // The image is copied only when there is one; a plain background is rebuilt from the page
    // colour.
    if (FHasBackgroundImage) state.Image = FBackground;
    state.PageColor = PageColor();
    state.StoredHeader = FPage.Header;
    state.StoredPicture = FPage.Picture;
    PushUndo(std::make_unique<TMSWidgetURBackgroundAction>(state));
}

void TMSPageDocument::SetBackgroundImage(const TMSPicture& picture) {
    RecordBackground();
    FBackground.Draw(picture);
    ++FBackgroundRevision;
    FHasBackgroundImage = true;
    FKeepStoredPicture = false;
    InvalidateAll();
    FModified = true;
}

void TMSPageDocument::SetBackgroundColor(std::uint32_t colour) {
    RecordBackground();
    const std::uint8_t index = PaletteIndex(colour);
    FBackground.Fill(index);
    ++FBackgroundRevision;
    FHasBackgroundImage = false;
    FKeepStoredPicture = false;
    ClearStoredBackground(FPage);
    // Written after ClearStoredBackground so that the new colour stands whatever that call does to
    // the header.
    FPage.Header[1] = index;
    InvalidateAll();
    FModified = true;
}

// Exchanges the current background with the one in state. Afterwards state holds what was
// replaced, so the same call serves undo and redo in turn.
void TMSPageDocument::SwapBackground(TBackgroundState& state) {
    TBackgroundState saved;
    saved.HasImage = FHasBackgroundImage;
    saved.KeepStored = FKeepStoredPicture;
    if (FHasBackgroundImage) saved.Image = FBackground;
    saved.PageColor = PageColor();
    saved.StoredHeader = FPage.Header;
    saved.StoredPicture = std::move(FPage.Picture);

    FHasBackgroundImage = state.HasImage;
    // The revision rises on each change of the picture, never back to an earlier number, even when
    // an earlier picture returns.
    ++FBackgroundRevision;
    FKeepStoredPicture = state.KeepStored;
    // The stored picture fields come back whole; the widget count is the page's own.
    const std::uint8_t count = FPage.Header[0];
    FPage.Header = state.StoredHeader;
    FPage.Header[0] = count;
    FPage.Header[1] = state.PageColor;
    FPage.Picture = std::move(state.StoredPicture);
    // Without a picture the background holds the plain colour.
    if (state.HasImage)
        FBackground = state.Image;
    else
        FBackground.Fill(state.PageColor);
    state = std::move(saved);
    InvalidateAll();
}

// ---- Undo ----

void TMSPageDocument::PushUndo(std::unique_ptr<TMSWidgetURAction> action) {
    // Ends the drag before the new step is stacked, so that anything the drag still has to do
    // comes earlier in the order.
    FinishDrag();
    ClearRedo();
    FUndoStack.push_back(std::move(action));
}

void TMSPageDocument::Undo() {
    FinishDrag();
    if (FUndoStack.empty()) return;
    auto action = std::move(FUndoStack.back());
    // The action is in neither stack while it runs. It then goes straight to the redo stack, since
    // PushUndo would empty that one.
    FUndoStack.pop_back();
    action->Undo(*this);
    FRedoStack.push_back(std::move(action));
}

void TMSPageDocument::Redo() {
    FinishDrag();
    if (FRedoStack.empty()) return;
    auto action = std::move(FRedoStack.back());
    FRedoStack.pop_back();
    action->Redo(*this);
    FUndoStack.push_back(std::move(action));
}

void TMSPageDocument::ClearUndo() { FUndoStack.clear(); }
void TMSPageDocument::ClearRedo() { FRedoStack.clear(); }

void TMSPageDocument::GetUndoHint(std::string& hint) const {
    if (!FUndoStack.empty()) hint += " \"" + FUndoStack.back()->GetCaption() + "\"\n";
}

void TMSPageDocument::GetRedoHint(std::string& hint) const {
    if (!FRedoStack.empty()) hint += " \"" + FRedoStack.back()->GetCaption() + "\"\n";
}

// ---- Display ----

void TMSPageDocument::InvalidateWidget(const TMSWidgetItem& item) {
    if (OnInvalidate) OnInvalidate(item.FrameRect);
}

void TMSPageDocument::InvalidateAll() {
    if (OnInvalidateAll) OnInvalidateAll();
}

// Scrolls back when the widget starts left of or above the view: at horizontal position 100, a
// widget with Left 40 sets it to 40. One notification covers both directions.
void TMSPageDocument::ScrollToWidget(const TMSWidgetItem& item) {
    bool changed = false;
    if (item.Left() < FHorzPos) FHorzPos = item.Left(), changed = true;
    if (item.Top() < FVertPos) FVertPos = item.Top(), changed = true;
    if (!changed) return;
    if (OnScrollChange) OnScrollChange();
    InvalidateAll();
}

void TMSPageDocument::SetScrollPos(int horz, int vert) noexcept {
    FHorzPos = std::max(horz, 0);
    FVertPos = std::max(vert, 0);
}

}  // namespace Configurator
