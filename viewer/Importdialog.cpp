/*
 * Runs an import of an archive folder on a worker thread and shows its log, bar and times in a
 * dialog. Start asks for the folder, hands it to the worker together with the database object, and
 * starts the progress meter. The worker's reports come back through ImportProgress, which turns
 * totals into bar and label values by way of the meter. Stop and Exit share one waiting loop, and
 * FStopping keeps the actions from being entered again while that loop processes messages. The
 * worker, the database object and the connection depend on one another in that order, so teardown
 * follows it.
 */
#include "viewer/Importdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "archive/Regsyncdb.h"
#include "base/Workthreadunit.h"
#include "platform/RegistryIniFile.h"
#include "ui/Actionupdater.h"
#include "ui/Browsedialogunit.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"
#include "ui/Utilsunit.h"
#include "viewer/core/Datamodule.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

constexpr const char* SettingsSection = "ImportDialog";
constexpr const char* CleanupValue = "CleanupFilesOnTarget";

}  // namespace

TImportDialog::TImportDialog(QWidget* owner, TFolderLoader loader)
    : QDialog(owner), FDB(std::make_unique<RegSync::TRegSyncDB>()) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    SetHelpContext(this, 106);
    setMinimumSize(420, 260);
    resize(560, 380);

    ProgressBar1 = new QProgressBar(this);
    // The meter's bar value is set unchanged against this range, so 2500 fills a quarter of the
    // bar.
    ProgressBar1->setRange(0, 10000);
    ProgressBar1->setTextVisible(false);
    Label1 = new QLabel(QStringLiteral("прошло"), this);
    Label3 = new QLabel(QStringLiteral("0:00:00"), this);
    Label2 = new QLabel(QStringLiteral("осталось"), this);
    Label4 = new QLabel(QStringLiteral("0:00:00"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    Memo1->setFont(font);
    CheckBox1 = new QCheckBox(QStringLiteral("Удалять успешно загруженные данные (файлы) из источника"), this);
    CheckBox1->setToolTip(QStringLiteral("Эта функция работает с регистраторами версий 2.1.120 и новее"));

    const auto action = [this](const char* name, const char* text) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromUtf8(name));
        addAction(a);
        return a;
    };
    StartAction = action("StartAction", "Старт");
    StopAction = action("StopAction", "Стоп");
    ExitAction = action("ExitAction", "Выход");
    // Kept for the form's action list; nothing runs it.
    SelectFolderAction = action("SelectFolderAction", "Select folder");
    StartButton = ActionButton(this, StartAction);
    StopButton = ActionButton(this, StopAction);
    ExitButton = ActionButton(this, ExitAction);

    auto* times = new QHBoxLayout;
    times->addWidget(Label1);
    times->addWidget(Label3);
    times->addSpacing(24);
    times->addWidget(Label2);
    times->addWidget(Label4);
    times->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {StartButton, StopButton, ExitButton}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // start or stop an import by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addLayout(times);
    layout->addWidget(Memo1, 1);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);

    // The worker connects its own connection on its own thread.
    FThread = std::make_unique<TImportFromDirThread>(
        [this, loader = std::move(loader)](RegSync::TRegSyncDB& db, const std::string& folder,
                                           const RegSync::TImportKinds& kinds, const bool& deleteFiles,
                                           const RegSync::TImportLogEvent& log, const RegSync::TImportStopQuery& stop) {
            // A connection still open from an earlier import is used again. If Connect throws, the
            // loader is not entered.
            if (!FConnection.Connected()) FConnection.Connect();
            // The deletion flag is passed on as a reference, not copied here, because the check
            // box may be toggled while an import runs.
            return loader(db, folder, kinds, deleteFiles, log, stop);
        });
    // The database object works through FConnection by address, so the connection has to outlive
    // it.
    FDB->SetConnection(&FConnection);
    FThread->OnProgress = [this](TImportFromDirThread* sender, const std::string& text, std::int64_t total,
                                 std::int64_t done) { ImportProgress(sender, text, total, done); };

    connect(StartAction, &QAction::triggered, this, [this] { StartActionExecute(); });
    connect(StopAction, &QAction::triggered, this, [this] { StopActionExecute(); });
    connect(ExitAction, &QAction::triggered, this, [this] { ExitActionExecute(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    FUpdater = new TActionUpdater(this);
    // Start and Stop exclude each other, and during a stop both are off. Exit has no condition
    // here and stays available; its handler does the checking. The conditions dereference FThread,
    // so the worker must exist before the updater is first run.
    FUpdater->Add(StartAction, [this] { return !FThread->Busy() && !FStopping; });
    FUpdater->Add(StopAction, [this] { return FThread->Busy() && !FStopping; });
    FUpdater->Update();

    // This has to follow the creation of the worker: a stored value that differs from the box's
    // state fires toggled, which calls into FThread.
    LoadSettings();
    // When the stored value equals the box's initial state no signal fires, so the flag is handed
    // over explicitly.
    FThread->SetDeleteFiles(CheckBox1->isChecked());
}

// Settings are read from the widgets, which are still alive here. The worker is ended before the
// database object it points to is freed, and the connection is closed last because both of them
// use it.
TImportDialog::~TImportDialog() {
    SaveSettings();
    FThread->TerminateAndWait();
    FThread.reset();
    FDB.reset();
    FConnection.Disconnect();
}

// The settings are copied and the pointer is not kept. The call is ignored during an import, whose
// worker is using FConnection, and a null pointer leaves the present settings in place.
void TImportDialog::SetConnection(Db::TConnection* connection) {
    if (FThread->Busy()) return;
    if (connection) CopyConnectionSettings(*connection, FConnection);
}

void TImportDialog::LoadSettings() {
    rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_READ);
    LoadFormPlacementByName(this, ini);
    // The box's own state serves as the default, so a missing value changes nothing.
    CheckBox1->setChecked(ini.ReadBool(SettingsSection, CleanupValue, CheckBox1->isChecked()));
}

void TImportDialog::SaveSettings() {
    rtl::TRegistryIniFile ini(ViewerKey, rtl::KEY_WRITE);
    SaveFormPlacementByName(this, ini);
    ini.WriteBool(SettingsSection, CleanupValue, CheckBox1->isChecked());
}

void TImportDialog::StartActionExecute() {
    if (FThread->Busy() || FStopping) return;
    // The browse dialog works on a copy, so cancelling leaves FFolder as it was.
    std::string folder = FFolder;
    if (!BrowseForFolder(folder, false, "Выберите папку с данными архива измерений регистратора (файлы *.540)"))
        return;
    FFolder = folder;
    // The worker's inputs are set while it is idle, before StartImport. It gets a plain pointer to
    // the database object, whose ownership stays with the dialog.
    FThread->FDB = FDB.get();
    FThread->FFolder = FFolder;
    Label3->clear();
    // The remaining time stays blank until a report brings an estimate.
    Label4->clear();
    // The meter's zero point is taken after the folder has been chosen, so time spent browsing
    // does not count as elapsed.
    FMeter.Start(rtl::GetTickCount());
    FThread->SetDeleteFiles(CheckBox1->isChecked());
    FThread->StartImport();
    FUpdater->Update();
}

// Asks the worker to stop and returns once it has, keeping the window responsive meanwhile.
// ExitActionExecute relies on this wait before it closes the dialog.
void TImportDialog::StopActionExecute() {
    if (FStopping) return;
    // Set before messages are processed: the loop below can deliver further clicks, and the flag
    // turns them away in all three action handlers.
    FStopping = true;
    FUpdater->Update();
    Memo1->appendPlainText(QStringLiteral("Стоп"));
    FThread->RequestStop();
    // The worker's messages are served while it finishes its step.
    while (!FThread->WaitStopped(200)) {
        // The program's own dispatcher is preferred when there is one; otherwise plain Qt event
        // processing takes its place.
        if (auto* dispatch = MainThreadDispatch())
            dispatch->ProcessMessages();
        else
            QApplication::processEvents();
    }
    FStopping = false;
    FUpdater->Update();
}

void TImportDialog::ExitActionExecute() {
    // The waiting loop of StopActionExecute is still on the call stack at this point, so closing
    // is refused until it has ended.
    if (FStopping) return;
    if (FThread->Busy()) {
        // Any answer but Yes leaves both the import and the dialog running.
        if (MessageBox(this, "Прервать процесс импорта данных?", "", TMsgButtons::YesNoCancel, TMsgIcon::Question,
                       mrNo) != mrYes)
            return;
        StopActionExecute();
    }
    done(QDialog::Accepted);
}

void TImportDialog::CheckBox1Click() { FThread->SetDeleteFiles(CheckBox1->isChecked()); }

void TImportDialog::ImportProgress(TImportFromDirThread*, const std::string& text, std::int64_t total,
                                   std::int64_t done) {
    // Remaining and Bar are optional: when a report has no value for one, the label or bar keeps
    // what it last showed. The elapsed time is refreshed with each report.
    const TImportProgressView view = FMeter.Report(rtl::GetTickCount(), total, done);
    Memo1->appendPlainText(Q(text));
    if (view.Remaining) Label4->setText(Q(*view.Remaining));
    if (view.Bar) ProgressBar1->setValue(*view.Bar);
    Label3->setText(Q(view.Elapsed));
    // Busy may have changed since the previous report, so the actions are evaluated again here.
    FUpdater->Update();
}

}  // namespace Viewer
