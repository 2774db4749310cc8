// The script editor driven through its actions and keys: compiling the
// template, warnings and errors in the message panel, the results of Exit
// and of the close box, the caption, the file commands and their boxes.
#include <QAction>
#include <QDockWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <fstream>
#include <iterator>

#include "configurator/Ksxeditordialogunit.h"
#include "configurator/Mainform.h"
#include "configurator/Synpsynhighlighter.h"
#include "support/ScreenshotFolder.h"
#include "support/ScriptedPrompt.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"
#include "ui/Messageboxes.h"

using namespace Configurator;

namespace {

// The only fault here is a local that is never used, so the compiler gives one warning and no
// error, which the "1 Warning." check relies on.
const QString OneWarning = QStringLiteral("main()\n  {\n  new unused_value\n  return 0\n  }\n");
// Two different names are undefined, so that two separate errors arise and the count of red lines
// can be checked as exactly 2.
const QString TwoErrors = QStringLiteral("main()\n  {\n  first_missing = 1\n  second_missing = 2\n  return 0\n  }\n");

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line of a test can already read it. Binary mode keeps byte order marks and line ends
// exactly as given.
void KsxPut(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that cannot be opened gives an empty string, the same as an empty file. A test that must
// know whether a file exists has to open it itself, as the backup check does.
std::string KsxGet(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty panel gives a list of one empty string, so last() is valid even before a compilation.
// Using a message's index as a line number holds only while every message takes exactly one line,
// which newDialogCompilesItsTemplate checks.
QStringList PanelLines(const TKsxEditorDialog& d) { return d.MessagePanel()->toPlainText().split('\n'); }

// The background of the panel's line n (from 0), invalid when it has none.
QColor LineBackground(const TKsxEditorDialog& d, int n) {
    // The colours are extra selections laid over the text, not part of it. Each one belongs to the
    // block its cursor stands in, and blocks count from 0 as the message list does.
    for (const auto& s : d.MessagePanel()->extraSelections())
        if (s.cursor.block().blockNumber() == n) return s.format.background().color();
    return {};
}

// Replaces the text as typing would: the editor is modified afterwards.
void TypeText(TKsxEditorDialog& d, const QString& text) {
    // insertPlainText replaces the selection as an edit and leaves the document modified.
    // setPlainText would reset the modified flag and the undo history, and the save questions and
    // the caption depend on that flag.
    d.Editor()->selectAll();
    d.Editor()->insertPlainText(text);
}

// Gives the index of the first message whose number lies from lo to hi, both ends included, or -1
// when there is none. The index also serves as the panel line: Find(messages, 200, 299) gives the
// line of the first warning.
int Find(const std::vector<ksc::TCompilerMsg>& messages, int lo, int hi) {
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].Number >= lo && messages[i].Number <= hi) return int(i);
    return -1;
}

}  // namespace

// Each test builds its own dialog, while FSettings belongs to the test object and so outlives the
// dialogs. That lets one dialog find what an earlier one stored.
class KsxEditorDialogTest : public QObject {
    Q_OBJECT
    testsupport::TempSettings FSettings;

private Q_SLOTS:
    void newDialogCompilesItsTemplate() {
        TKsxEditorDialog d;
        QCOMPARE(d.Editor()->toPlainText(), QString::fromUtf8(KsxTemplateText));
        QCOMPARE(d.FileName(), std::string("безымянный"));
        d.Action("CompileAction")->trigger();
        QCOMPARE(PanelLines(d).last(), QString("Compiled successful"));
        QCOMPARE(d.CompileResult(), 1);
        // The size check comes first because the next line reads bytes 4 and 5 without a bounds
        // check.
        QVERIFY(d.ImageStream.size() > 60);
        // The word is stored low byte first: byte 4 is 0xE0 and byte 5 is 0xF1, and 0xE0 | 0xF1 <<
        // 8 gives 0xF1E0.
        QCOMPARE(d.ImageStream[4] | d.ImageStream[5] << 8, 0xF1E0);
        QVERIFY(!d.MessageDock()->isHidden());
        // One line of the panel for each message, in order.
        QCOMPARE(qsizetype(d.Messages().size()), PanelLines(d).size());
    }

    void warningLineIsYellowAndTheCompilationSucceeds() {
        TKsxEditorDialog d;
        TypeText(d, OneWarning);
        d.Action("CompileAction")->trigger();
        const int w = Find(d.Messages(), 200, 299);
        QVERIFY(w >= 0);
        // The closing lines of the panel are messages too, so this passes only while their numbers
        // stay outside 0 to 199.
        QCOMPARE(Find(d.Messages(), 0, 199), -1);
        QVERIFY(PanelLines(d)[w].contains(" : warning 2"));
        QVERIFY(PanelLines(d)[w].startsWith("безымянный("));
        QCOMPARE(LineBackground(d, w), QColor(Qt::yellow));
        QVERIFY(PanelLines(d).contains("1 Warning."));
        QCOMPARE(PanelLines(d).last(), QString("Compiled successful"));
        // The last message is the closing line. It must have no background at all, so the yellow
        // may not spread beyond the warning.
        QVERIFY(!LineBackground(d, int(d.Messages().size()) - 1).isValid());
    }

    void errorLinesAreRedAndTheImageIsEmpty() {
        TKsxEditorDialog d;
        // A good compilation first fills the image. Without it the emptiness checked at the end
        // could be just the state of a new dialog.
        d.Action("CompileAction")->trigger();
        QVERIFY(!d.ImageStream.empty());
        TypeText(d, TwoErrors);
        d.Action("CompileAction")->trigger();
        int red = 0;
        for (std::size_t i = 0; i < d.Messages().size(); ++i) {
            // Only numbers 1 to 99 count as errors here; the summary lines are skipped, since they
            // need not be red.
            if (d.Messages()[i].Number < 1 || d.Messages()[i].Number > 99) continue;
            QCOMPARE(LineBackground(d, int(i)), QColor(Qt::red));
            ++red;
        }
        QCOMPARE(red, 2);
        QVERIFY(PanelLines(d).contains("2 Errors."));
        QCOMPARE(PanelLines(d).last(), QString("Compile error #1"));
        QCOMPARE(d.CompileResult(), 2);
        QVERIFY(d.ImageStream.empty());
    }

    void exitAfterSuccessIsOkAndTheCloseBoxCancel() {
        testsupport::TScriptedPrompt prompt;
        TKsxEditorDialog d;
        // exec() blocks until the dialog closes, so the steps are queued beforehand and run inside
        // its event loop. Queued after exec() they would never run and the test would hang.
        QTimer::singleShot(0, &d, [&] {
            d.Action("CompileAction")->trigger();
            d.Action("FileExitAction")->trigger();
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QVERIFY(prompt.Shown.empty());

        // The same success, left by the close box.
        QTimer::singleShot(0, &d, [&] {
            // Compiling again makes sure that a good image is at hand, so the Rejected result
            // comes from the way of closing and not from a missing image.
            d.Action("CompileAction")->trigger();
            d.close();
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        // Exit without a compilation: nothing to take.
        TKsxEditorDialog fresh;
        QTimer::singleShot(0, &fresh, [&] { fresh.Action("FileExitAction")->trigger(); });
        QCOMPARE(fresh.exec(), int(QDialog::Rejected));
    }

    void exitAfterAnEditKeepsTheLastImageWhenTheUserDeclines() {
        testsupport::TScriptedPrompt prompt;
        TKsxEditorDialog d;
        d.Action("CompileAction")->trigger();
        // This is a copy, to be compared after the dialog has closed.
        const auto image = d.ImageStream;
        QVERIFY(!image.empty());
        d.show();
        d.Editor()->setFocus();
        d.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(d.Editor(), "// more");
        QVERIFY(d.Editor()->document()->isModified());
        // The answers are used in order: No to saving the text, then No to compiling it now. Exit
        // still accepts, with the image made before the edit.
        prompt.Answers = {TPromptAnswer::No, TPromptAnswer::No};
        QTimer::singleShot(0, &d, [&] { d.Action("FileExitAction")->trigger(); });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QCOMPARE(d.ImageStream, image);
        QCOMPARE(prompt.Shown.size(), std::size_t(2));
        QCOMPARE(prompt.Shown[0].second, std::string("Сохранить изменения в файле \"безымянный\"?"));
        QVERIFY(prompt.Shown[1].second.ends_with("Компилировать сейчас?"));

        // Yes to the compile question compiles and keeps the dialog open.
        d.show();
        // The text ends in the comment "// more". The new line takes the "x" out of that comment,
        // so that it breaks the compilation; on the same line it would be ignored.
        QTest::keyClick(d.Editor(), Qt::Key_Return);
        QTest::keyClicks(d.Editor(), "x");
        prompt.Answers = {TPromptAnswer::No, TPromptAnswer::Yes};
        // The dialog is only shown here, not run by exec(), so trigger() returns at once and
        // isVisible() tells whether Exit closed it.
        d.Action("FileExitAction")->trigger();
        QVERIFY(d.isVisible());
        QCOMPARE(PanelLines(d).last(), QString("Compile error #1"));
        // Cancel to the save question keeps it open too.
        prompt.Answers = {TPromptAnswer::Cancel};
        d.Action("FileExitAction")->trigger();
        QVERIFY(d.isVisible());
    }

    void captionMarksTheModifiedText() {
        TKsxEditorDialog d;
        d.show();
        // windowHandle() is null until the native window exists, so the wait must come before its
        // title is read.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QString title = QString::fromStdString(ApplicationTitle());
        QCOMPARE(d.windowHandle()->title(), "безымянный - " + title);
        d.Editor()->setFocus();
        QTest::keyClick(d.Editor(), Qt::Key_A);
        // Qt treats "[*]" in a widget's title as a placeholder for its own modified mark. The
        // title is therefore also read from the native window, where the brackets must arrive
        // literally.
        QCOMPARE(d.Caption(), "безымянный [*] - " + title);
        QTRY_COMPARE(d.windowHandle()->title(), "безымянный [*] - " + title);
        // Undoing the single key brings the document back to its unmodified state, and the mark
        // must go with it.
        QTest::keyClick(d.Editor(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(d.windowHandle()->title(), "безымянный - " + title);
    }

    void savedFileCompilesItselfAndAModifiedOneACopy() {
        testsupport::TempDir dir;
        testsupport::TScriptedPrompt prompt;
        const std::string path = dir.File("prog.p");
        // The include lies beside the source and is named without a folder, so it is found only if
        // the compiler searches the source's own folder.
        KsxPut(dir.File("x.inc"), "#define VALUE 3\n");
        const std::string good = "#include \"x.inc\"\nmain()\n  {\n  return VALUE\n  }\n";
        KsxPut(path, good);
        TKsxEditorDialog d;
        d.OpenFile(path);
        QCOMPARE(d.FileName(), path);
        QCOMPARE(d.RecentFiles().Items().front(), path);
        // The file on disk, not the editor's text, is what an unchanged
        // file compiles.
        KsxPut(path, "main()\n  {\n  return missing_here\n  }\n");
        d.Action("CompileAction")->trigger();
        QCOMPARE(PanelLines(d).last(), QString("Compile error #1"));
        const int e = Find(d.Messages(), 1, 99);
        QVERIFY(e >= 0);
        QCOMPARE(d.Messages()[e].FileName, path);
        // Once edited, the editor's text goes through a copy, which still
        // finds the include beside the source.
        d.Editor()->moveCursor(QTextCursor::End);
        // The editor still holds the good text loaded before the file was overwritten. The added
        // line end changes nothing in the program but marks the document modified, so success
        // proves that the editor's text was compiled.
        d.Editor()->insertPlainText("\n");
        d.Action("CompileAction")->trigger();
        QCOMPARE(PanelLines(d).last(), QString("Compiled successful"));
        // Messages must name the user's file and never the copy. An empty name is allowed for
        // lines that belong to no file.
        for (const auto& m : d.Messages()) QVERIFY(m.FileName.empty() || m.FileName == path);
        QVERIFY(prompt.Shown.empty());
    }

    void fileCommandsAndTheirBoxes() {
        testsupport::TempDir dir;
        testsupport::TScriptedPrompt prompt;
        TKsxEditorDialog d;
        // Open: a file that is not there.
        const std::string missing = dir.File("none.p");
        d.OpenFile(missing);
        QCOMPARE(prompt.Shown.back().second, "Ошибка: файл \"" + missing + "\" не найден.");
        // A folder is no program file either.
        d.OpenFile(dir.Path.string());
        QCOMPARE(prompt.Shown.back().second,
                 "Ошибка: не удалось открыть \"" + dir.Path.string() + "\": это папка, а не файл.");
        QCOMPARE(d.FileName(), std::string("безымянный"));

        // Save of an untitled text asks for a name; the first filter saves
        // in code page 1251.
        const std::string path = dir.File("new.p");
        // Stands in for the file dialog: it fills in the request and returns true, as if the user
        // had confirmed. False means cancelled, which is the reply to any request that is not a
        // save.
        d.AskFileName = [&](TFileRequest& r) {
            if (!r.Save) return false;
            r.FileName = path;
            r.FilterIndex = 1;
            return true;
        };
        TypeText(d, QStringLiteral("// Ж\nmain() { return 0 }\n"));
        d.Action("FileSaveAction")->trigger();
        QCOMPARE(KsxGet(path), std::string("// \xC6\nmain() { return 0 }\n"));
        QCOMPARE(d.FileName(), path);
        QVERIFY(!d.Editor()->document()->isModified());
        QCOMPARE(d.Caption(), "new.p - " + QString::fromStdString(ApplicationTitle()));

        // A character the code page lacks: refused with a message, the file
        // as it was, no backup made.
        TypeText(d, QStringLiteral("// 中\n"));
        // Earlier steps have already left boxes in Shown, so only the difference tells that
        // exactly one more appeared.
        const std::size_t before = prompt.Shown.size();
        d.Action("FileSaveAction")->trigger();
        QCOMPARE(prompt.Shown.size(), before + 1);
        QVERIFY(prompt.Shown.back().second.starts_with("Ошибка сохранения файла \"" + path + "\""));
        QVERIFY(prompt.Shown.back().second.find("中") != std::string::npos);
        QCOMPARE(KsxGet(path), std::string("// \xC6\nmain() { return 0 }\n"));
        // Opening the file is the test for existence here, since KsxGet would return an empty
        // string for a missing backup.
        QVERIFY(!std::ifstream(path + ".bak").good());
        QVERIFY(d.Editor()->document()->isModified());

        // Save As into a folder that does not exist.
        const std::string nowhere = dir.File("no/such/dir/p.p");
        d.AskFileName = [&](TFileRequest& r) {
            r.FileName = nowhere;
            r.FilterIndex = 1;
            return true;
        };
        // The new text fits the code page again, so the missing folder is the only reason left for
        // the save to fail.
        TypeText(d, QStringLiteral("main() { return 1 }\n"));
        QVERIFY(!d.SaveAsQuery());
        QVERIFY(prompt.Shown.back().second.starts_with("Ошибка сохранения файла \"" + nowhere + "\""));
        QCOMPARE(d.FileName(), path);

        // A second save keeps the first file as the backup.
        d.Action("FileSaveAction")->trigger();
        // The failed Save As left the old name in place, so this save goes to path without asking.
        // The backup holds the last text that was really written, not one of the refused ones.
        QCOMPARE(KsxGet(path), std::string("main() { return 1 }\n"));
        QCOMPARE(KsxGet(path + ".bak"), std::string("// \xC6\nmain() { return 0 }\n"));

        // New asks before the edited text goes, then holds the template.
        TypeText(d, QStringLiteral("main() { }\n"));
        prompt.Answers = {TPromptAnswer::No};
        d.Action("FileNewAction")->trigger();
        QCOMPARE(prompt.Shown.back().second, "Сохранить изменения в файле \"" + path + "\"?");
        QCOMPARE(d.Editor()->toPlainText(), QString::fromUtf8(KsxTemplateText));
        QCOMPARE(d.FileName(), std::string("безымянный"));
        // The enabled states are brought up to date by hand before the check. The properties
        // action is off because the new text has no file.
        d.Updater().Update();
        QVERIFY(!d.Action("FilePropertiesAction")->isEnabled());
    }

    void utf8FileStaysUtf8() {
        testsupport::TempDir dir;
        testsupport::TScriptedPrompt prompt;
        const std::string path = dir.File("u.p");
        // The file starts with the UTF-8 byte order mark, and D0 96 is Ж. The mark must not show
        // up in the editor's text but must be back in the saved file.
        KsxPut(path, "\xEF\xBB\xBF// \xD0\x96\nmain() { return 0 }\n");
        TKsxEditorDialog d;
        d.OpenFile(path);
        QCOMPARE(d.Editor()->toPlainText(), QStringLiteral("// Ж\nmain() { return 0 }\n"));
        d.Editor()->moveCursor(QTextCursor::End);
        // This character is refused when saving in code page 1251, so a successful save shows that
        // the encoding of the opened file was kept.
        d.Editor()->insertPlainText(QStringLiteral("// 中\n"));
        QVERIFY(d.FileSave());
        QCOMPARE(KsxGet(path), std::string("\xEF\xBB\xBF// \xD0\x96\nmain() { return 0 }\n// \xE4\xB8\xAD\n"));
        QVERIFY(prompt.Shown.empty());
    }

    void editorColoursTokens() {
        TKsxEditorDialog d;
        // The comment opens on the first line and closes on the second, so the second line is
        // coloured correctly only if the highlighter carries its state from block to block.
        d.Editor()->setPlainText(QStringLiteral("#define A /* x\ny */ 1\nentry Entry\n"));
        const QTextBlock second = d.Editor()->document()->findBlockByNumber(1);
        // A highlighter puts its colours into the block's layout, not into the document's own
        // character formats, so they have to be read here.
        const auto formats = second.layout()->formats();
        QVERIFY(formats.size() >= 2);
        QCOMPARE(formats[0].format.foreground().color(), ColorFromBgr(0x808080));
        QVERIFY(formats[0].format.fontItalic());
        QCOMPARE(formats[1].format.foreground().color(), ColorFromBgr(0x808000));
        const auto third = d.Editor()->document()->findBlockByNumber(2).layout()->formats();
        // Length 5 covers just "entry": the keyword's format must stop before the space and the
        // capitalised word.
        QCOMPARE(third[0].length, 5);
        QCOMPARE(third[0].format.fontWeight(), int(QFont::Bold));
        QCOMPARE(third[0].format.foreground().color(), QColor(0, 0, 0x80));
    }

    void settingsComeBack() {
        {
            // The inner scope destroys the first dialog before the second is built, so the second
            // can only know the hidden dock and the recent file from the settings.
            TKsxEditorDialog d;
            d.MessageDock()->hide();
            testsupport::TempDir dir;
            KsxPut(dir.File("a.p"), "main() { }\n");
            d.OpenFile(dir.File("a.p"));
        }
        TKsxEditorDialog again;
        QVERIFY(again.MessageDock()->isHidden());
        QVERIFY(again.RecentFiles().Items().front().ends_with("/a.p"));
    }

    void screenshot() {
        TKsxEditorDialog d;
        d.resize(760, 540);
        TypeText(d, QStringLiteral("#define LIMIT 0x1F  // верхняя граница\n"
                                   "new text[] = \"уставка\"\n\n"
                                   "@tick()\n  {\n  new unused_value\n  if (text[0] > LIMIT)\n"
                                   "    text[1] = 'a'\n  }\n\n"
                                   "main()\n  {\n  return 0\n  }\n"));
        // The unused local gives the message panel something to show in the picture.
        d.Action("CompileAction")->trigger();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QString out = testsupport::ScreenshotFolder();
        QVERIFY(d.grab().save(out + "/mervane-script-editor.png"));
    }
};

RS_WINDOW_TEST(KsxEditorDialogTest);
#include "KsxEditorDialogTest.moc"
