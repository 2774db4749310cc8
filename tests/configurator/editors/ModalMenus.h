#pragma once
// Answers the next popup menu from inside its own event loop and records
// where it opened and what it offered.

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <functional>

struct SeenMenu {
    bool Shown = false;
    QRect Geometry;
    QStringList Captions;  // top level; separators as "-"
    QImage Picture;
};

inline void AnswerNextMenu(SeenMenu& seen, std::function<void(QMenu&)> Answer) {
    QTimer::singleShot(0, [&seen, Answer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            AnswerNextMenu(seen, Answer);  // not open yet
            return;
        }
        seen.Shown = true;
        seen.Geometry = menu->geometry();
        for (QAction* a : menu->actions()) seen.Captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        seen.Picture = menu->grab().toImage();
        Answer(*menu);
    });
}

// Clicks the top-level entry with that text, or closes the menu.
inline void ClickMenuEntry(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
            return;
        }
    menu.close();
}
