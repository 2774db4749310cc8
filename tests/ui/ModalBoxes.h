#pragma once
// Answers the next modal message box from inside its own event loop and
// records what it showed.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

struct SeenBox {
    QString Title, Text, Informative;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool TopMost = false;
    bool Shown = false;
    QStringList Buttons;  // sorted
};

// When the box opens, Answer picks the button to press (by its text).
inline void AnswerNextBox(SeenBox& seen, std::function<void(QMessageBox&)> Answer) {
    QTimer::singleShot(0, [&seen, Answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            AnswerNextBox(seen, Answer);  // not open yet
            return;
        }
        seen.Shown = true;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        seen.Informative = box->informativeText();
        seen.Icon = box->icon();
        seen.TopMost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Sorted: the box keeps its buttons in the order of their roles.
        for (QAbstractButton* b : box->buttons()) seen.Buttons << b->text();
        seen.Buttons.sort();
        Answer(*box);
    });
}

// Acts on the next modal form of that class once it is up.
template <class Form>
void WhenShown(std::function<void(Form&)> Act) {
    QTimer::singleShot(0, [Act] {
        if (auto* form = qobject_cast<Form*>(QApplication::activeModalWidget()))
            Act(*form);
        else
            WhenShown<Form>(Act);
    });
}

inline void PressButton(QMessageBox& box, const QString& text) {
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text) {
            b->click();
            return;
        }
    box.reject();
}
