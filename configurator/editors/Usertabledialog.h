#pragma once
// The point editor of one user table: its own copy of the table, points
// added, deleted, cleared, exported and imported as "x;y" text; OK only for
// points sorted by x without a repeated x.

#include <QDialog>

#include <functional>
#include <string>

#include "configurator/core/Usertables.h"

class EditorGrid;
class QCheckBox;
class QPushButton;

class TUserTableDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TUserTableDialog(QWidget* owner);
    ~TUserTableDialog() override;

    // Before showing: the working copy and the point limit.
    void SetTable(const TRegUserTable& table);
    TRegUserTable Table;
    unsigned MaxPoints = TRegUserTableConfig::MaxTablePoints;

    // The file dialogs; tests put their answer here. Empty: cancelled.
    std::function<std::string(bool save)> AskFileName;

    EditorGrid* Grid1 = nullptr;
    QCheckBox* chkLinInterp = nullptr;
    QPushButton *AddButton = nullptr, *DeleteButton = nullptr, *ClearButton = nullptr;
    QPushButton *ExportButton = nullptr, *ImportButton = nullptr, *OKButton = nullptr, *CancelButton = nullptr;

private:
    void Rebuild();
    void UpdateActions();
    void AddClick();
    void DeleteClick();
    void ClearClick();
    void ExportClick();
    void ImportClick();
    void OKClick();
    std::string RunFileDialog(bool save);

    Configurator::TUserTableGrid FCells{Table};
};
