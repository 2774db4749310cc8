// The script editor's commands: new, open, save, save as, compile, exit
// and the question before a text is discarded.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "base/Prompt.h"
#include "configurator/Ksxeditordialogunit.h"
#include "configurator/Mainform.h"
#include "configurator/core/Mainformdocument.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "ui/Actionupdater.h"
#include "ui/Filedialog.h"
#include "ui/Savetextdialog.h"

namespace Configurator {

namespace {

constexpr const char* KsxFileFilter = "Программа (*.p)|*.p";

}  // namespace

void TKsxEditorDialog::FileNew() {
    if (!QuerySave(false)) return;
    FFileName = KsxUntitledName;
    FUntitled = true;
    FSaveEnabled = true;
    LoadTemplate();
    FChangedSinceCompile = false;
}

void TKsxEditorDialog::FileOpen() {
    if (!QuerySave(false)) return;
    TFileRequest request;
    request.FileName = FUntitled ? std::string() : FFileName;
    if (RunFileDialog(request)) OpenFile(request.FileName);
}

void TKsxEditorDialog::OpenFile(const std::string& name) {
    if (const std::string refusal = OpenRefusalText(name); !refusal.empty()) {
        Prompt().ShowError(refusal);
        return;
    }
    TScriptText script;
    try {
        script = LoadScriptFile(name);
    } catch (...) {
        Prompt().ShowError(KsxOpenErrorText(name, std::current_exception()));
        return;
    }
    FLoading = true;
    Edit1->setPlainText(QString::fromStdString(script.Text));
    FLoading = false;
    Edit1->document()->setModified(false);
    FEncoding = script.Encoding;
    FFileName = name;
    FUntitled = false;
    FSaveEnabled = true;
    FChangedSinceCompile = true;
    FRecent.Add(name);
    UpdateRecentMenu();
    UpdateCaption();
}

void TKsxEditorDialog::SaveLines(const std::string& name) {
    SaveScriptFile(name, {Edit1->toPlainText().toStdString(), FEncoding});
    Edit1->document()->setModified(false);
}

bool TKsxEditorDialog::FileSave() {
    if (FUntitled) return SaveAsQuery();
    try {
        SaveLines(FFileName);
    } catch (...) {
        Prompt().ShowError(SaveErrorText(FFileName, std::current_exception()));
        return false;
    }
    FUntitled = false;
    UpdateCaption();
    return true;
}

bool TKsxEditorDialog::SaveAsQuery() {
    TFileRequest request;
    request.Save = true;
    request.FileName = FUntitled ? std::string(KsxUntitledName) + ".p" : FFileName;
    if (!RunFileDialog(request) || request.FilterIndex != 1) return false;
    try {
        SaveLines(request.FileName);
    } catch (...) {
        Prompt().ShowError(SaveErrorText(request.FileName, std::current_exception()));
        return false;
    }
    FFileName = request.FileName;
    FUntitled = false;
    FRecent.Add(FFileName);
    UpdateRecentMenu();
    UpdateCaption();
    return true;
}

bool TKsxEditorDialog::RunFileDialog(TFileRequest& request) {
    if (AskFileName) return AskFileName(request);
    const QStringList filters = FileDialogNameFilters(QString::fromUtf8(KsxFileFilter));
    TFileDialog dialog(this);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("p"));
    if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    request.FileName = dialog.selectedFiles().front().toStdString();
    request.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

void TKsxEditorDialog::Compile() {
    FMessages.clear();
    CompilerMsgMemo->clear();
    FMessageDock->show();
    TKsxCompileJob job;
    job.ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    job.CurrentDir = QDir::currentPath().toStdString();
    job.FileName = FFileName;
    job.Untitled = FUntitled;
    job.Modified = Edit1->document()->isModified();
    job.Script = {Edit1->toPlainText().toStdString(), FEncoding};
    job.SizeLimit = SizeLimit;
    TKsxCompileResult result;
    bool ran = true;
    try {
        result = CompileKsx(job, [this](const ksc::TCompilerMsg& m) { AddCompilerMsg(m); });
    } catch (const std::exception& e) {
        // The copy could not be made: there is no compiler result to show.
        AddLogLine(e.what());
        ran = false;
    }
    if (!ran || result.Code != 0) {
        FCompileResult = 2;
        ImageStream.clear();
        if (ran) AddLogLine(rtl::Format("Compile error #%d", result.Code));
    } else {
        FCompileResult = 1;
        ImageStream = std::move(result.Image);
        AddLogLine("Compiled successful");
        FChangedSinceCompile = false;
    }
    QTextCursor end(CompilerMsgMemo->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::StartOfBlock);
    CompilerMsgMemo->setTextCursor(end);
    CompilerMsgMemo->ensureCursorVisible();
}

bool TKsxEditorDialog::QuerySave(bool closing) {
    if (Edit1->document()->isModified()) {
        const TPromptAnswer a = Prompt().WarnYesNoCancel(KsxSaveQuestionText(FFileName), false);
        if (a == TPromptAnswer::Cancel) return false;
        if (a == TPromptAnswer::Yes && !FileSave()) return false;
    }
    if (closing && FChangedSinceCompile) {
        const TPromptAnswer a = Prompt().WarnYesNoCancel(KsxCompileQuestionText, false);
        if (a == TPromptAnswer::Cancel) return false;
        if (a == TPromptAnswer::Yes) {
            Compile();
            return false;
        }
        FCompileResult = 0;
    }
    return true;
}

void TKsxEditorDialog::Finish(int result) {
    if (QuerySave(true)) done(result);
}

void TKsxEditorDialog::FileExit() { Finish(FCompileResult == 1 ? QDialog::Accepted : QDialog::Rejected); }

void TKsxEditorDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    Finish(QDialog::Rejected);
}

void TKsxEditorDialog::reject() { Finish(QDialog::Rejected); }

}  // namespace Configurator
