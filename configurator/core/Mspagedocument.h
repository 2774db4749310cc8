#pragma once
// The editing core of one scheme page, free of widgets: the working copy
// of the page, its widgets and background, the ordered selection, the
// mouse and key handling on client points, the editing operations with
// their undo steps, and the commit that checks the device's limits. The
// scheme view forwards its input here and repaints what it is told.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/core/Msbackground.h"
#include "configurator/core/Mswidgetitems.h"
#include "model/Regsection_programs.h"

class TRegConfig;

namespace Configurator {

class TMSWidgetURAction;
class TMSWidgetUREditAction;

// Drag modes: move, or the sum of the dragged edges.
enum TMSDragMode : int { dmNone = 0, dmMove = 1, dmLeft = 2, dmTop = 4, dmRight = 8, dmBottom = 16 };

enum class TMSCursor { Arrow, SizeNWSE, SizeNESW, SizeNS, SizeWE };

enum class TMSKey { Left, Right, Up, Down };

struct TMSModifiers {
    bool Shift = false;
    bool Ctrl = false;
};

class TMSPageDocument {
public:
    TMSPageDocument();
    ~TMSPageDocument();
    TMSPageDocument(const TMSPageDocument&) = delete;
    TMSPageDocument& operator=(const TMSPageDocument&) = delete;

    // ---- Events ----
    std::function<void(int index, bool selected)> OnSelectionChange;
    std::function<void(int x, int y)> OnCursorMove;
    std::function<void(TMSWidgetItem&)> OnWidgetMove;
    std::function<void(TMSWidgetItem&)> OnWidgetAdd;
    std::function<void(TMSWidgetItem&)> OnWidgetChange;
    std::function<void()> OnWidgetsChange;
    // Page rectangles to repaint, the whole control, a scroll position set
    // from here.
    std::function<void(const TMSRect&)> OnInvalidate;
    std::function<void()> OnInvalidateAll;
    std::function<void()> OnScrollChange;

    // ---- Page ----
    // A warning, when the stored picture cannot be shown whole, is left in
    // LoadWarning for the window to show.
    void LoadPage(const TRegConfig& config, const TRegMSConfigPageItem& page);
    // Raises the first broken limit; false when the picture cannot be packed.
    bool CommitPage();
    void ClearScheme();

    const TRegConfig* Config() const noexcept { return FConfig; }
    const TRegMSConfigPageItem& Page() const noexcept { return FPage; }
    int PageWidth() const noexcept { return FPageWidth; }
    int PageHeight() const noexcept { return FPageHeight; }
    const std::string& LoadWarning() const noexcept { return FLoadWarning; }
    bool Modified() const noexcept { return FModified; }
    TMSWidgetCollection& Widgets() noexcept { return FWidgets; }
    const TMSWidgetCollection& Widgets() const noexcept { return FWidgets; }

    bool ShowWidgets() const noexcept { return FShowWidgets; }
    void SetShowWidgets(bool show);

    // ---- Selection ----
    int WidgetAt(int x, int y) const;
    void SelectWidget(int index);
    void UnselectWidget(int index);
    bool IsWidgetSelected(int index) const;
    void ClearSelection();
    void SelectAll();
    TMSWidgetItem* SelectedWidget() const noexcept;
    const std::vector<TMSWidgetItem*>& Selection() const noexcept { return FSelection; }
    // Indices of the selected widgets in selection order.
    std::vector<int> SelectedIndices() const;

    // ---- Editing ----
    TMSWidgetItem& AddWidget(const TRegMSWidgetItem& widget);
    void ChangeWidget(int index, const TRegMSWidgetItem& widget);
    void DeleteSelection();
    void MoveWidget(int index, int dx, int dy);

    // ---- Clipboard, alignment and order ----
    // Adds the block's widgets on top, each 10 pixels right and down,
    // dropping those whose source this device lacks, as one step. A block
    // that is not a widget block changes nothing. A record that does not
    // read takes back everything this paste added, leaving the page, the
    // selection and the steps as they were, and its error passes on.
    void PasteWidgets(const std::vector<std::uint8_t>& block);
    // The other selected widgets to the primary's edge or centre line; one
    // step, nothing with fewer than two selected.
    void AlignLeftEdges();
    void AlignRightEdges();
    void AlignTopEdges();
    void AlignBottomEdges();
    void AlignHorizontalCenters();
    void AlignVerticalCenters();
    // The primary ends topmost (or bottommost), the rest of the selection
    // next to it in selection order.
    void BringSelectionToFront();
    void SendSelectionToBack();

    // ---- Background ----
    const TMSBackground& Background() const noexcept { return FBackground; }
    // Changes whenever the background's pixels may have changed.
    std::uint64_t BackgroundRevision() const noexcept { return FBackgroundRevision; }
    bool HasBackgroundImage() const noexcept { return FHasBackgroundImage; }
    std::uint8_t PageColor() const noexcept { return FPage.Header[1]; }
    void SetBackgroundImage(const TMSPicture& picture);
    void SetBackgroundColor(std::uint32_t colour);

    // ---- Undo ----
    void PushUndo(std::unique_ptr<TMSWidgetURAction> action);
    void Undo();
    void Redo();
    bool CanUndo() const noexcept { return !FUndoStack.empty(); }
    bool CanRedo() const noexcept { return !FRedoStack.empty(); }
    void ClearUndo();
    void ClearRedo();
    void GetUndoHint(std::string& hint) const;
    void GetRedoHint(std::string& hint) const;

    // ---- Mouse and keys, on client points ----
    // The distance the mouse travels with the button held before a press
    // becomes a drag.
    void SetDragDistance(int distance) noexcept { FDragDistance = distance; }
    void MouseDown(int x, int y, TMSModifiers modifiers);
    void MouseMove(int x, int y, bool leftDown);
    void MouseUp(int x, int y);
    // False for keys the page does not take.
    bool KeyDown(TMSKey key, TMSModifiers modifiers);
    int DragMode() const noexcept { return FDragMode; }
    TMSCursor Cursor() const noexcept { return FCursor; }

    // ---- Display ----
    void InvalidateWidget(const TMSWidgetItem& item);
    void ScrollToWidget(const TMSWidgetItem& item);
    int HorzPos() const noexcept { return FHorzPos; }
    int VertPos() const noexcept { return FVertPos; }
    // From the scroll bars; not announced back.
    void SetScrollPos(int horz, int vert) noexcept;

    // What the undo actions and the collection call back.
    void WidgetLeaving(TMSWidgetItem& item);
    void RaiseWidgetAdd(TMSWidgetItem& item);
    void RaiseWidgetsChange();
    void InvalidateAll();
    // The background as an undo step keeps it, with the stored picture a
    // page may be keeping untouched.
    struct TBackgroundState {
        bool HasImage = false;
        bool KeepStored = false;
        TMSBackground Image;
        std::uint8_t PageColor = 0;
        std::array<std::uint8_t, 12> StoredHeader{};
        rtl::TSharedBytes StoredPicture;
    };
    void SwapBackground(TBackgroundState& state);

private:
    int PagePointZone(const TMSWidgetItem& item, int px, int py, TMSCursor& cursor) const;
    void BeginDrag();
    // Records a drag in progress as its step and ends it, so that a change
    // made while the button is held never meets snapshots taken before it.
    void FinishDrag();
    void DragStep(int x, int y);
    bool MoveBlock(int dx, int dy);
    void ResizeStep(TMSWidgetItem& item, int dx, int dy);
    void ResizeByKey(int dx, int dy);
    void SelectNearest(TMSKey key);
    void SetCursor(TMSCursor cursor) noexcept { FCursor = cursor; }
    void RecordBackground();
    void CheckLimits() const;
    void AlignSelection(int (*offset)(const TMSRect& primary, const TMSRect& other), bool horizontal);
    void MoveSelectionInOrder(bool toFront);

    const TRegConfig* FConfig = nullptr;
    TRegMSConfigPageItem FPage;
    int FPageWidth = 0;
    int FPageHeight = 0;
    bool FShowWidgets = true;
    TMSBackground FBackground;
    bool FHasBackgroundImage = false;
    std::uint64_t FBackgroundRevision = 0;
    // The stored picture cannot be shown whole: it goes back as stored
    // until the background is changed.
    bool FKeepStoredPicture = false;
    std::string FLoadWarning;
    TMSWidgetCollection FWidgets;
    std::vector<TMSWidgetItem*> FSelection;
    bool FModified = false;
    std::vector<std::unique_ptr<TMSWidgetURAction>> FUndoStack, FRedoStack;
    int FHorzPos = 0, FVertPos = 0;
    int FDragStartX = 0, FDragStartY = 0;
    int FDragMode = dmNone;
    std::unique_ptr<TMSWidgetUREditAction> FPendingEdit;
    // A press that may become a drag once the mouse travels far enough.
    bool FPressPending = false;
    int FPressMode = dmNone;
    int FPressX = 0, FPressY = 0;
    int FDragDistance = 4;
    TMSCursor FCursor = TMSCursor::Arrow;
};

}  // namespace Configurator
