#pragma once
// The one dialog of a class that several editors share: made on first use
// and kept for the whole run; it goes before the application does.

#include <QCoreApplication>

template <class Dialog>
Dialog& KeptDialog() {
    static Dialog* dialog = nullptr;
    if (!dialog) {
        dialog = new Dialog;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            delete dialog;
            dialog = nullptr;
        });
    }
    return *dialog;
}
