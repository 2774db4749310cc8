/*
 * Shows a trend print as pages on screen and sends it to the printer. Both preview widgets ask for
 * their pages through Paint, which runs PrintTrend on the printer that the widget owns the pages
 * of; Print runs the same routine on FPrinter after the user confirms. Previewer must be set
 * before the dialog is shown, because showing restores the stored state and then builds the pages.
 * Zoom, split and orientation are written back when the dialog hides. The zoom list and the page
 * actions follow the main preview widget, whose state is the one that counts.
 */
#include "viewer/trend/Printpreviewdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <cmath>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include "ui/Messageboxes.h"
#include "viewer/trend/Trendprintqt.h"

namespace TrendView {

namespace {

const char* const Section = "PrintPreviewDialog";

void ShowError(QWidget* parent, const char* text) { ShowErrorBox(parent, text); }
// Item i of the zoom list stands for entry i here, so the first five captions and this table must
// keep the same order and length; ZoomChosen and ShowZoom also rely on the count of five.
constexpr int ZoomPercents[] = {50, 75, 100, 150, 200};

// The owner deletes the action. The tip appears in the status bar through the hovered connection
// made in the constructor.
QAction* MakeAction(QWidget* owner, const QString& caption, const QString& tip) {
    auto* a = new QAction(caption, owner);
    a->setToolTip(caption);
    a->setStatusTip(tip);
    return a;
}

}  // namespace

TPrintPreviewDialog::TPrintPreviewDialog(rtl::TCustomIniFile& settings, QWidget* parent)
    : QDialog(parent), FSettings(settings), FPrinter(QPrinter::HighResolution) {
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    resize(1000, 720);
    // Only a default: the member is public, so a caller can put another function here before Print
    // runs. The dialog works on the printer it is given, so the user's choices land in FPrinter.
    ConfirmPrint = [this](QPrinter& p) {
        QPrintDialog d(&p, this);
        d.setMinMax(1, MaxPrintPages);
        d.setFromTo(1, 1);
        return d.exec() == QDialog::Accepted;
    };
    // These are the printer's own margins; the ones chosen in PageSetup go into
    // Previewer->Settings instead.
    FPrinter.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);

    auto* bar = new QToolBar(this);
    auto* status = new QStatusBar(this);
    auto* print = MakeAction(this, QStringLiteral("Печать"), QStringLiteral("Печать активного документа"));
    auto* setup = MakeAction(this, QStringLiteral("Параметры страницы"), QStringLiteral("Установка параметров страницы"));
    PageFirst = MakeAction(this, QStringLiteral("Первая страница"), QStringLiteral("Перейти к первой странице"));
    PagePrev = MakeAction(this, QStringLiteral("Предыдущая страница"), QStringLiteral("Перейти к предыдущей странице"));
    PageNext = MakeAction(this, QStringLiteral("Следующая страница"), QStringLiteral("Перейти к следующей странице"));
    PageLast = MakeAction(this, QStringLiteral("Последняя страница"), QStringLiteral("Перейти к последней странице"));
    ZoomWhole = MakeAction(this, QStringLiteral("Страница полностью"), QStringLiteral("Увеличение: страница полностью"));
    ZoomWidth = MakeAction(this, QStringLiteral("По ширине страницы"), QStringLiteral("Увеличение: по ширине страницы"));
    ViewMargins = MakeAction(this, QStringLiteral("Область печати"), QStringLiteral("Отображение области печати страницы"));
    ViewThumbs = MakeAction(this, QStringLiteral("Эскизы страниц"), QStringLiteral("Просмотр эскизов страниц"));
    ViewMargins->setCheckable(true);
    ViewMargins->setChecked(true);
    ViewThumbs->setCheckable(true);
    ViewThumbs->setChecked(true);
    FZoom = new QComboBox(this);
    FZoom->addItems({QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                     QStringLiteral("200%"), QStringLiteral("По ширине"), QStringLiteral("По высоте"),
                     QStringLiteral("Страница целиком")});
    bar->addAction(print);
    bar->addAction(setup);
    bar->addSeparator();
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    int icon = 0;
    // The order must match the icons array, which is walked in step with this list.
    for (QAction* a : {PageFirst, PagePrev, PageNext, PageLast}) {
        // Icons keep the bar short; the names stay in the tool tips.
        a->setIcon(style()->standardIcon(icons[icon++]));
        bar->addAction(a);
        // The tool bar creates the button in addAction, so it can be looked up only after that
        // call.
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    bar->addSeparator();
    bar->addAction(ZoomWhole);
    bar->addAction(ZoomWidth);
    bar->addWidget(FZoom);
    bar->addSeparator();
    bar->addAction(ViewMargins);
    bar->addAction(ViewThumbs);
    // Runs after the bar is filled, since only actions already on it get connected.
    for (QAction* a : bar->actions()) connect(a, &QAction::hovered, status, [status, a] { status->showMessage(a->statusTip()); });

    FSplit = new QSplitter(this);
    FThumbs = new QPrintPreviewWidget(&FThumbPrinter, FSplit);
    FThumbs->setViewMode(QPrintPreviewWidget::AllPagesView);
    FThumbs->setMinimumWidth(120);
    FThumbs->fitToWidth();
    FPreview = new QPrintPreviewWidget(&FPrinter, FSplit);
    // The thumbnails must be pane 0 and the preview pane 1: the stretch factor, the setSizes calls
    // and the sizes().value(0) tests all depend on that order.
    FSplit->addWidget(FThumbs);
    FSplit->addWidget(FPreview);
    // Gives extra width to the preview when the window grows.
    FSplit->setStretchFactor(1, 1);
    FSplit->setSizes({160, 840});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(FSplit, 1);
    layout->addWidget(status);

    // Each widget passes its own printer, so one slot serves both without knowing which of them
    // asked.
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, &TPrintPreviewDialog::Paint);
    connect(FThumbs, &QPrintPreviewWidget::paintRequested, this, &TPrintPreviewDialog::Paint);
    // Keeps the zoom list and page actions right when the widget changes by itself, for example by
    // scrolling to another page.
    connect(FPreview, &QPrintPreviewWidget::previewChanged, this, [this] {
        ShowZoom();
        UpdateActions();
    });
    // activated fires on a user's choice only, so setCurrentIndex in ShowZoom does not come back
    // here. currentIndexChanged would.
    connect(FZoom, qOverload<int>(&QComboBox::activated), this, &TPrintPreviewDialog::ZoomChosen);
    connect(PageFirst, &QAction::triggered, this, [this] { FPreview->setCurrentPage(1); UpdateActions(); });
    connect(PagePrev, &QAction::triggered, this, [this] { FPreview->setCurrentPage(FPreview->currentPage() - 1); UpdateActions(); });
    connect(PageNext, &QAction::triggered, this, [this] { FPreview->setCurrentPage(FPreview->currentPage() + 1); UpdateActions(); });
    connect(PageLast, &QAction::triggered, this, [this] { FPreview->setCurrentPage(FPreview->pageCount()); UpdateActions(); });
    connect(ZoomWhole, &QAction::triggered, this, [this] { FPreview->fitInView(); ShowZoom(); });
    connect(ZoomWidth, &QAction::triggered, this, [this] { FPreview->fitToWidth(); ShowZoom(); });
    // Paint reads this check mark, so the pages must be drawn again. The connection comes after
    // setChecked(true) above, so no pages are built during construction.
    connect(ViewMargins, &QAction::toggled, this, [this] { BuildPages(); });
    connect(ViewThumbs, &QAction::toggled, this, [this](bool on) { FSplit->setSizes({on ? 160 : 0, 840}); });
    // Dragging the handle shut clears the check mark and dragging it open sets it. setChecked
    // emits toggled only on a change, so a drag between two open widths keeps the width the user
    // chose.
    connect(FSplit, &QSplitter::splitterMoved, this, [this] { ViewThumbs->setChecked(FSplit->sizes().value(0) > 0); });
    connect(setup, &QAction::triggered, this, &TPrintPreviewDialog::PageSetup);
    // Print raises its errors, and an exception must not leave a slot into Qt's event loop, so it
    // is shown here.
    connect(print, &QAction::triggered, this, [this] {
        try {
            Print();
        } catch (const std::exception& e) {
            ShowError(this, e.what());
        }
    });
    UpdateActions();
}

// Fills the printer a preview widget hands over. Without a Previewer nothing is drawn.
void TPrintPreviewDialog::Paint(QPrinter* printer) {
    if (!Previewer) return;
    // Override cursors form a stack, so this call needs exactly one restore on the normal path and
    // one on the error path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(QString::fromStdString(ApplicationTitle()) + QStringLiteral(" - создание страниц..."));
    try {
        // Passes the state of the print-area action; Print leaves this argument at its default, so
        // the check mark affects the preview alone.
        PrintTrend(*Previewer, *printer, ViewMargins->isChecked());
    } catch (const std::exception& e) {
        // Raised inside the widget's repaint: shown here, the pages stay empty.
        QApplication::restoreOverrideCursor();
        setWindowTitle(QStringLiteral("Предварительный просмотр"));
        ShowError(this, e.what());
        return;
    }
    QApplication::restoreOverrideCursor();
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
}

// Redraws everything after a change of layout or display. updatePreview makes a widget emit
// paintRequested, which brings control to Paint, so each visible pane costs a full run of
// PrintTrend.
void TPrintPreviewDialog::BuildPages() {
    FPreview->updatePreview();
    // A collapsed thumbnail pane is skipped to save the second run.
    if (FSplit->sizes().value(0) > 0) {
        // The thumbnails have their own printer, which must get the paper size and orientation
        // before its pages are drawn.
        FThumbPrinter.setPageLayout(FPrinter.pageLayout());
        FThumbs->updatePreview();
    }
    // The new layout can change the number of pages.
    UpdateActions();
}

bool TPrintPreviewDialog::Print() {
    // A missing Previewer gives the same false as a cancel, and the user is not asked.
    if (!Previewer) return false;
    if (!ConfirmPrint(FPrinter)) return false;
    FPrinter.setDocName(QString::fromStdString(ApplicationTitle()));
    // Draws the trend anew for the confirmed printer; nothing is taken from the preview pages, so
    // printing works without the dialog having been shown.
    PrintTrend(*Previewer, FPrinter);
    return true;
}

// Applies an item of the zoom list: 0 to 4 are percentages, 5 is fit to width, 6 fit to height and
// 7 the whole page. Items 6 and 7 set the same widget state and differ only in FFitHeight.
void TPrintPreviewDialog::ZoomChosen(int index) {
    if (index >= 0 && index < 5) {
        FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        // The widget's factor 1 shows the page at the screen's own size.
        FPreview->setZoomFactor(ZoomPercents[index] / 100.0);
    } else if (index == 5) {
        FPreview->fitToWidth();
    } else if (index == 6 || index == 7) {
        FPreview->fitInView();
    }
    // Must be set before ShowZoom, which uses it to tell item 6 from item 7.
    FFitHeight = index == 6;
    ShowZoom();
}

// The reverse of ZoomChosen: selects the list item that matches the widget's zoom.
void TPrintPreviewDialog::ShowZoom() {
    int item = -1;
    switch (FPreview->zoomMode()) {
        case QPrintPreviewWidget::FitToWidth: item = 5; break;
        case QPrintPreviewWidget::FitInView: item = FFitHeight ? 6 : 7; break;
        default:
            for (int i = 0; i < 5; ++i)
                if (std::abs(FPreview->zoomFactor() * 100 - ZoomPercents[i]) < 0.5) item = i;
    }
    FZoom->setCurrentIndex(item);
}

// Pages count from 1. On page 3 of 3 the backward actions are on and the forward ones off; with no
// pages everything here is off.
void TPrintPreviewDialog::UpdateActions() {
    const int n = FPreview->pageCount(), at = FPreview->currentPage();
    PageFirst->setEnabled(n > 1 && at > 1);
    PagePrev->setEnabled(n > 1 && at > 1);
    PageNext->setEnabled(n >= 2 && at < n);
    PageLast->setEnabled(n >= 2 && at < n);
    ZoomWhole->setEnabled(n >= 1);
    ZoomWidth->setEnabled(n >= 1);
}

// Edits paper and margins on a scratch printer, so that a cancel leaves both FPrinter and the
// settings as they were.
void TPrintPreviewDialog::PageSetup() {
    if (!Previewer) return;
    auto& s = Previewer->Settings;
    QPageLayout layout = FPrinter.pageLayout();
    // setMargins reads its numbers in the layout's current unit, so millimetres must be set first.
    // The settings keep hundredths of a millimetre: 1500 becomes 15.0.
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMargins(QMarginsF(s.MarginsLeft / 100.0, s.MarginsTop / 100.0, s.MarginsRight / 100.0, s.MarginsBottom / 100.0));
    QPrinter probe;
    probe.setPageLayout(layout);
    QPageSetupDialog d(&probe, this);
    if (d.exec() != QDialog::Accepted) return;
    const QMarginsF m = probe.pageLayout().margins(QPageLayout::Millimeter);
    s.MarginsLeft = static_cast<int>(m.left() * 100);
    s.MarginsTop = static_cast<int>(m.top() * 100);
    s.MarginsRight = static_cast<int>(m.right() * 100);
    s.MarginsBottom = static_cast<int>(m.bottom() * 100);
    // Only size and orientation go to FPrinter; the margins were stored in the settings above.
    FPrinter.setPageSize(probe.pageLayout().pageSize());
    FPrinter.setPageOrientation(probe.pageLayout().orientation());
    BuildPages();
}

// Reads back what StoreState wrote. The defaults for the split and the orientation are the current
// state, so missing entries change nothing.
void TPrintPreviewDialog::RestoreState() {
    try {
        const bool collapsed = FSettings.ReadBool(Section, "SpHSC", !ViewThumbs->isChecked());
        ViewThumbs->setChecked(!collapsed);
        // Set explicitly as well, because toggled does not fire when the check mark already had
        // this value.
        FSplit->setSizes({collapsed ? 0 : 160, 840});
        // Positive numbers are percentages, and -1, -2 and -3 stand for list items 5, 6 and 7. The
        // default 0 matches no branch and keeps the present zoom.
        const int zoom = FSettings.ReadInteger(Section, "zoom", 0);
        if (zoom == -1) ZoomChosen(5);
        else if (zoom == -2) ZoomChosen(6);
        else if (zoom == -3) ZoomChosen(7);
        else if (zoom > 0) {
            FFitHeight = false;
            // Does not go through ZoomChosen, since a stored percentage such as 130 need not be in
            // the list.
            FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
            FPreview->setZoomFactor(zoom / 100.0);
            ShowZoom();
        }
        const int orientation =
            FSettings.ReadInteger(Section, "PaperOrientation", FPrinter.pageLayout().orientation() == QPageLayout::Landscape);
        // Numbers other than 0 and 1 are ignored.
        if (orientation == 0 || orientation == 1)
            FPrinter.setPageOrientation(orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    } catch (const std::exception&) {
        // A store that cannot be read leaves the window as designed.
    }
}

void TPrintPreviewDialog::StoreState() {
    FSettings.WriteBool(Section, "SpHSC", !ViewThumbs->isChecked());
    // Rounded to a whole percentage, then replaced by a negative code if a fit mode is active,
    // since that factor depends on the window's size.
    int zoom = static_cast<int>(std::lround(FPreview->zoomFactor() * 100));
    if (FPreview->zoomMode() == QPrintPreviewWidget::FitToWidth) zoom = -1;
    else if (FPreview->zoomMode() == QPrintPreviewWidget::FitInView) zoom = FFitHeight ? -2 : -3;
    FSettings.WriteInteger(Section, "zoom", zoom);
    FSettings.WriteInteger(Section, "PaperOrientation", FPrinter.pageLayout().orientation() == QPageLayout::Landscape);
}

void TPrintPreviewDialog::showEvent(QShowEvent* e) {
    // Comes before BuildPages, so the first pages already have the stored orientation and a
    // collapsed thumbnail pane is not drawn.
    RestoreState();
    BuildPages();
    QDialog::showEvent(e);
}

void TPrintPreviewDialog::hideEvent(QHideEvent* e) {
    StoreState();
    QDialog::hideEvent(e);
}

}  // namespace TrendView
