/*
 * Shows the progress of a long run and turns the user's wish to stop into a single abort request.
 * The run's side calls Reset, then AddLine, then Finish. Two flags, FFinished and FAbortRequested,
 * decide what the button, Escape and the window's close box do at a given moment and which result
 * the modal loop returns.
 */
#include "ui/Regprogressdialogunit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "ui/Messageboxes.h"

TProgressDialog::TProgressDialog(QWidget* Owner) : QDialog(Owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    setMinimumSize(295, 160);
    resize(420, 240);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setObjectName("Button1");
    // Keeps Enter from pressing Cancel during a run.
    Button1->setAutoDefault(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // Lines stay whole, which is what WidenFor measures for.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ProgressBar1, 0, 0);
    grid->addWidget(Button1, 0, 1);
    grid->addWidget(Memo1, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Clearing both flags makes the button ask for an abort again; without it, the next attempt would
// start as finished or already cancelled.
void TProgressDialog::Reset() {
    Button1->setText(QStringLiteral("Отмена"));
    FAbortRequested = false;
    FFinished = false;
    ProgressBar1->setValue(ProgressBar1->minimum());
    ProgressBar1->reset();
    Memo1->clear();
}

void TProgressDialog::AddLine(const std::string& Text) {
    const QString line = QString::fromStdString(Text);
    Memo1->appendPlainText(line);
    WidenFor(line);
}

// A line the user must read is not cut: the window grows to the widest
// line as far as its screen allows, and only past that does the list
// scroll sideways. Measured from the controls' sizes rather than their
// geometry, which a window not yet shown has not laid out.
void TProgressDialog::WidenFor(const QString& Line) {
    int text = 0;
    // A text may hold several lines, and the widest of them counts.
    for (const QString& part : Line.split(u'\n')) text = std::max(text, Memo1->fontMetrics().horizontalAdvance(part));
    text += Memo1->fontMetrics().averageCharWidth();  // not against the edge
    const QMargins margins = layout()->contentsMargins();
    const int wanted = text + 2 * static_cast<int>(std::ceil(Memo1->document()->documentMargin())) +
                       Memo1->cursorWidth() + 2 * Memo1->frameWidth() + Memo1->verticalScrollBar()->sizeHint().width() +
                       margins.left() + margins.right();
    // The window only ever widens, so a short line never undoes the room made for a long one.
    if (wanted <= width()) return;
    const QRect screen = this->screen()->availableGeometry();
    // The frame's width is known only once the window is shown; until then it counts as 0. On a
    // 1920 wide screen with a 16 wide frame, a wanted 2500 becomes 1904.
    const int frame = isVisible() ? frameGeometry().width() - width() : 0;
    const int w = std::min(wanted, screen.width() - frame);
    if (w <= width()) return;
    resize(w, height());
    if (!isVisible()) return;
    // The largest left position that keeps the right edge on screen: a 1000 wide window on a 1920
    // screen starting at 0 gives 920, so one at 1200 moves to 920. The max below keeps the clamp's
    // bounds in order if the window is wider than the screen.
    const int right = screen.x() + screen.width() - frameGeometry().width();
    move(std::clamp(pos().x(), screen.x(), std::max(screen.x(), right)), pos().y());
}

// Success clears an abort that came too late to stop the run, so the button returns mrOk. Code 3
// sets the abort flag instead, which makes the button close with mrCancel and without a question.
void TProgressDialog::Finish(int Code) {
    FFinished = true;
    if (Code == 0) {
        FAbortRequested = false;
        Button1->setText(QStringLiteral("OK"));
    } else if (Code == 3) {
        FAbortRequested = true;
    } else {
        done(Code);
    }
}

// Only Yes aborts; No and Cancel both let the run go on.
bool TProgressDialog::ConfirmAbort() {
    return MessageBox(this, "Прервать процесс?", ApplicationTitle(), TMsgButtons::YesNoCancel,
                      TMsgIcon::Question, mrNo) == mrYes;
}

void TProgressDialog::Button1Click() {
    if (FFinished) {
        done(FAbortRequested ? mrCancel : mrOk);
        return;
    }
    if (FAbortRequested) return;
    if (!ConfirmAbort()) return;
    // Set before the handler runs, so it already sees AbortRequested() as true and further presses
    // are ignored.
    FAbortRequested = true;
    if (OnCancel)
        OnCancel(this);
    else
        done(mrCancel);
}

// Escape presses the button rather than closing the window.
void TProgressDialog::reject() { Button1Click(); }

// Ignoring the event leaves closing to done(). Once an abort is requested, the close box ends the
// dialog without asking again, whereas the button does nothing then. After a fresh confirmation
// the window closes at once, even with a handler set.
void TProgressDialog::closeEvent(QCloseEvent* Event) {
    // done() hides the window and ends the modal loop with the result.
    Event->ignore();
    if (FFinished || FAbortRequested) {
        done(FFinished && !FAbortRequested ? mrOk : mrCancel);
        return;
    }
    if (!ConfirmAbort()) return;
    FAbortRequested = true;
    if (OnCancel) OnCancel(this);
    done(mrCancel);
}
