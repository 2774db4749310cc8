#include "viewer/Reportdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "report/Reportengine.h"
#include "ui/Filedialog.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "viewer/core/Dialogchecks.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

QSpinBox* Counter(int maximum, int value) {
    auto* box = new QSpinBox;
    box->setRange(0, maximum);
    box->setValue(value);
    return box;
}

bool IsFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

QWidget* TReportDialog::MakePeriodGroup() {
    auto* period = new QGroupBox(QStringLiteral("Период"));
    auto* grid = new QGridLayout(period);
    FRange = AddRangePickers(grid, 0);
    DateTimePicker1 = FRange.StartDate, DateTimePicker2 = FRange.StartTime;
    DateTimePicker3 = FRange.EndDate, DateTimePicker4 = FRange.EndTime;
    CheckBox1 = new QCheckBox(QStringLiteral("Расчет промежуточных &итогов за период:"));
    Edit1 = UpDown1 = Counter(MaxSubtotalHours, 1);
    Edit2 = UpDown2 = Counter(MaxSubtotalMinutes, 0);
    auto* subtotal = new QHBoxLayout;
    subtotal->addWidget(Edit1);
    subtotal->addWidget(new QLabel(QStringLiteral("час")));
    subtotal->addWidget(Edit2);
    subtotal->addWidget(new QLabel(QStringLiteral("минут")));
    subtotal->addStretch();
    grid->addWidget(CheckBox1, 2, 0, 1, 4);
    grid->addLayout(subtotal, 3, 0, 1, 4);
    return period;
}

QWidget* TReportDialog::MakeTemplateGroup() {
    auto* templ = new QGroupBox(QStringLiteral("Шаблон отчета"));
    auto* templLayout = new QGridLayout(templ);
    Edit3 = new QLineEdit;
    auto* fileLabel = new QLabel(QStringLiteral("имя &файла"));
    fileLabel->setBuddy(Edit3);
    Button1 = new QPushButton(QStringLiteral("&Выбор"));
    Button2 = new QPushButton(QStringLiteral("&Создать новый шаблон"));
    Button3 = new QPushButton(QStringLiteral("&Правка существующего шаблона"));
    templLayout->addWidget(fileLabel, 0, 0);
    templLayout->addWidget(Edit3, 0, 1);
    templLayout->addWidget(Button1, 0, 2);
    auto* designButtons = new QHBoxLayout;
    designButtons->addWidget(Button2);
    designButtons->addWidget(Button3);
    designButtons->addStretch();
    templLayout->addLayout(designButtons, 1, 0, 1, 3);
    return templ;
}

void TReportDialog::MakePages() {
    PageControl1 = new QTabWidget;
    auto* channels = new QWidget;
    ListView1 = new TCheckListView({QStringLiteral("Регистратор"), QStringLiteral("Канал"), QStringLiteral("Комментарий")},
                                   QStringLiteral("Отчет"));
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ReportAction = ListView1->ToggleAction;
    (new QVBoxLayout(channels))->addWidget(ListView1);
    PageControl1->addTab(channels, QStringLiteral("&Каналы"));
    auto* totalisers = new QWidget;
    auto* kinds = new QGroupBox(QStringLiteral("В данные по сумматорам включить:"));
    auto* kindsLayout = new QVBoxLayout(kinds);
    cbTTLReportHour = new QCheckBox(QStringLiteral("за час"));
    cbTTLReportDay = new QCheckBox(QStringLiteral("за сутки"));
    cbTTLReportMonth = new QCheckBox(QStringLiteral("за месяц"));
    for (QCheckBox* b : {cbTTLReportHour, cbTTLReportDay, cbTTLReportMonth}) kindsLayout->addWidget(b);
    auto* totalisersLayout = new QVBoxLayout(totalisers);
    totalisersLayout->addWidget(kinds);
    totalisersLayout->addStretch();
    PageControl1->addTab(totalisers, QStringLiteral("С&умматоры"));
}

TReportDialog::TReportDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(QStringLiteral("Отчет"));
    SetHelpContext(this, 115);
    setMinimumSize(396, 420);
    setSizeGripEnabled(true);

    auto* buttons = new QDialogButtonBox;
    Button4 = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Button5 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    Button4->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakePeriodGroup());
    layout->addWidget(MakeTemplateGroup());
    MakePages();
    layout->addWidget(PageControl1, 1);
    layout->addWidget(buttons);

    BrowseTemplate = [this](const QString& folder, const QString& file) {
        TFileDialog dialog(this, QStringLiteral("Шаблон отчета"), folder);
        dialog.setNameFilter(QStringLiteral("Шаблон отчета (*.rrt)"));
        dialog.setDefaultSuffix(QStringLiteral("rrt"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.selectFile(file);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
    connect(Button1, &QPushButton::clicked, this, &TReportDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TReportDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TReportDialog::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TReportDialog::Button4Click);
    connect(Button5, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TReportDialog::showEvent(QShowEvent* event) {
    LoadFormPlacementByNameFromRegistry(this, ViewerKey);
    // A plain OK always means the preview of the template file.
    DesignMode = false;
    NewTemplate = false;
    QDialog::showEvent(event);
}

void TReportDialog::hideEvent(QHideEvent* event) {
    SaveFormPlacementByNameToRegistry(this, ViewerKey);
    QDialog::hideEvent(event);
}

int TReportDialog::SubtotalMinutes() const { return Viewer::SubtotalMinutes({Edit1->value(), Edit2->value()}); }

void TReportDialog::SetSubtotalMinutes(int minutes) {
    const TSubtotalPeriod p = SplitSubtotalMinutes(minutes);
    Edit1->setValue(p.Hours);
    Edit2->setValue(p.Minutes);
}

int TReportDialog::TotaliserKinds() const {
    return ReportKindBits({cbTTLReportHour->isChecked(), cbTTLReportDay->isChecked(), cbTTLReportMonth->isChecked()});
}

void TReportDialog::SetTotaliserKinds(int bits) {
    const auto ticked = ReportKindsOf(bits);
    cbTTLReportHour->setChecked(ticked[0]);
    cbTTLReportDay->setChecked(ticked[1]);
    cbTTLReportMonth->setChecked(ticked[2]);
}

bool TReportDialog::Browse() {
    const QFileInfo current(Edit3->text());
    const QString chosen = BrowseTemplate ? BrowseTemplate(Edit3->text().isEmpty() ? QString() : current.absolutePath(),
                                                           current.fileName())
                                          : QString();
    if (chosen.isEmpty()) return false;
    Edit3->setText(chosen);
    return true;
}

void TReportDialog::Button1Click() { Browse(); }

void TReportDialog::Button2Click() {
    if (Report) Report->Clear();
    DesignMode = true;
    NewTemplate = true;
    Button4Click();
}

void TReportDialog::Button3Click() {
    if (!IsFile(Edit3->text()) && !Browse()) return;
    const std::string file = Edit3->text().toStdString();
    std::string error = TemplateFileRefusal(file);
    if (error.empty() && Report) {
        try {
            Report->LoadFromFile(file);
        } catch (const std::exception& e) {
            error = std::string("Ошибка открытия файла шаблона отчета\n") + e.what();
        }
    }
    if (!error.empty()) {
        Edit3->setFocus();
        MessageBox(this, error, "", TMsgButtons::Ok, TMsgIcon::Error);
        return;
    }
    DesignMode = true;
    NewTemplate = false;
    Button4Click();
}

void TReportDialog::Button4Click() {
    const TReportFault fault = CheckReport(NewTemplate, IsFile(Edit3->text()), RangeStart(), RangeEnd(),
                                           CheckBox1->isChecked(), {Edit1->value(), Edit2->value()});
    std::string message = ReportFaultMessage(fault);
    QWidget* focus = fault == TReportFault::TemplateMissing ? static_cast<QWidget*>(Edit3)
                     : fault == TReportFault::Range         ? static_cast<QWidget*>(DateTimePicker1)
                                                            : CheckBox1;
    // The engine reads its own templates only: say so before the caller
    // fails on the file.
    if (fault == TReportFault::None && !NewTemplate) {
        message = TemplateFileRefusal(Edit3->text().toStdString());
        focus = Edit3;
    }
    if (message.empty()) {
        done(mrOk);
        return;
    }
    if (focus->isEnabled() && focus->isVisible()) focus->setFocus();
    MessageBox(this, message, "", TMsgButtons::Ok, TMsgIcon::Error);
}

}  // namespace Viewer
