#pragma once
// "Табличная функция": the points of an analog input's table function in a
// grid, with add, delete, export and import. The caller fills Table before
// showing and reads it back after OK.

#include <QDialog>

#include <memory>

#include "configurator/core/Tablefunction.h"

class EditorGrid;
class QPushButton;

class TTableDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTableDialog(QWidget* Owner = nullptr);
    ~TTableDialog() override;

    TAITable Table;

    EditorGrid* Grid1;
    QPushButton* AddButton;
    QPushButton* DeleteButton;
    QPushButton* ExportButton;
    QPushButton* ImportButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    class TSource;
    friend class TSource;

    void SizeGrid();
    void UpdateActions();
    void AddItemActionExecute();
    void DeleteItemActionExecute();
    void ExportActionExecute();
    void ImportActionExecute();
    void OKActionExecute();

    std::unique_ptr<TSource> FSource;
};
