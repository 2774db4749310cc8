#pragma once
// "Печать конфигурации": the sections to print, the exclusion box and the
// template choice, then the preview or the template pane. One instance per
// program (ConfigReportDialog), made on the first print and reused, so the
// user's choices carry over from one print to the next.

// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/Confreportdata.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "report/Reportengine.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class TConfigReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfigReportDialog(QWidget* parent = nullptr);
    ~TConfigReportDialog() override;

    // Borrowed; set before every showing.
    void SetConfig(TRegConfig* config, std::string sourceName);
    TRegConfig* Config() const noexcept { return FConfig; }
    const std::string& SourceName() const noexcept { return FSourceName; }

    // True when the last preview was shown (an empty one included); false
    // after a run that failed.
    bool PreviewShown() const noexcept { return FPreviewShown; }

    // Button handlers; public so that the callers' tests can drive them.
    void Preview();
    void EditTemplate();

    // What the handlers open. The defaults are the file-open dialog (an
    // empty result is a cancelled choice), the engine's modal preview and
    // its template pane, and the program's message boxes.
    std::function<QString()> AskTemplateFile;
    std::function<void(Report::TPreparedReport)> RunPreview;
    std::function<void(Report::TReport&, const QString& fileName, const QString& text)> RunTemplatePane;
    std::function<void(const std::string&)> ShowError;
    std::function<void(const std::string&)> ShowWarning;

    QTreeWidget* SectionList() const noexcept { return FList; }
    QCheckBox* ExcludeBox() const noexcept { return FExclude; }
    QRadioButton* DefaultTemplateButton() const noexcept { return FDefault; }
    QRadioButton* FileTemplateButton() const noexcept { return FFromFile; }
    QRadioButton* NewTemplateButton() const noexcept { return FNew; }
    QPushButton* PreviewButton() const noexcept { return FPreviewButton; }
    QPushButton* CancelButton() const noexcept { return FCancelButton; }
    QPushButton* EditButton() const noexcept { return FEditButton; }
    const TConfigReportData& ReportData() const noexcept { return FData; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillSectionList();
    std::vector<int> CheckedSections() const;
    // Clears the report, loads the chosen template and builds the data.
    // False when the template file choice was cancelled: the report then
    // stays empty. Raises rtl::Exception on a failure.
    bool PrepareReport();
    void WarnSkipped(const std::vector<TSkippedChannelRef>& skipped);

    TRegConfig* FConfig = nullptr;
    std::string FSourceName;
    bool FPreviewShown = false;
    QString FTemplateFile;  // the file the last run loaded
    TConfigReportData FData;
    Report::TReport FReport;

    QTreeWidget* FList = nullptr;
    QCheckBox* FExclude = nullptr;
    QGroupBox* FTemplateBox = nullptr;
    QRadioButton* FDefault = nullptr;
    QRadioButton* FFromFile = nullptr;
    QRadioButton* FNew = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

// The process-wide instance; null until the first print.
extern TConfigReportDialog* ConfigReportDialog;
// Makes the instance when there is none (without owner) and returns it.
TConfigReportDialog& ConfigReportDialogInstance();
// Destroys the instance (at program end).
void DestroyConfigReportDialog() noexcept;

// Shows the instance modally for the configuration; true only when a
// preview was shown.
bool ShowConfigReport(TRegConfig* config, const std::string& sourceName);

// The text of a built-in template (1 or 2) from the program's resources.
// Raises rtl::Exception for another id.
std::string BuiltinConfigReportTemplate(int id);
