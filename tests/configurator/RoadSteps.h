#pragma once
// A user's steps on the configurator's own windows: clicks at the places of
// the controls, keys and typed text, menu entries chosen as a user does.

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QtTest>

#include <QFileDialog>

#include <memory>

#include "configurator/Mainform.h"
#include "configurator/core/Mainformstartup.h"
#include "ui/Mainthread.h"
#include "ui/Messageboxprompt.h"

namespace configuratortest {

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The application as the program's main sets it up: its name, the main
// thread's dispatch and the real message boxes. Keep the result for the run.
inline std::unique_ptr<TQtMainThread> StartAsTheProgram() {
    QApplication::setApplicationName(QString::fromUtf8(Configurator::ConfiguratorTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(Configurator::ConfiguratorTitle));
    auto main = std::make_unique<TQtMainThread>();
    InstallMessageBoxPrompt();
    return main;
}

// The window a user answers next: the active modal one, or a file dialog,
// which may run before it counts as the active modal window.
inline QWidget* FrontWindow() {
    QWidget* w = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(top) && top->isVisible()) w = top;
    return w;
}

// Types the text into the field as a user does: what is there selected
// first. Key clicks carry Latin letters only: other text comes as an input
// method hands it over.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    bool latin = true;
    for (QChar c : text) latin = latin && c.unicode() < 128;
    if (latin)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// Chooses the entry of the menu bar's menu, through a submenu when a
// third caption is given; the entry's command runs before this returns.
inline bool ChooseFromMenu(QMainWindow& window, const QString& menuCaption, const QString& entry,
                    const QString& subEntry = {}) {
    QMenuBar* bar = window.menuBar();
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == menuCaption) top = a;
    if (!top || !top->menu()) return false;
    const auto find = [](QMenu* menu, const QString& caption) -> QAction* {
        for (QAction* a : menu->actions())
            if (QString(a->text()).remove('&') == QString(caption).remove('&')) return a;
        return nullptr;
    };
    QMenu* menu = top->menu();
    QAction* item = find(menu, entry);
    if (!item || !QTest::qWaitFor([item] { return item->isEnabled(); }, 5000)) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return false;
    if (!subEntry.isEmpty()) {
        QMenu* sub = item->menu();
        if (!sub) return false;
        // The submenu opens under the pointer resting on its entry; the
        // pointer comes from its edge, as it may rest on the centre from the
        // last choice, where it would not count as moved.
        QTest::mouseMove(menu, menu->actionGeometry(item).topLeft() + QPoint(2, 2));
        QTest::mouseMove(menu, menu->actionGeometry(item).center());
        if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 5000)) return false;
        menu = sub;
        item = find(sub, subEntry);
        if (!item) return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

// A key of the main window, as pressed with the window in front: it goes
// to the window's field that has the focus.
inline bool PressKey(QMainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &window ? focus : &window, key, modifiers);
    return true;
}

// Brings the tree's node of that caption up by a click on it.
inline bool ClickNode(Configurator::TMainForm& form, const QString& caption) {
    QTreeWidget* tree = form.Tree();
    const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return false;
    tree->scrollToItem(found.front());
    const QRect r = tree->visualItemRect(found.front());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    return tree->currentItem() == found.front();
}

}  // namespace configuratortest
