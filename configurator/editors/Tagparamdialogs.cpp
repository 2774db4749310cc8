#include "configurator/editors/Tagparamdialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

QHBoxLayout* OKCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName("CancelButton");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void SetupParamDialog(QDialog* dialog, const char* name, int help) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(QStringLiteral("Параметры"));
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    SetHelpContext(dialog, help);
}

}  // namespace

TTagListParamDialog::TTagListParamDialog(QWidget* owner) : QDialog(owner) {
    SetupParamDialog(this, "TagListParamDialog", 189);
    auto* label = new QLabel(QStringLiteral("Список значений (по одному на строку).\nПервое значение - по умолчанию"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    label->setBuddy(Memo1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Memo1);
    layout->addLayout(OKCancelRow(this, OKButton, CancelButton));
    connect(OKButton, &QPushButton::clicked, this, &TTagListParamDialog::OKClick);
    resize(320, 280);
}

void TTagListParamDialog::SetLines(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << Q(line);
    Memo1->setPlainText(text.join('\n'));
}

std::vector<std::string> TTagListParamDialog::Lines() const {
    std::vector<std::string> lines;
    QString text = Memo1->toPlainText();
    if (text.isEmpty()) return lines;
    if (text.endsWith('\n')) text.chop(1);
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

void TTagListParamDialog::OKClick() {
    if (const auto refusal = Configurator::CheckTagListLines(Lines())) {
        Memo1->setFocus();
        ShowErrorBox(this, refusal->Message);
        return;
    }
    accept();
}

TTagIntParamDialog::TTagIntParamDialog(QWidget* owner) : QDialog(owner) {
    SetupParamDialog(this, "TagIntParamDialog", 190);
    auto* form = new QFormLayout;
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
    const char* const captions[] = {"Значение по умолчанию", "Минимум", "Максимум"};
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        form->addRow(QString::fromUtf8(captions[i]), edit);
        *edits[i] = edit;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OKCancelRow(this, OKButton, CancelButton));
    connect(OKButton, &QPushButton::clicked, this, &TTagIntParamDialog::OKClick);
}

void TTagIntParamDialog::SetNumbers(const Configurator::TTagNumbers& numbers) {
    Edit1->setText(QString::number(numbers[0]));
    Edit2->setText(QString::number(numbers[1]));
    Edit3->setText(QString::number(numbers[2]));
}

void TTagIntParamDialog::OKClick() {
    const std::array<std::string, 3> texts{Edit1->text().toStdString(), Edit2->text().toStdString(),
                                           Edit3->text().toStdString()};
    Configurator::TTagNumbers numbers{};
    if (const auto refusal = Configurator::CheckTagNumberTexts(texts, numbers)) {
        QLineEdit* edits[] = {Edit1, Edit2, Edit3};
        edits[refusal->Field]->setFocus();
        edits[refusal->Field]->selectAll();
        ShowErrorBox(this, refusal->Message);
        return;
    }
    FNumbers = numbers;
    accept();
}
