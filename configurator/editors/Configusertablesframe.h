#pragma once
// The user table page: every table with its point count and name; "Правка"
// opens the point editor of the selected table.

#include <QWidget>

#include <functional>

#include "configurator/core/Configframe.h"
#include "configurator/core/Usertables.h"

class EditorGrid;
class QAction;
class TUserTableDialog;

namespace Configurator {

class TConfigUserTablesFrame final : public QWidget, public TConfigFrame {
    Q_OBJECT
public:
    explicit TConfigUserTablesFrame(QWidget* parent = nullptr);
    ~TConfigUserTablesFrame() override;

    void SetConfig(TRegConfig* config) override;
    void EndEdit() override;
    bool Validate() override;
    void RepaintGrids() override;

    // Opens the point editor of the selected table.
    void EditSelectedTable();
    // Before the point editor shows: tests answer it here.
    std::function<void(TUserTableDialog&)> OnEditorShown;

    EditorGrid& Grid() const noexcept { return *FGrid; }
    QAction* EditAction() const noexcept { return FEdit; }

private:
    void UpdateEditAction();

    TRegConfig* FConfig = nullptr;
    TConfigUserTablesGrid FCells;
    EditorGrid* FGrid = nullptr;
    QAction* FEdit = nullptr;
};

}  // namespace Configurator
