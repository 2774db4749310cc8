// The model before Qt: Qt's keyword macros would rewrite its names.
#include "confreport/widgets/Configreportdialog.h"

#include "configurator/Compareconfigdialogunit.h"

#include <QAction>
#include <QFileDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Vystream.h"
#include "compare/Compareconfigs.h"
#include "configurator/core/Mainformstartup.h"
#include "model/Regconfig.h"
#include "ui/Filedialog.h"
#include "ui/Htmlpane.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"

namespace {

QAction* AddToolAction(QToolBar* bar, QStyle::StandardPixmap icon, const char* name, const QString& caption,
                       const QString& hint, const QString& longHint) {
    QAction* action = bar->addAction(bar->style()->standardIcon(icon), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(longHint);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

}  // namespace

TCompareConfigDialog::TCompareConfigDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("CompareConfigDialog"));
    setWindowTitle(QStringLiteral("Сравнение конфигурации"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(632, 433);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SaveAction = AddToolAction(ToolBar1, QStyle::SP_DialogSaveButton, "SaveAction",
                               QStringLiteral("Сохранить результат"), QStringLiteral("Сохранить результат в файл"),
                               QStringLiteral("Сохранить результат сравнения в файл"));
    SaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ToolBar1->addSeparator();
    PrintfCfg1Action = AddToolAction(ToolBar1, QStyle::SP_FileDialogContentsView, "PrintfCfg1Action",
                                     QStringLiteral("конфигурация 1"), QStringLiteral("Печать конфигурации №1"),
                                     QStringLiteral("Печать конфигурации №1"));
    PrintfCfg2Action = AddToolAction(ToolBar1, QStyle::SP_FileDialogContentsView, "PrintfCfg2Action",
                                     QStringLiteral("конфигурация 2"), QStringLiteral("Печать конфигурации №2"),
                                     QStringLiteral("Печать конфигурации №2"));
    ToolBar1->addSeparator();
    ExitAction = AddToolAction(ToolBar1, QStyle::SP_DialogCloseButton, "ExitAction", QStringLiteral("Выход"),
                               QStringLiteral("Выход"), QStringLiteral("Выход"));
    ExitAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_F4)});

    HtmlViewer1 = new THtmlPane(this);
    HtmlViewer1->setObjectName(QStringLiteral("HtmlViewer1"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    ShowStatusTextIn(HtmlViewer1, StatusBar1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(HtmlViewer1, 1);
    layout->addWidget(StatusBar1);

    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(SaveAction, &QAction::triggered, this, &TCompareConfigDialog::SaveActionExecute);
    connect(PrintfCfg1Action, &QAction::triggered, this, [this] { PrintConfig(Config1, Source1); });
    connect(PrintfCfg2Action, &QAction::triggered, this, [this] { PrintConfig(Config2, Source2); });
    connect(ExitAction, &QAction::triggered, this, &QDialog::close);
    UpdatePrintActions();
}

TCompareConfigDialog::~TCompareConfigDialog() = default;

void TCompareConfigDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, Configurator::ConfiguratorKey);
        UpdatePrintActions();
        if (!FPageBuilt) ShowComparison();
    }
    QDialog::showEvent(Event);
}

void TCompareConfigDialog::hideEvent(QHideEvent* Event) {
    if (!Event->spontaneous()) SaveFormPlacementByNameToRegistry(this, Configurator::ConfiguratorKey);
    QDialog::hideEvent(Event);
}

void TCompareConfigDialog::UpdatePrintActions() {
    PrintfCfg1Action->setEnabled(Config1 && Config1->ChannelsLoaded != 0);
    PrintfCfg2Action->setEnabled(Config2 && Config2->ChannelsLoaded != 0);
}

void TCompareConfigDialog::ShowComparison() {
    FPageBuilt = true;
    if (!Config1 || !Config2) return;
    // The page is built whole before it is shown: a failure halfway leaves
    // the pane as it was and says why.
    try {
        std::string page;
        CompareConfigsToHtml(*Config1, *Config2, Source1, page, Source2);
        HtmlViewer1->SetDocumentSource(std::move(page));
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
        return;
    }
    if (HtmlViewer1->focusPolicy() != Qt::NoFocus) HtmlViewer1->setFocus();
}

void TCompareConfigDialog::SaveActionExecute() {
    TFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Файлы HTML (*.htm)")});
    dialog.setDefaultSuffix(QStringLiteral("htm"));
    // The old file is kept as ".bak": no question before replacing it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!RunSaveDialog || !RunSaveDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
    const std::string target = dialog.selectedFiles().front().toStdString();
    try {
        // The page as built, not the pane's rewrite of it; UTF-8 without a
        // byte-order mark.
        VyStream::WriteFileKeepingBackup(target, HtmlViewer1->DocumentSource(), "htm");
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

void TCompareConfigDialog::PrintConfig(TRegConfig* Config, const std::string& Source) {
    if (!Config || Config->ChannelsLoaded == 0) return;
    ShowConfigReport(Config, Source);
}
