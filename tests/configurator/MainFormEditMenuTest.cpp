#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QtTest>

#include "configurator/MainFormFixture.h"
#include "support/WindowTests.h"
#include "ui/Actionupdater.h"

using namespace configuratortest;

namespace {

const char* const EditActionNames[] = {"EditUndoAction",   "EditRedoAction",  "EditCutAction",      "EditCopyAction",
                                       "EditPasteAction",  "EditDeleteAction", "EditSelectAllAction"};

// Which of the menu's commands are enabled now, in menu order.
QString EnabledEditCommands(TMainForm& form) {
    form.Updater().Update();
    QString r;
    for (const char* name : EditActionNames) r += form.Action(name)->isEnabled() ? '1' : '0';
    return r;
}

// As from the opened menu, which brings the enabling up to date first.
void Run(TMainForm& form, const char* name) {
    form.Updater().Update();
    QVERIFY2(form.Action(name)->isEnabled(), name);
    form.Action(name)->trigger();
}

template <class Edit>
Edit* FocusedOnPage(TWindow& w, Edit* edit) {
    w.Form.show();
    QApplication::setActiveWindow(&w.Form);
    edit->setParent(w.Form.Pages()->currentWidget());
    edit->show();
    edit->setFocus();
    return edit;
}

}  // namespace

class MainFormEditMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void MenuStandsBetweenTheRecorderAndHelp() {
        TWindow w;
        QStringList menus;
        for (QAction* a : w.Form.menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, (QStringList{"&Файл", "&Регистратор", "&Правка", "&Справка"}));
        QMenu* edit = w.Form.menuBar()->actions()[2]->menu();
        QStringList items;
        for (QAction* a : edit->actions()) items << a->text() + " " + a->shortcut().toString();
        QCOMPARE(items, (QStringList{"Отмен&ить Ctrl+Z", "Вернут&ь Ctrl+Y", "&Вырезать Ctrl+X", "&Копировать Ctrl+C",
                                     "Вст&авить Ctrl+V", "О&чистить Del", "Выделить в&се Ctrl+A"}));
    }

    void CommandsActOnTheFocusedField() {
        TWindow w;
        QLineEdit* edit = FocusedOnPage(w, new QLineEdit);
        QTRY_VERIFY(edit->hasFocus());
        QApplication::clipboard()->clear();
        QCOMPARE(EnabledEditCommands(w.Form), QString("0000000"));  // empty, nothing to paste

        edit->insert(QStringLiteral("Котел 1"));  // as typed: undoable
        edit->setSelection(0, 5);
        QCOMPARE(EnabledEditCommands(w.Form), QString("1011011"));
        Run(w.Form, "EditCopyAction");
        QCOMPARE(QApplication::clipboard()->text(), QString("Котел"));
        Run(w.Form, "EditCutAction");
        QCOMPARE(edit->text(), QString(" 1"));
        edit->setCursorPosition(2);
        QCOMPARE(EnabledEditCommands(w.Form), QString("1000101"));  // no selection: paste and select all
        Run(w.Form, "EditPasteAction");
        QCOMPARE(edit->text(), QString(" 1Котел"));
        Run(w.Form, "EditUndoAction");
        QCOMPARE(edit->text(), QString(" 1"));
        Run(w.Form, "EditSelectAllAction");
        QCOMPARE(edit->selectedText(), QString(" 1"));
        Run(w.Form, "EditDeleteAction");
        QCOMPARE(edit->text(), QString());
    }

    void ReadOnlyAndPasswordFieldsGiveOnlyWhatTheyMay() {
        TWindow w;
        QLineEdit* edit = FocusedOnPage(w, new QLineEdit("секрет"));
        QTRY_VERIFY(edit->hasFocus());
        QApplication::clipboard()->setText("x");
        edit->selectAll();
        edit->setReadOnly(true);
        QCOMPARE(EnabledEditCommands(w.Form), QString("0001001"));  // copy and select all only
        edit->setReadOnly(false);
        edit->setEchoMode(QLineEdit::Password);
        edit->selectAll();
        QCOMPARE(EnabledEditCommands(w.Form), QString("0000111"));  // nothing leaves a password field
    }

    void SpinBoxesAndTextPanesAreEditTargetsTooAndTheTreeIsNot() {
        TWindow w;
        QSpinBox* spin = FocusedOnPage(w, new QSpinBox);
        QTRY_VERIFY(spin->hasFocus());
        spin->selectAll();
        Run(w.Form, "EditCopyAction");
        QCOMPARE(QApplication::clipboard()->text(), QString("0"));

        QPlainTextEdit* text = FocusedOnPage(w, new QPlainTextEdit("строка"));
        QTRY_VERIFY(text->hasFocus());
        Run(w.Form, "EditSelectAllAction");
        Run(w.Form, "EditCutAction");
        QCOMPARE(text->toPlainText(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QString("строка"));

        w.Form.Tree()->setFocus();
        QTRY_VERIFY(w.Form.Tree()->hasFocus());
        QCOMPARE(EnabledEditCommands(w.Form), QString("0000000"));
    }
};

RS_WINDOW_TEST(MainFormEditMenuTest);
#include "MainFormEditMenuTest.moc"
