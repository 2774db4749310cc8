#include "viewer/Viewconfigdialog.h"

#include "confreport/Confightml.h"
#include "confreport/widgets/Configreportdialog.h"

#include <QAction>
#include <QFileDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "archive/Database.h"
#include "archivemodel/Trenddata.h"
#include "base/Regexceptions.h"
#include "base/Vystream.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigexport.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/StringTable.h"
#include "ui/Filedialog.h"
#include "ui/Htmlpane.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "viewer/core/Viewerstartup.h"

namespace {

inline const rtl::StringTable ViewConfigTexts({{1314, "Файлы HTML (*.htm)|*.htm"}, {1315, "Файлы INI (*.ini)|*.ini"}});

// "Text (*.x)|*.x" as the file dialog's filter entry.
QString FilterEntry(int id) {
    const std::string text = rtl::LoadStr(id);
    return QString::fromStdString(text.substr(0, text.find('|')));
}

}  // namespace

TViewConfigDialog::TViewConfigDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ViewConfigDialog"));
    setWindowTitle(QStringLiteral("Конфигурация"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(900, 680);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSave = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить"));
    FSave->setObjectName(QStringLiteral("SaveAction"));
    FSave->setToolTip(QStringLiteral("Сохранить конфигурацию в файл"));
    FSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    bar->addSeparator();
    FPrint = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Печать"));
    FPrint->setObjectName(QStringLiteral("PrintAction"));
    FPrint->setToolTip(QStringLiteral("Печать конфигурации"));
    FPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    bar->addSeparator();
    FExit = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Выход"));
    FExit->setObjectName(QStringLiteral("ExitAction"));
    FExit->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_F4)});
    for (QAction* a : {FSave, FPrint, FExit}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setStatusTip(a->toolTip());
    }

    FPane = new THtmlPane(this);
    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);
    ShowStatusTextIn(FPane, FStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(FPane, 1);
    layout->addWidget(FStatus);

    RunSaveDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(FSave, &QAction::triggered, this, &TViewConfigDialog::SaveActionExecute);
    connect(FPrint, &QAction::triggered, this, &TViewConfigDialog::PrintActionExecute);
    connect(FExit, &QAction::triggered, this, &QDialog::accept);
}

TViewConfigDialog::~TViewConfigDialog() = default;

void TViewConfigDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        LoadFormPlacementByNameFromRegistry(this, Viewer::ViewerKey);
        ShowConfig();
    }
    QDialog::showEvent(event);
}

void TViewConfigDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) SaveFormPlacementByNameToRegistry(this, Viewer::ViewerKey);
    QDialog::hideEvent(event);
}

void TViewConfigDialog::ShowConfig() {
    std::string page;
    if (Config) {
        TStringWriter writer;
        ConfigToHtml(*Config, FileName, &writer);
        page = writer.Text();
    }
    FPane->SetDocumentSource(std::move(page));
    if (FPane->focusPolicy() != Qt::NoFocus) FPane->setFocus();
}

void TViewConfigDialog::SaveTo(const std::string& target, TSaveForm form) const {
    if (form == SaveHtml) {
        VyStream::WriteFileKeepingBackup(target, FPane->DocumentSource(), "cfg");
        return;
    }
    rtl::TIniDocument ini;
    if (Config) ExportConfigIni(*Config, ini);
    VyStream::WriteFileKeepingBackup(target, ini.Utf16Bytes(), "cfg");
}

void TViewConfigDialog::SaveActionExecute() {
    TFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({FilterEntry(1314), FilterEntry(1315)});
    dialog.setDefaultSuffix(QStringLiteral("htm"));
    // Writing through a temporary file keeps the old one as ".bak": no
    // question before replacing it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const std::string name = rtl::ChangeFileExt(rtl::ExtractFileName(FileName), "");
    dialog.selectFile(QString::fromStdString(name));
    // The other filter's extension follows the user's choice.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.ini")) ? QStringLiteral("ini") : QStringLiteral("htm"));
    });
    if (!RunSaveDialog || !RunSaveDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
    const std::string target = dialog.selectedFiles().front().toStdString();
    const TSaveForm form = dialog.selectedNameFilter() == FilterEntry(1315) ? SaveIni : SaveHtml;
    try {
        SaveTo(target, form);
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
}

void TViewConfigDialog::PrintActionExecute() {
    if (Config) ShowConfigReport(Config, FileName);
}

void ShowStoredTapeConfig(QWidget* owner, Db::TConnection& connection, std::int64_t tapeRowId) {
    TRegConfig config;
    TRegTapeRef tape;
    try {
        if (!RegArchive::LoadTapeConfig(connection, config, tape, tapeRowId)) {
            MessageBox(owner, "Ошибка загрузки конфигурации [2]", Viewer::ViewerTitle, TMsgButtons::Ok, TMsgIcon::Error);
            return;
        }
    } catch (const EMervaneException& e) {
        MessageBox(owner, rtl::Format("Ошибка загрузки конфигурации:\n%s", e.what()), Viewer::ViewerTitle,
                   TMsgButtons::Ok, TMsgIcon::Error);
        return;
    } catch (const Db::EDatabaseError& e) {
        MessageBox(owner, rtl::Format("Database Error: %s", e.what()), Viewer::ViewerTitle, TMsgButtons::Ok,
                   TMsgIcon::Error);
        return;
    }
    TViewConfigDialog dialog(owner);
    dialog.SetConfig(&config, tape.FileName());
    dialog.exec();
}
