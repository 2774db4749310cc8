#pragma once
// The one expression editor of the configurator: a line for the text, its
// check, and the help page of the language, whose links insert variable
// names and function templates at the caret. The caller's text changes
// only on OK, and only to an expression that compiles.

#include <QDialog>
#include <QTextBrowser>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class TRegConfig;

// The help page, a small page with the program's pictures: its links go to
// the dialog, which hands what is not its own back to FollowLink; serves
// the pictures for "res:" sources.
class TExprHelpPane : public QTextBrowser {
    Q_OBJECT
public:
    explicit TExprHelpPane(QWidget* Parent = nullptr);
    QVariant loadResource(int Type, const QUrl& Name) override;

    // Shows the page; DocumentSource keeps the text as given.
    void SetDocumentSource(std::string html);
    const std::string& DocumentSource() const noexcept { return FSource; }
    // An anchor of the page or a web link, as the HTML pane follows them.
    bool FollowLink(const QString& link);
    // Where web links go; the desktop's browser by default.
    std::function<void(const QUrl&)> OpenExternal;

private:
    std::string FSource;
};

// What a click on the page's link does to an expression edit beside it: true
// when the link was the page's own, whether or not it changed anything.
bool ApplyExprHelpLink(QLineEdit& edit, TExprHelpPane& pane, const QString& link);
// Links of the pane act on edit, which outlives the pane; others are followed.
void LinkExprHelpPane(TExprHelpPane& pane, QLineEdit& edit);

class TExprDialog : public QDialog {
    Q_OBJECT
public:
    explicit TExprDialog(QWidget* Owner = nullptr);

    // Kind: 0 analog input, 1 analog output, 2 discrete input, 3 discrete
    // output, 4 totaliser, 5 regulator. Text is in code page 1251. Returns
    // the modal result (QDialog::Accepted on OK).
    int Execute(const TRegConfig* Config, int Kind, const std::string& Text, int Mode,
                const std::string& ChannelName);
    // Stores what Execute runs on; the next show builds the page from it.
    void Prepare(const TRegConfig* Config, int Kind, const std::string& Text, int Mode,
                 const std::string& ChannelName);
    // True when the text (code page 1251) compiles; otherwise the error is
    // shown and the caret put at it.
    bool CheckExpression(const std::string& Text);
    // A click on a link of the help page.
    void HelpLinkClicked(const QString& Link);

    // The accepted text, code page 1251.
    const std::string& Expression() const noexcept { return FExpression; }

    QLineEdit* Edit1;
    TExprHelpPane* HtmlViewer1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* CheckButton;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void OKExecute();
    void CheckExecute();
    std::string EditText() const;

    const TRegConfig* FConfig = nullptr;
    int FMode = 0;
    std::string FExpression;
    int FKind = 0;
    std::string FChannelName;
    // The edit drops its selection when a click on the page takes the
    // focus; a link still replaces what was selected.
    int FKeptStart = -1;
    int FKeptLength = 0;
};

// The shared dialog, created on first use; Text is replaced on OK.
int ExecuteExprDialog(const TRegConfig* Config, int Kind, const std::string& ChannelName, std::string& Text,
                      int Mode);
// The same for an edit's text; true when the user confirmed, the edit then
// holding the new text.
bool ExecuteExprDialogForControl(const TRegConfig* Config, int Kind, const std::string& ChannelName,
                                 QLineEdit* Edit, int Mode);
// The shared instance, created on first use and kept to the end of the run.
TExprDialog& SharedExprDialog();
