#pragma once
// The modal window in which one scheme page is edited: the view of the
// page with its action list, toolbars, menu bar and popups, the owner-data
// list of the widgets, the four status panels, the background files and
// colour, and the close-with-save protocol. Dockable toolbars live in a
// main window inside the dialog; their layout is kept per screen size.

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

#include "configurator/core/Mseditor.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QTreeView;
class TRegConfig;

namespace Configurator {

class TMSView;
class TMSWidgetListModel;

class TMSEditorDialog : public QDialog, private TMSWidgetEditor {
    Q_OBJECT
public:
    explicit TMSEditorDialog(QWidget* owner = nullptr);
    ~TMSEditorDialog() override;

    void LoadPage(const TRegConfig& config, const TRegMSConfigPageItem& page);
    // The committed page, after the window closed with OK.
    void StorePage(TRegMSConfigPageItem& page) const;

    TMSView* View() const noexcept { return FView; }
    QAction* Action(TMSEditorAction action) const { return FActions[action]; }
    QTreeView* WidgetList() const noexcept { return FList; }
    // 1 cursor, 2 widget geometry, 3 screen size.
    QLabel* StatusPanel(int panel) const { return FPanels[static_cast<std::size_t>(panel - 1)]; }
    QMainWindow* Frame() const noexcept { return FFrame; }
    QMenu* ListPopupMenu() const noexcept { return FListPopup; }
    QMenu* WidgetPopupMenu() const noexcept { return FWidgetPopup; }
    QMenu* PagePopupMenu() const noexcept { return FPagePopup; }

    // The file, colour and property choosers; tests put theirs here.
    std::function<bool(TRegMSWidgetItem&)> EditRecord;
    // The file and the chosen filter's text; none when cancelled.
    std::function<std::optional<std::pair<QString, QString>>()> ChooseOpenPicture, ChooseSavePicture;
    std::function<std::optional<QColor>(QColor)> ChooseColour;
    std::function<void(QMenu*, QPoint)> ShowPopup;

    // The background from a picture file or into one; false when the type
    // is not handled or the file cannot be read or written (told first).
    bool LoadBackgroundFile(const QString& file, const QString& filter);
    bool SaveBackgroundFile(const QString& file, const QString& filter);
    // Right click at a point of the view's viewport.
    void ContextPopupAt(QPoint viewportPoint);
    // The toolbars' settings key for this window and screen.
    std::string ToolbarKey() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EditWidgetRecord(TRegMSWidgetItem& widget) override;
    void CreateActions();
    void CreateBars();
    void CreatePopups();
    void ConnectDocument();
    void UpdateActions();
    void RefreshWidgetList();
    void FitScreen();
    void Execute(TMSEditorAction action);
    void ShowGeometry(const TMSWidgetItem* item);
    void ListSelectionChanged();
    void LoadBackground();
    void SaveBackground();
    void FillBackgroundColour();
    void ClearScheme();
    bool CloseQuery();

    TMSView* FView = nullptr;
    QMainWindow* FFrame = nullptr;
    QTreeView* FList = nullptr;
    TMSWidgetListModel* FModel = nullptr;
    std::array<QAction*, meaCount> FActions{};
    std::array<QLabel*, 3> FPanels{};
    QMenu* FListPopup = nullptr;
    QMenu* FWidgetPopup = nullptr;
    QMenu* FPagePopup = nullptr;
    const TRegConfig* FConfig = nullptr;
    bool FSyncing = false;
    bool FClosing = false;
};

}  // namespace Configurator
