#pragma once
// The file dialog every window program opens.

#include <QFileDialog>

// Qt's own dialog (the name checks and the tests need its widgets) that
// names and draws files by their names alone. The default icon provider
// reads the start of every listed file of an unknown type, and the read of
// a file such as /proc/kmsg never returns.
class TFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TFileDialog(QWidget* Owner = nullptr, const QString& Caption = QString(),
                         const QString& Folder = QString(), const QString& Filter = QString());

    // QFileDialog::getOpenFileName and getSaveFileName through this dialog:
    // an empty text when cancelled; SelectedFilter, when given, chooses the
    // first filter shown and receives the one chosen.
    static QString GetOpenFileName(QWidget* Owner, const QString& Caption, const QString& Folder,
                                   const QString& Filter, QString* SelectedFilter = nullptr);
    static QString GetSaveFileName(QWidget* Owner, const QString& Caption, const QString& Name,
                                   const QString& Filter, QString* SelectedFilter = nullptr);
};
