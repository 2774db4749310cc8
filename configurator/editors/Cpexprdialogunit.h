#pragma once
// "Параметры отображения": one screen text of a remote text panel, with
// the value fields of the device's channels and the panel's escapes to
// insert at the caret, and a help page. The program keeps one instance.

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TRegConfig;

class TCPExprDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCPExprDialog(QWidget* Owner = nullptr);

    // Set before every showing; not owned.
    const TRegConfig* Config = nullptr;
    // The text as the user edits it (UTF-8): set before showing, read
    // after OK, when it has passed the panel's check.
    std::string Text;

    QLineEdit* Edit1;
    QTabWidget* PageControl1;
    // The four channel lists, then the escapes.
    std::array<QTreeWidget*, 5> ListViews{};
    QPlainTextEdit* HelpText;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // cancel
    QMenu* PopupMenu1;

    // Inserts the focused entry of the active page at the caret; nothing on
    // the help page or without a focused entry.
    void InsertFromActivePage();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void InsertFrom(int page);
    void Button1Click();

    // The edit drops its selection when a list takes the focus; an
    // insertion still replaces what was selected.
    int FKeptStart = -1;
    int FKeptLength = 0;
};

// The program's one picker, made with the start-up forms and kept to the
// end of the run.
TCPExprDialog& SharedCPExprDialog();
