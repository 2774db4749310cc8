/*
 * Carries out undo and redo by exchanging widget records between the page and the step that holds
 * them. A snapshot pairs a collection index with a stream: removal fills the streams from the live
 * widgets and insertion reads them back, so adding and deleting use the same two operations in
 * opposite directions. An edit swaps the live and stored records, which makes its undo and redo
 * identical. Indices refer to the collection as it stood around the step, so steps have to be
 * undone in reverse order.
 */
#include "configurator/core/Msundo.h"

#include <algorithm>

namespace Configurator {

namespace {

// The snapshot order sorted by index, keeping the stored order among equals.
std::vector<const TMSSnapshot*> SortedSnapshots(const std::vector<TMSSnapshot>& snapshots, bool highestFirst) {
    std::vector<const TMSSnapshot*> sorted;
    for (const auto& s : snapshots) sorted.push_back(&s);
    std::stable_sort(sorted.begin(), sorted.end(), [highestFirst](const TMSSnapshot* a, const TMSSnapshot* b) {
        return highestFirst ? a->Index > b->Index : a->Index < b->Index;
    });
    return sorted;
}

void WriteRecord(const TMSWidgetItem& item, rtl::TMemoryStream& stream) {
    stream.Clear();
    item.SaveToStream(stream);
}

}  // namespace

// ---- Index moves ----

void TMSWidgetURIndexAction::Undo(TMSPageDocument& view) {
    // Runs the moves backwards with each pair reversed: 0 to 2 followed by 1 to 0 is undone as 0
    // to 1, then 2 to 0.
    for (auto it = FMoves.rbegin(); it != FMoves.rend(); ++it) view.Widgets().Move(it->second, it->first);
}

void TMSWidgetURIndexAction::Redo(TMSPageDocument& view) {
    for (const auto& [from, to] : FMoves) view.Widgets().Move(from, to);
}

// ---- Widget snapshots ----

TMSWidgetURItemAction::TMSWidgetURItemAction(const TMSPageDocument& view) {
    for (int index : view.SelectedIndices()) AddSnapshot(index);
}

void TMSWidgetURItemAction::AddSnapshot(int index) {
    FSnapshots.push_back({index, std::make_unique<rtl::TMemoryStream>()});
}

void TMSWidgetURItemAction::SaveRecords(const TMSPageDocument& view) {
    for (auto& s : FSnapshots) WriteRecord(view.Widgets().Items(s.Index), *s.Stream);
}

void TMSWidgetURItemAction::RemoveWidgets(TMSPageDocument& view) {
    TMSWidgetCollection& widgets = view.Widgets();
    // Records are taken again before deletion, so a later insertion brings back the widgets as
    // they are now.
    for (auto& s : FSnapshots) {
        const TMSWidgetItem& item = widgets.Items(s.Index);
        WriteRecord(item, *s.Stream);
        view.InvalidateWidget(item);
    }
    const auto sorted = SortedSnapshots(FSnapshots, true);
    view.ClearSelection();
    // Highest index first: deleting 2 before 5 would shift the widget at 5 down to 4.
    for (const TMSSnapshot* s : sorted) widgets.Delete(s->Index);
    view.RaiseWidgetsChange();
}

void TMSWidgetURItemAction::InsertWidgets(TMSPageDocument& view) {
    TMSWidgetCollection& widgets = view.Widgets();
    view.ClearSelection();
    // Lowest index first, so that each widget lands at its final place and later insertions do not
    // shift it.
    for (const TMSSnapshot* s : SortedSnapshots(FSnapshots, false)) {
        TMSWidgetItem& item = widgets.Insert(s->Index);
        s->Stream->SetPosition(0);
        item.LoadFromStream(*s->Stream);
        view.InvalidateWidget(item);
        view.RaiseWidgetAdd(item);
    }
    // Goes through the stored order, not the sorted one, so the widgets are selected in the order
    // their snapshots were added.
    for (const auto& s : FSnapshots) widgets.Items(s.Index).SetSelected(true);
}

TMSWidgetURDeleteAction::TMSWidgetURDeleteAction(const TMSPageDocument& view) : TMSWidgetURItemAction(view) {
    // The widgets must still be on the page when the step is built.
    SaveRecords(view);
}

// ---- Edits ----

TMSWidgetUREditAction::TMSWidgetUREditAction(int index, const TMSWidgetItem& widget) {
    AddSnapshot(index);
    WriteRecord(widget, *FSnapshots.back().Stream);
}

TMSWidgetUREditAction::TMSWidgetUREditAction(const TMSPageDocument& view) : TMSWidgetURItemAction(view) {
    SaveRecords(view);
}

void TMSWidgetUREditAction::TakeSnapshots(const TMSPageDocument& view) {
    Clear();
    for (int index : view.SelectedIndices()) AddSnapshot(index);
    SaveRecords(view);
}

void TMSWidgetUREditAction::MoveTo(TMSWidgetUREditAction& target) {
    target.Clear();
    target.FSnapshots = std::move(FSnapshots);
    // A moved-from vector has no guaranteed content; clearing it makes Empty reliable.
    FSnapshots.clear();
}

void TMSWidgetUREditAction::SwapWidgets(TMSPageDocument& view) {
    for (auto& s : FSnapshots) {
        TMSWidgetItem& item = view.Widgets().Items(s.Index);
        // Holds the live record until the stored one has been read out of the snapshot's stream.
        rtl::TMemoryStream scratch;
        item.SaveToStream(scratch);
        view.InvalidateWidget(item);
        s.Stream->SetPosition(0);
        item.LoadFromStream(*s.Stream);
        s.Stream->Clear();
        scratch.SetPosition(0);
        s.Stream->CopyFrom(scratch, 0);
        view.InvalidateWidget(item);
    }
}

}  // namespace Configurator
