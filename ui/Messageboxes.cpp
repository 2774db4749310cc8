/*
 * Shows modal Qt message boxes and turns the button pressed into a result number. MessageBox and
 * TaskDialog both take button and result pairs from ButtonsOf, let SetUp put the buttons on the
 * box and record their numbers in a map, run the box, and have Outcome look the clicked button up.
 * The map is keyed by pointers to buttons the box owns, so it is of use only while the box lives.
 * The title that stands in for an empty caption is one string shared by the whole process.
 */
#include "ui/Messageboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <map>

#include "ui/Qtext.h"

namespace {

QMessageBox::Icon ToIcon(TMsgIcon icon) {
    switch (icon) {
        case TMsgIcon::Information: return QMessageBox::Information;
        case TMsgIcon::Warning: return QMessageBox::Warning;
        case TMsgIcon::Error: return QMessageBox::Critical;
        case TMsgIcon::Question: return QMessageBox::Question;
        case TMsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonRole {
    QMessageBox::StandardButton Button;
    TMsgResult Result;
};

// The order counts: SetUp takes the first pair as the default when the caller names none, so
// RetryCancel falls to Retry. The return after the switch gives a value outside the enumeration a
// plain OK.
std::vector<ButtonRole> ButtonsOf(TMsgButtons buttons) {
    switch (buttons) {
        case TMsgButtons::Ok: return {{QMessageBox::Ok, mrOk}};
        case TMsgButtons::OkCancel: return {{QMessageBox::Ok, mrOk}, {QMessageBox::Cancel, mrCancel}};
        case TMsgButtons::YesNo: return {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}};
        case TMsgButtons::YesNoCancel:
            return {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}, {QMessageBox::Cancel, mrCancel}};
        case TMsgButtons::RetryCancel:
            return {{QMessageBox::Retry, mrRetry}, {QMessageBox::Cancel, mrCancel}};
        case TMsgButtons::YesCancel: return {{QMessageBox::Yes, mrYes}, {QMessageBox::Cancel, mrCancel}};
        case TMsgButtons::AbortRetryIgnore:
            return {{QMessageBox::Abort, mrAbort}, {QMessageBox::Retry, mrRetry}, {QMessageBox::Ignore, mrIgnore}};
    }
    return {{QMessageBox::Ok, mrOk}};
}

// Russian captions for the standard buttons, whatever translations are
// loaded.
QString ButtonText(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return QStringLiteral("OK");
        case QMessageBox::Cancel: return QStringLiteral("Отмена");
        case QMessageBox::Yes: return QStringLiteral("Да");
        case QMessageBox::No: return QStringLiteral("Нет");
        case QMessageBox::Retry: return QStringLiteral("Повтор");
        case QMessageBox::Abort: return QStringLiteral("Прервать");
        case QMessageBox::Ignore: return QStringLiteral("Пропустить");
        default: return {};
    }
}

// With no active window either this is null, and the box opens without a parent.
QWidget* OwnerOr(QWidget* owner) { return owner ? owner : QApplication::activeWindow(); }

// Escape and the close box give Cancel when there is such a button, else
// the only button's result.
TMsgResult EscapeResult(const std::vector<ButtonRole>& roles) {
    // OkCancel gives 2 and Ok alone gives 1, while YesNo has neither a Cancel nor a single button
    // and gives 0.
    for (const ButtonRole& s : roles)
        if (s.Result == mrCancel) return mrCancel;
    return roles.size() == 1 ? roles.front().Result : mrNone;
}

void SetUp(QMessageBox& box, const std::vector<ButtonRole>& roles, TMsgResult defaultButton,
           std::map<QAbstractButton*, int>& results) {
    // Without a named default the box's own holds: its first button.
    if (defaultButton == mrNone && !roles.empty()) defaultButton = roles.front().Result;
    for (const ButtonRole& s : roles) {
        QPushButton* b = box.addButton(s.Button);
        b->setText(ButtonText(s.Button));
        results[b] = s.Result;
        if (s.Result == defaultButton) box.setDefaultButton(b);
        // For YesNo the result is mrNone, which matches no button, so none is named here and Qt's
        // own choice of escape button applies.
        if (s.Result == EscapeResult(roles)) box.setEscapeButton(b);
    }
}

int Outcome(QMessageBox& box, const std::map<QAbstractButton*, int>& results,
            const std::vector<ButtonRole>& roles) {
    // When no button was clicked the pointer is null, which the map does not hold, and the escape
    // result stands in.
    auto it = results.find(box.clickedButton());
    return it != results.end() ? it->second : EscapeResult(roles);
}

// Set by the window program once, before its windows.
std::string& StoredTitle() {
    // Handing out a reference lets the getter and the setter work on the same string.
    static std::string title;
    return title;
}

}  // namespace

std::string ApplicationTitle() {
    if (!StoredTitle().empty()) return StoredTitle();
    return QGuiApplication::applicationDisplayName().toStdString();
}

void SetApplicationTitle(const std::string& Title) { StoredTitle() = Title; }

TMsgResult MessageBox(QWidget* Owner, const std::string& Text, const std::string& Caption,
                      TMsgButtons Buttons, TMsgIcon Icon, TMsgResult DefaultButton, bool TopMost) {
    QMessageBox box(OwnerOr(Owner));
    box.setWindowTitle(Q(Caption.empty() ? ApplicationTitle() : Caption));
    box.setText(Q(Text));
    box.setIcon(ToIcon(Icon));
    // Set before exec, since changing the flags of a window already shown hides it.
    if (TopMost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    std::map<QAbstractButton*, int> results;
    auto roles = ButtonsOf(Buttons);
    SetUp(box, roles, DefaultButton, results);
    box.exec();
    return static_cast<TMsgResult>(Outcome(box, results, roles));
}

void ShowErrorBox(QWidget* Owner, const std::string& Text, bool TopMost) {
    MessageBox(Owner, Text, ApplicationTitle(), TMsgButtons::Ok, TMsgIcon::Error, mrOk, TopMost);
}

TMsgResult AskRetryCancel(QWidget* Owner, const std::string& ErrorText) {
    return MessageBox(Owner, ErrorText, ApplicationTitle(), TMsgButtons::RetryCancel,
                      TMsgIcon::Error, mrRetry);
}

int TaskDialog(QWidget* Owner, TTaskDialogParams& Params) {
    QMessageBox box(OwnerOr(Owner));
    box.setWindowTitle(Q(Params.Caption.empty() ? ApplicationTitle() : Params.Caption));
    // Shows the title literally; by default Qt guesses the format and may read tags in it as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setText(Q(Params.Title));
    box.setInformativeText(Q(Params.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setIcon(ToIcon(Params.Icon));
    std::map<QAbstractButton*, int> results;
    for (const TTaskCommandLink& link : Params.CommandLinks) {
        auto* b = new QCommandLinkButton(Q(link.Caption), Q(link.Note));
        box.addButton(b, QMessageBox::ActionRole);
        // Link Ids share the returned int with the modal results, so they must differ from the
        // numbers of the buttons shown: an Id of 6 could not be told from Yes.
        results[b] = link.Id;
    }
    auto roles = ButtonsOf(Params.Buttons);
    SetUp(box, roles, Params.DefaultButton, results);
    QCheckBox* check = nullptr;
    if (!Params.VerificationText.empty()) {
        check = new QCheckBox(Q(Params.VerificationText));
        check->setChecked(Params.VerificationChecked);
        box.setCheckBox(check);
    }
    box.exec();
    // Read while the box, which owns the check box, still lives, and written back whichever button
    // closed it.
    if (check) Params.VerificationChecked = check->isChecked();
    return Outcome(box, results, roles);
}

bool OpenMailLink(const std::string& Link) { return QDesktopServices::openUrl(QUrl(Q(Link))); }
