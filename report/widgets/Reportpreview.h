#pragma once
// The modal preview of a prepared report: page navigation, zoom (page
// width, whole page, percent), find and find next, print and export.

#include <QDialog>

#include <functional>

#include "report/Reportengine.h"
#include "report/Reportexport.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;

namespace Report {

class TPageView;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    enum class TZoomMode { PageWidth, WholePage, Percent };

    TReportPreview(TPreparedReport report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    const TPreparedReport& Report() const noexcept { return FReport; }
    int CurrentPage() const noexcept { return FPage; }  // from 0
    void SetPage(int page);

    TZoomMode ZoomMode() const noexcept { return FZoomMode; }
    // The scale in percent of the page's real size, as shown.
    double Zoom() const noexcept;
    void SetZoomMode(TZoomMode mode);
    void SetZoomPercent(int percent);

    // From the current hit (or the page's start) on; false when nothing
    // more was found. The hit's page is shown and the hit marked.
    bool Find(const QString& text);
    bool FindNext();

    // Draws every page on the printer, which the caller has set up.
    void PrintTo(QPrinter& printer);
    // Writes an export; a failure is shown and false returned.
    bool ExportTo(TExportFormat format, const QString& fileName);

    // Asks where an export goes; empty: cancelled. A save dialog by default.
    std::function<QString(const TExportFilter&)> AskExportFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void Print();
    void Export(const TExportFilter& filter);
    void UpdateView();
    void UpdateActions();
    void ShowFindResult(bool found);

    TPreparedReport FReport;
    int FPage = 0;
    TZoomMode FZoomMode = TZoomMode::PageWidth;
    int FPercent = 100;
    TPreparedReport::THit FHit;
    QString FFindText;
    QSize FFittedTo;

    TPageView* FView = nullptr;
    QScrollArea* FScroll = nullptr;
    QAction* FFirstAction = nullptr;
    QAction* FPriorAction = nullptr;
    QAction* FNextAction = nullptr;
    QAction* FLastAction = nullptr;
    QAction* FWidthAction = nullptr;
    QAction* FWholeAction = nullptr;
    QComboBox* FPercentBox = nullptr;
    QLineEdit* FFindEdit = nullptr;
    QAction* FFindAction = nullptr;
    QAction* FFindNextAction = nullptr;
    QLabel* FPageLabel = nullptr;
    QLabel* FStatus = nullptr;
};

// Prepares the report and shows it in the modal preview. When the run
// fails, the error is shown, no preview opens, the report is cleared and
// the result is false.
bool ShowReportPreview(TReport& report, QWidget* parent);

}  // namespace Report
