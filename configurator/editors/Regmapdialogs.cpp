/*
 * Shows an HTML page built from a register configuration and saves that page to a file. A derived
 * window supplies only texts and two plain functions, one that writes the page and one that
 * proposes a file name; the base window does the rest. Each show that the program itself causes
 * rebuilds the page from the configuration. Saving writes the source held by the pane, not a new
 * build, so later edits of the configuration reach the file only after ShowPage has run again.
 */
#include "configurator/editors/Regmapdialogs.h"

#include <QAction>
#include <QFileDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Vystream.h"
#include "configurator/core/Canchannelmap.h"
#include "configurator/core/Mainformstartup.h"
#include "configurator/core/Modbusregmap.h"
#include "confreport/Htmlwriter.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/Filedialog.h"
#include "ui/Htmlpane.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"

namespace Configurator {

// The configuration is held by reference and read again on each build and each save, so it must
// outlive the window. Neither function pointer is checked for null before its call.
TRegMapDialog::TRegMapDialog(const TRegConfig& config, const char* objectName, const char* caption, TBuild build,
                             TFileName fileName, QWidget* owner)
    : QDialog(owner), FConfig(config), FBuild(build), FFileName(fileName) {
    setObjectName(QString::fromUtf8(objectName));
    setWindowTitle(QString::fromUtf8(caption));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(860, 640);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSave = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить"));
    FSave->setObjectName(QStringLiteral("SaveAction"));
    FSave->setToolTip(QStringLiteral("Сохранить в файл"));
    FSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    bar->addSeparator();
    FExit = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Выход"));
    FExit->setObjectName(QStringLiteral("ExitAction"));
    FExit->setToolTip(QStringLiteral("Выход"));
    FExit->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* a : {FSave, FExit}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setStatusTip(a->toolTip());
    }

    FPane = new THtmlPane(this);
    FPane->setObjectName(QStringLiteral("HtmlViewer1"));
    FStatus = new QStatusBar(this);
    // The dialog has its own size grip, so the one of the status bar is turned off.
    FStatus->setSizeGripEnabled(false);
    ShowStatusTextIn(FPane, FStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(FPane, 1);
    layout->addWidget(FStatus);

    // The default answer runs the prompt modally. It is a public member, so it can be replaced
    // before saving to answer without a window.
    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(FSave, &QAction::triggered, this, &TRegMapDialog::SaveActionExecute);
    connect(FExit, &QAction::triggered, this, &QDialog::accept);
}

TRegMapDialog::~TRegMapDialog() = default;

// The status bar gets the first look at every event; one that ShowStatusTip reports as handled
// goes no further to QDialog.
bool TRegMapDialog::event(QEvent* event) {
    return ShowStatusTip(event, FStatus) || QDialog::event(event);
}

void TRegMapDialog::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, for example on restoring a minimised window.
    // They are skipped so that the placement is not reset and the page not rebuilt under the
    // reader.
    if (!event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, ConfiguratorKey);
        // An exception must not pass through Qt's event delivery, so a failed build is reported
        // here and the window still opens.
        try {
            ShowPage();
        } catch (const std::exception& e) {
            ShowErrorBox(this, e.what());
        }
    }
    QDialog::showEvent(event);
}

void TRegMapDialog::hideEvent(QHideEvent* event) {
    // Minimising also sends a hide event, a spontaneous one; only a hide made by the program
    // stores the placement that the next show loads.
    if (!event->spontaneous()) SaveFormPlacementByNameToRegistry(this, ConfiguratorKey);
    QDialog::hideEvent(event);
}

void TRegMapDialog::ShowPage() {
    TStringWriter writer;
    FBuild(writer, FConfig);
    FPane->SetDocumentSource(writer.Text());
    // A pane that takes no focus leaves it where it was.
    if (FPane->focusPolicy() != Qt::NoFocus) FPane->setFocus();
}

void TRegMapDialog::SaveTo(const std::string& target) const {
    VyStream::WriteFileKeepingBackup(target, FPane->DocumentSource(), "htm");
}

void TRegMapDialog::SaveActionExecute() {
    TFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Файлы HTML (*.htm)"));
    dialog.setDefaultSuffix(QStringLiteral("htm"));
    try {
        dialog.selectFile(QString::fromStdString(FFileName(FConfig)));
        // A cancelled prompt, an empty selection or a missing RunSaveDialog ends the action with
        // no file touched. Failures of the name function, the prompt and the writing all land in
        // the same handler, and the window stays open.
        if (!RunSaveDialog || !RunSaveDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
        SaveTo(dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

TModbusRegMapDialog::TModbusRegMapDialog(const TRegConfig& config, QWidget* owner)
    : TRegMapDialog(config, "ModbusRegMapDialog", "Карта регистров протокола Modbus", BuildModbusRegMapHtml,
                    ModbusRegMapFileName, owner) {}

TCANChannelMapDialog::TCANChannelMapDialog(const TRegConfig& config, QWidget* owner)
    : TRegMapDialog(config, "CANChannelMapDialog", CanChannelMapTitle, BuildCanChannelMapHtml,
                    CanChannelMapFileName, owner) {}

}  // namespace Configurator
