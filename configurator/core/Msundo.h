#pragma once
// Undo steps of the scheme page. A step keeps no description of the
// change, only what it affects: widget records in their stream form with
// their collection indices, pairs of indices, or the background, and it
// restores or exchanges them.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "configurator/core/Mspagedocument.h"
#include "platform/Stream.h"

namespace Configurator {

class TMSWidgetURAction {
public:
    virtual ~TMSWidgetURAction() = default;
    virtual void Undo(TMSPageDocument& view) = 0;
    virtual void Redo(TMSPageDocument& view) = 0;
    virtual std::string GetCaption() const = 0;
};

class TMSWidgetURIndexAction final : public TMSWidgetURAction {
public:
    void AddMove(int oldIndex, int newIndex) { FMoves.emplace_back(oldIndex, newIndex); }
    void Undo(TMSPageDocument& view) override;
    void Redo(TMSPageDocument& view) override;
    std::string GetCaption() const override { return "Порядок"; }

private:
    std::vector<std::pair<int, int>> FMoves;
};

struct TMSSnapshot {
    int Index = 0;
    std::unique_ptr<rtl::TMemoryStream> Stream;
};

class TMSWidgetURItemAction : public TMSWidgetURAction {
public:
    TMSWidgetURItemAction() = default;
    explicit TMSWidgetURItemAction(int index) { AddSnapshot(index); }
    // One empty snapshot per selected widget, in selection order.
    explicit TMSWidgetURItemAction(const TMSPageDocument& view);

    void AddSnapshot(int index);
    const std::vector<TMSSnapshot>& Snapshots() const noexcept { return FSnapshots; }

protected:
    void RemoveWidgets(TMSPageDocument& view);
    void InsertWidgets(TMSPageDocument& view);
    // Each snapshot takes its widget's current record.
    void SaveRecords(const TMSPageDocument& view);
    std::vector<TMSSnapshot> FSnapshots;
};

class TMSWidgetURAddAction final : public TMSWidgetURItemAction {
public:
    using TMSWidgetURItemAction::TMSWidgetURItemAction;
    void Undo(TMSPageDocument& view) override { RemoveWidgets(view); }
    void Redo(TMSPageDocument& view) override { InsertWidgets(view); }
    std::string GetCaption() const override { return "Добавление"; }
};

class TMSWidgetURDeleteAction final : public TMSWidgetURItemAction {
public:
    explicit TMSWidgetURDeleteAction(const TMSPageDocument& view);
    void Undo(TMSPageDocument& view) override { InsertWidgets(view); }
    void Redo(TMSPageDocument& view) override { RemoveWidgets(view); }
    std::string GetCaption() const override { return "Удаление"; }
};

class TMSWidgetUREditAction final : public TMSWidgetURItemAction {
public:
    TMSWidgetUREditAction() = default;
    TMSWidgetUREditAction(int index, const TMSWidgetItem& widget);
    explicit TMSWidgetUREditAction(const TMSPageDocument& view);

    void Undo(TMSPageDocument& view) override { SwapWidgets(view); }
    void Redo(TMSPageDocument& view) override { SwapWidgets(view); }
    std::string GetCaption() const override { return "Изменение"; }

    void TakeSnapshots(const TMSPageDocument& view);
    void Clear() { FSnapshots.clear(); }
    bool Empty() const noexcept { return FSnapshots.empty(); }
    // Hands every snapshot over to the target, emptying this one.
    void MoveTo(TMSWidgetUREditAction& target);

private:
    void SwapWidgets(TMSPageDocument& view);
};

class TMSWidgetURBackgroundAction final : public TMSWidgetURAction {
public:
    explicit TMSWidgetURBackgroundAction(const TMSPageDocument::TBackgroundState& state) : FState(state) {}
    void Undo(TMSPageDocument& view) override { view.SwapBackground(FState); }
    void Redo(TMSPageDocument& view) override { view.SwapBackground(FState); }
    std::string GetCaption() const override { return "Изменение фона"; }

private:
    TMSPageDocument::TBackgroundState FState;
};

}  // namespace Configurator
