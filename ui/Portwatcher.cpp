/*
 * Polls the serial ports on a timer and emits PortsChanged when the list differs from the last one
 * taken. ShowPortChoice fills a combo box with such a list at first and FollowPortList after a
 * change, both through SetPortItems.
 */
#include "ui/Portwatcher.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <utility>

#include "base/Enumports.h"
#include "platform/StringList.h"

TPortWatcher::TPortWatcher(QObject* Parent, int IntervalMs) : QObject(Parent), FTimer(new QTimer(this)) {
    FTimer->setInterval(IntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { Check(); });
}

QStringList TPortWatcher::CurrentPorts() {
    rtl::TStringList ports;
    EnumComPorts(&ports);
    QStringList out;
    out.reserve(ports.Count());
    for (int i = 0; i < ports.Count(); ++i) out << QString::fromStdString(ports.Strings(i));
    return out;
}

void TPortWatcher::Start() {
    // Taken before the timer starts, so the first tick compares with the present ports.
    FPorts = CurrentPorts();
    FTimer->start();
}

void TPortWatcher::Stop() { FTimer->stop(); }

bool TPortWatcher::IsWatching() const { return FTimer->isActive(); }

void TPortWatcher::Check() {
    QStringList ports = CurrentPorts();
    if (ports == FPorts) return;
    // FPorts is replaced before the signal, so a slot calling Ports() sees the new list.
    const QStringList previous = std::exchange(FPorts, std::move(ports));
    Q_EMIT PortsChanged(FPorts, previous);
}

void ShowPortChoice(QComboBox* Combo, const QStringList& Ports, const QString& Preferred) {
    SetPortItems(Combo, Ports);
    const QString port = Preferred.isEmpty() && !Ports.isEmpty() ? Ports.front() : Preferred;
    const int index = Combo->findText(port);
    Combo->setCurrentIndex(index);
    // Index -1 has just emptied the field, so an unlisted name is written afterwards.
    if (index < 0) Combo->setEditText(port);
}

void FollowPortList(QComboBox* Combo, const QStringList& Ports, const QStringList& Previous) {
    const QString text = Combo->currentText();
    SetPortItems(Combo, Ports);
    // If ttyUSB0 was listed and is gone, that text is cleared; a half-typed ttyUS was never listed
    // and stays.
    if (Previous.contains(text) && !Ports.contains(text)) Combo->setEditText(QString());
}

void SetPortItems(QComboBox* Combo, const QStringList& Ports) {
    QLineEdit* edit = Combo->lineEdit();
    const QString text = Combo->currentText();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectedText().size() : 0;
    {
        // Keeps the combo box from signalling the refill as if the user had chosen.
        const QSignalBlocker blocker(Combo);
        Combo->clear();
        Combo->addItems(Ports);
        const int index = Combo->findText(text);
        Combo->setCurrentIndex(index);
        // Setting the index rewrites the field, so the text goes back in after it; this moves the
        // cursor, hence the restoring below.
        if (edit) edit->setText(text);
    }
    if (!edit) return;
    if (selectionStart >= 0)
        edit->setSelection(selectionStart, selectionLength);
    else
        edit->setCursorPosition(cursor);
}
