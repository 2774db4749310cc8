#pragma once
// Drives the configurator's modal dialogs and boxes from inside their own
// event loops, and builds the stores its tests start from.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "platform/Registry.h"
#include <memory>
#include <vector>

// When a modal dialog of type T opens, Act runs on it; a dialog still open
// afterwards is cancelled, so a failed step cannot hang the test.
template <class T>
void OnNextDialog(std::function<void(T&)> Act, int tries = 400) {
    QTimer::singleShot(5, [Act, tries] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0) OnNextDialog<T>(Act, tries - 1);
            return;
        }
        Act(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}

struct SeenBox {
    bool Shown = false;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the message boxes that open while *armed stays true, the i-th
// with the button of text buttons[i] (or its default); records each.
inline void AnswerBoxes(std::shared_ptr<std::vector<SeenBox>> seen, std::shared_ptr<bool> armed,
                        QStringList buttons, QMessageBox* previous = nullptr, int tries = 400) {
    QTimer::singleShot(2, [=] {
        if (!*armed || seen->size() >= static_cast<std::size_t>(buttons.size())) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == previous || !box->isVisible()) {
            if (tries > 0) AnswerBoxes(seen, armed, buttons, previous, tries - 1);
            return;
        }
        seen->push_back({true, box->text(), box->icon()});
        const QString button = buttons[static_cast<int>(seen->size()) - 1];
        AnswerBoxes(seen, armed, buttons, box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                b->click();
                return;
            }
        box->accept();
    });
}

// Runs the step; the boxes it raises are answered in turn with the buttons.
inline std::vector<SeenBox> WithBoxes(const std::function<void()>& step, const QStringList& buttons) {
    auto seen = std::make_shared<std::vector<SeenBox>>();
    auto armed = std::make_shared<bool>(true);
    AnswerBoxes(seen, armed, buttons);
    step();
    *armed = false;
    return *seen;
}

// The same for one box (Shown false when none opened).
inline SeenBox WithBox(const std::function<void()>& step, const QString& button = {}) {
    std::vector<SeenBox> seen = WithBoxes(step, {button});
    return seen.empty() ? SeenBox{} : seen.front();
}

inline QString ClickForBox(QAbstractButton* button) {
    return WithBox([button] { QTest::mouseClick(button, Qt::LeftButton); }).Text;
}

// Types the text as keys; letters QTest cannot press (Cyrillic) are
// entered as the edit's input.
inline void TypeText(QLineEdit* edit, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80) QTest::keyClick(edit, c.toLatin1());
        else edit->insert(QString(c));
    }
}

inline void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
}

inline void WriteMachineInteger(const std::string& key, const std::string& name, std::int32_t value) {
    rtl::TRegistry reg;
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(key, true)) reg.WriteInteger(name, value);
}

inline std::int32_t ReadMachineInteger(const std::string& key, const std::string& name) {
    rtl::TRegistry reg(rtl::KEY_READ);
    reg.SetRootKey(rtl::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return -1;
    return reg.ReadInteger(name);
}
