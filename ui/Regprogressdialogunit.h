#pragma once
// The modal window in front of a long recorder or archive run: a bar, the
// lines the worker reports and one button, Cancel during the run and OK
// at its end. An abort is confirmed by the user and reported once.

#include <QDialog>
#include <functional>
#include <string>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TProgressDialog(QWidget* Owner = nullptr);

    // Ready for a run, or for the next attempt after a failed one.
    void Reset();
    void AddLine(const std::string& Text);
    // 0 success (the user presses OK), 3 failure kept open (the button
    // closes with Cancel), any other code ends the modal loop with it.
    void Finish(int Code);

    bool Finished() const noexcept { return FFinished; }
    bool AbortRequested() const noexcept { return FAbortRequested; }

    // Called once when the user confirms the abort; the handler decides
    // when the window closes. Without one the window closes with Cancel.
    std::function<void(TProgressDialog* Sender)> OnCancel;

    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    void Button1Click();
    bool ConfirmAbort();
    void WidenFor(const QString& Line);

    bool FFinished = false;
    bool FAbortRequested = false;
    bool FClosingByButton = false;
};
