#include "viewer/Setupdialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/rdt.h"
#include "platform/DateTime.h"
#include "ui/Colorcombo.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "viewer/Formatfields.h"
#include "viewer/core/Dialogchecks.h"
#include "viewer/core/Filetypes.h"
#include "viewer/trend/Trendview.h"

namespace Viewer {

namespace {

QWidget* Page(QTabWidget* pages, const char* caption, int help) {
    auto* page = new QWidget;
    pages->addTab(page, QString::fromUtf8(caption));
    if (help) SetHelpContext(page, help);
    return page;
}

}  // namespace

TSetupDialog::TSetupDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SetupDialog"));
    setWindowTitle(QStringLiteral("Настройки"));
    SetHelpContext(this, 138);
    PageControl1 = new QTabWidget;
    PageControl1->setUsesScrollButtons(false);

    auto* display = new QVBoxLayout(Page(PageControl1, "Параметры &отображения", 158));
    TFormatFields formats = AddFormatFields(display);
    ComboBox2 = formats.Date, Label5 = formats.DateSample, ComboBox3 = formats.Time, Label7 = formats.TimeSample;
    display->addStretch();

    auto* values = new QFormLayout(Page(PageControl1, "Параметры &значений", 159));
    TValueFields texts = AddValueFields(values, 4);
    ComboBox4 = texts[0], ComboBox5 = texts[1], ComboBox6 = texts[2], ComboBox7 = texts[3];

    auto* chart = new QFormLayout(Page(PageControl1, "Параметры отображения графика", 160));
    ColorEdit1 = new TColorCombo;
    ColorEdit2 = new TColorCombo;
    ColorEdit3 = new TColorCombo;
    ColorEdit4 = new TColorCombo;
    for (TColorCombo* edit : {ColorEdit1, ColorEdit2, ColorEdit3, ColorEdit4}) SetDefaultColor(edit, 0);
    ColorEdit4->SetTopEntry(QStringLiteral("нет"), TColorCombo::ColorNone);
    ComboBox1 = new QComboBox;
    for (int w = 1; w <= 5; ++w) ComboBox1->addItem(QString::number(w));
    chart->addRow(QStringLiteral("Цвет фона"), ColorEdit1);
    chart->addRow(QStringLiteral("Цвет пустой области"), ColorEdit2);
    chart->addRow(QStringLiteral("Цвет осей"), ColorEdit3);
    chart->addRow(QStringLiteral("Цвет сетки"), ColorEdit4);
    chart->addRow(QStringLiteral("Толщина линий тренда"), ComboBox1);
    ColorEdit1->setObjectName(QStringLiteral("ColorEdit1"));
    ColorEdit2->setObjectName(QStringLiteral("ColorEdit2"));
    ColorEdit3->setObjectName(QStringLiteral("ColorEdit3"));
    ColorEdit4->setObjectName(QStringLiteral("ColorEdit4"));

    auto* general = new QVBoxLayout(Page(PageControl1, "Общие", 0));
    Button3 = new QPushButton(QStringLiteral("Зарегистрировать типы файлов (.vtq)"));
    // On this system the user's registration needs no administrator: the
    // button carries no shield.
    general->addWidget(Button3, 0, Qt::AlignLeft);
    auto* summer = new QGroupBox(QStringLiteral("Летнее время"));
    auto* summerLayout = new QVBoxLayout(summer);
    CheckBox1 = new QCheckBox(QStringLiteral("Учитывать переход на летнее время"));
    auto* note = new QLabel(QStringLiteral(
        "Переход на летнее время осуществляется в последнее воскресенье марта в 2:00 переводом часовых стрелок "
        "на 1 час вперед, а обратный переход осуществляется в последнее воскресенье октября в 3:00 переводом "
        "стрелок на 1 час назад."));
    note->setWordWrap(true);
    summerLayout->addWidget(CheckBox1);
    summerLayout->addWidget(note);
    general->addWidget(summer);
    general->addStretch();

    auto* buttons = new QDialogButtonBox;
    Button1 = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Button2 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    Button1->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ComboBox2, &QComboBox::editTextChanged, this, &TSetupDialog::ComboBox2Change);
    connect(ComboBox3, &QComboBox::editTextChanged, this, &TSetupDialog::ComboBox3Change);
    connect(Button1, &QPushButton::clicked, this, &TSetupDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(Button3, &QPushButton::clicked, this, &TSetupDialog::Button3Click);
}

void TSetupDialog::showEvent(QShowEvent* event) {
    SetFieldText(ComboBox2, ExportSettings.DateFmt);
    SetFieldText(ComboBox3, ExportSettings.TimeFmt);
    SetFieldText(ComboBox4, ExportSettings.NoDataStr);
    SetFieldText(ComboBox5, ExportSettings.BreakStr);
    SetFieldText(ComboBox6, ExportSettings.Discrete0Str);
    SetFieldText(ComboBox7, ExportSettings.Discrete1Str);
    SampleTime = MbTimeStampFromDateTime(rtl::Now());
    ComboBox2Change();
    ComboBox3Change();
    QDialog::showEvent(event);
}

void TSetupDialog::ComboBox2Change() { ShowSample(Label5, ComboBox2, DefaultDateFormat, SampleTime); }
void TSetupDialog::ComboBox3Change() { ShowSample(Label7, ComboBox3, DefaultTimeFormat, SampleTime); }

void TSetupDialog::Button1Click() {
    if (FieldText(ComboBox2).empty()) SetFieldText(ComboBox2, DefaultDateFormat);
    if (FieldText(ComboBox3).empty()) SetFieldText(ComboBox3, DefaultTimeFormat);
    ExportSettings.DateFmt = FieldText(ComboBox2);
    ExportSettings.TimeFmt = FieldText(ComboBox3);
    ExportSettings.NoDataStr = FieldText(ComboBox4);
    ExportSettings.BreakStr = FieldText(ComboBox5);
    ExportSettings.Discrete0Str = FieldText(ComboBox6);
    ExportSettings.Discrete1Str = FieldText(ComboBox7);
    done(mrOk);
}

void TSetupDialog::SetDefaultColor(TColorCombo* edit, int color) {
    edit->SetTopEntry(QStringLiteral("по умолчанию"), color);
}

void TSetupDialog::Button3Click() {
    std::vector<std::string> failures;
    int code = 0;
    if (RegisterUserFileTypes(QCoreApplication::applicationFilePath().toStdString(), failures, &code)) return;
    MessageBox(this, RegistrationErrorText(code), "", TMsgButtons::Ok, TMsgIcon::Error);
}

bool RunSetupDialog(QWidget* owner, RegArchive::TExportCtx& display, TrendView::TCustomTrendView& chart) {
    TSetupDialog dialog(owner);
    dialog.ExportSettings.Assign(display);
    const TrendView::TTrendColors defaults = chart.DefaultColors();
    const TrendView::TTrendColors& now = chart.Style.Colors;
    const std::pair<TColorCombo*, std::pair<TrendView::TColor, TrendView::TColor>> colours[] = {
        {dialog.ColorEdit1, {now.BackgroundColor, defaults.BackgroundColor}},
        {dialog.ColorEdit2, {now.InactiveAreaColor, 0x00808080}},
        {dialog.ColorEdit3, {now.AxisColor, defaults.AxisColor}},
        {dialog.ColorEdit4, {now.GridColor, 0x00808080}},
    };
    for (const auto& [edit, value] : colours) {
        TSetupDialog::SetDefaultColor(edit, value.second);
        edit->SetSelectedColor(value.first);
    }
    dialog.ComboBox1->setCurrentIndex(std::clamp(chart.Style.TrendLineWidth, 1, 5) - 1);
    dialog.CheckBox1->setChecked(rdt_dst_offset != 0);
    if (dialog.exec() != mrOk) return false;
    display.Assign(dialog.ExportSettings);
    rdt_dst_offset = dialog.CheckBox1->isChecked() ? 1 : 0;
    chart.Style.Colors.BackgroundColor = dialog.ColorEdit1->SelectedColor();
    chart.Style.Colors.InactiveAreaColor = dialog.ColorEdit2->SelectedColor();
    chart.Style.Colors.AxisColor = dialog.ColorEdit3->SelectedColor();
    chart.Style.Colors.GridColor = dialog.ColorEdit4->SelectedColor();
    chart.Style.TrendLineWidth = dialog.ComboBox1->currentIndex() + 1;
    chart.Rebuild();
    return true;
}

}  // namespace Viewer
