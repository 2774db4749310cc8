#pragma once
// In place of a designer: the template's text beside the run's data
// dictionary (datasets with their fields, variables by category), with
// check, reload from the file, save and preview.

#include <QDialog>

#include "report/Reportengine.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace Report {

class TReportTemplatePane : public QDialog {
    Q_OBJECT
public:
    // The report's data fills the dictionary and feeds the preview; the
    // template text comes from fileName (empty: a new template, saved
    // under a name the user picks).
    TReportTemplatePane(TReport& report, const QString& fileName, QWidget* parent = nullptr);

    const QString& FileName() const noexcept { return FFileName; }
    QString TemplateText() const;
    void SetTemplateText(const QString& text);

    // Each shows its findings in the message list; false on an error.
    bool Check();
    bool Reload();
    bool Save();
    // Checks, then prepares and opens the modal preview.
    bool Preview();

private:
    void FillDictionary();
    void ShowFinding(int line, int column, const QString& text, bool error);
    void GoToLine(int line, int column);

    TReport& FReport;
    QString FFileName;
    QPlainTextEdit* FEditor = nullptr;
    QTreeWidget* FDictionary = nullptr;
    QListWidget* FMessages = nullptr;
    QLabel* FPosition = nullptr;
};

// The text of a new template: an A4 page with a page header and a title.
QString NewTemplateText();

}  // namespace Report
