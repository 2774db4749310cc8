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

// Answers the next message box with the button of that text (or its
// default) while *armed stays true; records what it showed.
inline void AnswerBox(std::shared_ptr<SeenBox> seen, std::shared_ptr<bool> armed, QString button = {},
                      int tries = 400) {
    QTimer::singleShot(2, [=] {
        if (!*armed) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (tries > 0) AnswerBox(seen, armed, button, tries - 1);
            return;
        }
        *armed = false;
        seen->Shown = true;
        seen->Text = box->text();
        seen->Icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                b->click();
                return;
            }
        box->accept();
    });
}

// Runs the step; the message box it raises is answered with the button.
// Returns what the box showed (Shown false when none did).
inline SeenBox WithBox(const std::function<void()>& step, const QString& button = {}) {
    auto seen = std::make_shared<SeenBox>();
    auto armed = std::make_shared<bool>(true);
    AnswerBox(seen, armed, button);
    step();
    *armed = false;
    return *seen;
}

inline QString ClickForBox(QAbstractButton* button) {
    return WithBox([button] { QTest::mouseClick(button, Qt::LeftButton); }).Text;
}

inline void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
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
