#pragma once
// The preview of a trend print: the pages with their zoom, the page
// actions, a collapsible list of page thumbnails, the printable area on
// screen, the page set-up and printing.
#include <QDialog>
#include <QPrinter>
#include <functional>
#include "platform/IniFile.h"
#include "viewer/core/Trendpreviewer.h"

class QAction;
class QComboBox;
class QPrintPreviewWidget;
class QSplitter;

namespace TrendView {

class TPrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // settings holds the window's state in section "PrintPreviewDialog".
    TPrintPreviewDialog(rtl::TCustomIniFile& settings, QWidget* parent = nullptr);

    TTrendPreviewer* Previewer = nullptr;
    // Asks the user for the printer; the print dialog by default.
    std::function<bool(QPrinter&)> ConfirmPrint;

    QPrinter& Printer() { return FPrinter; }
    // Runs ConfirmPrint and prints straight onto the printer; false when
    // the user cancelled. Errors are raised.
    bool Print();
    void BuildPages();

    // For the window's own use and its tests.
    QComboBox* ZoomList() const { return FZoom; }
    QPrintPreviewWidget* Preview() const { return FPreview; }
    QAction *PageFirst, *PagePrev, *PageNext, *PageLast, *ZoomWhole, *ZoomWidth, *ViewMargins, *ViewThumbs;
    void RestoreState();
    void StoreState();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Paint(QPrinter* printer);
    void ZoomChosen(int index);
    void ShowZoom();
    void UpdateActions();
    void PageSetup();

    rtl::TCustomIniFile& FSettings;
    QPrinter FPrinter;
    QPrinter FThumbPrinter;  // a preview widget takes over its printer's pages
    QPrintPreviewWidget* FPreview = nullptr;
    QPrintPreviewWidget* FThumbs = nullptr;
    QSplitter* FSplit = nullptr;
    QComboBox* FZoom = nullptr;
    bool FFitHeight = false;  // the widget has one fit-in-view state for two list items
};

}  // namespace TrendView
