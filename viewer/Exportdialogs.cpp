#include "viewer/Exportdialogs.h"

#include <algorithm>
#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "platform/DateTime.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Utilsunit.h"
#include "viewer/Formatfields.h"
#include "viewer/Rangecalendar.h"
#include "viewer/core/Viewerstartup.h"

namespace Viewer {

namespace {

QStringList ChannelHeaders() {
    return {QStringLiteral("Регистратор"), QStringLiteral("Канал"), QStringLiteral("Комментарий")};
}

QComboBox* OneItemList(const char* item) {
    auto* box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItem(QString::fromUtf8(item));
    return box;
}

QPlainTextEdit* HelpText(const char* text) {
    auto* help = new QPlainTextEdit(QString::fromUtf8(text));
    help->setReadOnly(true);
    help->setFocusPolicy(Qt::NoFocus);
    return help;
}

TRadioGroup* FileChoice() {
    return new TRadioGroup(QStringLiteral("Данные"),
                           {QStringLiteral("Все каналы в &один файл"), QStringLiteral("Каждый канал в о&тдельный файл")});
}

constexpr const char* ChannelFields =
    "%c - название канала\n%e - описание канала\n%t - комментарий канала\n"
    "%h - нижнее отображаемое значение канала\n%l - верхнее отображаемое значение канала\n"
    "%u - единицы измерения канала\n%% - символ %";

}  // namespace

TExportDialogBase::TExportDialogBase(QWidget* owner, const TShape& shape) : QDialog(owner), FKind(shape.Kind) {
    setObjectName(QString::fromUtf8(shape.Name));
    setWindowTitle(QString::fromUtf8(shape.Caption));
    SetHelpContext(this, shape.Help);
    setMinimumSize(shape.MinWidth, shape.MinHeight);
    setSizeGripEnabled(true);

    auto* top = FTop = new QHBoxLayout;
    FSide = new QVBoxLayout;
    auto* grid = new QGridLayout;
    FRange = AddRangePickers(grid, 0);
    DateTimePicker1 = FRange.StartDate, DateTimePicker2 = FRange.StartTime;
    DateTimePicker3 = FRange.EndDate, DateTimePicker4 = FRange.EndTime;
    FSide->addLayout(grid);
    top->addLayout(FSide, 1);
    if (shape.Calendar) {
        MonthCalendar1 = new TRangeCalendar;
        MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
        top->addWidget(MonthCalendar1);
        connect(MonthCalendar1, &TRangeCalendar::SelectionClicked, this, &TExportDialogBase::MonthCalendar1Click);
        connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TExportDialogBase::DateTimePicker1Change);
        connect(DateTimePicker3, &QDateEdit::dateChanged, this, &TExportDialogBase::DateTimePicker3Change);
    }

    PageControl1 = new QTabWidget;
    auto* formats = new QVBoxLayout(FFormatPage = new QWidget);
    PageControl1->addTab(FFormatPage, QStringLiteral("Параметры &даты"));
    TFormatFields f = AddFormatFields(formats);
    formats->addStretch();
    ComboBox2 = f.Date, Label5 = f.DateSample, ComboBox3 = f.Time, Label7 = f.TimeSample;
    connect(ComboBox2, &QComboBox::editTextChanged, this, &TExportDialogBase::ComboBox2Change);
    connect(ComboBox3, &QComboBox::editTextChanged, this, &TExportDialogBase::ComboBox3Change);
    auto* buttons = new QDialogButtonBox;
    Button1 = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Button2 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    Button1->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(buttons);

    connect(Button1, &QPushButton::clicked, this, &TExportDialogBase::Button1Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

QWidget* TExportDialogBase::AddPage(const char* caption) {
    auto* page = new QWidget;
    PageControl1->insertTab(PageControl1->indexOf(FFormatPage), page, QString::fromUtf8(caption));
    PageControl1->setCurrentIndex(0);
    return page;
}

void TExportDialogBase::AddListPage(const char* caption, const QStringList& headers) {
    FListPage = AddPage(caption);
    ListView1 = new TCheckListView(headers, QStringLiteral("Экспорт"));
    ListView1->setObjectName(QStringLiteral("ListView1"));
    (new QVBoxLayout(FListPage))->addWidget(ListView1);
}

void TExportDialogBase::showEvent(QShowEvent* event) {
    if (!FSized) {
        // Wide enough at first for every page's tab; below that they scroll.
        FSized = true;
        resize(std::max(width(), PageControl1->tabBar()->sizeHint().width() + 40), height());
    }
    if (FKind == TExportKind::Values) LoadFormPlacementByNameFromRegistry(this, ViewerKey);
    SampleTime = MbTimeStampFromDateTime(rtl::Now());
    ComboBox2Change();
    ComboBox3Change();
    if (MonthCalendar1) {
        // A range the calendar cannot show leaves it as it was.
        MonthCalendar1->SetMultiSelect(false);
        MonthCalendar1->SetDate(DateTimePicker1->date());
        MonthCalendar1->SetMultiSelect(true);
        MonthCalendar1->SetSelection(DateTimePicker1->date(), DateTimePicker3->date());
    }
    QDialog::showEvent(event);
}

void TExportDialogBase::hideEvent(QHideEvent* event) {
    if (FKind == TExportKind::Values) SaveFormPlacementByNameToRegistry(this, ViewerKey);
    QDialog::hideEvent(event);
}

void TExportDialogBase::ComboBox2Change() { ShowSample(Label5, ComboBox2, DefaultDateFormat, SampleTime); }
void TExportDialogBase::ComboBox3Change() { ShowSample(Label7, ComboBox3, DefaultTimeFormat, SampleTime); }

void TExportDialogBase::Button1Click() {
    const TExportFault fault =
        CheckExport(FKind, RangeStart(), RangeEnd(), KindTicked(), ListView1 && ListView1->AnyChecked());
    switch (fault) {
        case TExportFault::None: done(mrOk); return;
        case TExportFault::Range: DateTimePicker1->setFocus(); break;
        case TExportFault::ReportKind: FocusKinds(); break;
        case TExportFault::Selection:
            PageControl1->setCurrentWidget(FListPage);
            ListView1->setFocus();
            break;
    }
    MessageBox(this, ExportFaultMessage(FKind, fault), "", TMsgButtons::Ok, TMsgIcon::Information);
}

void TExportDialogBase::MonthCalendar1Click() {
    const TDayRange r =
        CalendarDayRange(DayOf(MonthCalendar1->SelectionStart()), DayOf(MonthCalendar1->SelectionEnd()));
    const QSignalBlocker start(DateTimePicker1), end(DateTimePicker3);
    SetRangeDates(r.Start, r.End);
}

void TExportDialogBase::DateTimePicker1Change() {
    MonthCalendar1->SetSelection(DateTimePicker1->date(), DateTimePicker1->date());
}

void TExportDialogBase::DateTimePicker3Change() { MonthCalendar1->SetSelectionEnd(DateTimePicker1->date()); }

// --- measured values --------------------------------------------------------------

TExportDialog::TExportDialog(QWidget* owner)
    : TExportDialogBase(owner, {TExportKind::Values, "ExportDialog", "Экспорт данных архива измерений", 130, 377, 451,
                                false}) {
    auto* step = new QFormLayout;
    step->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    ComboBox1 = new QComboBox;
    for (const TPeriodStep& s : ExportPeriodSteps) ComboBox1->addItem(QString::fromUtf8(s.Caption));
    auto* stepLabel = new QLabel(QStringLiteral("&Период"));
    stepLabel->setBuddy(ComboBox1);
    step->addRow(stepLabel, ComboBox1);
    FSide->addLayout(step);
    FSide->addStretch();
    RadioGroup1 = FileChoice();
    FTop->addWidget(RadioGroup1, 0, Qt::AlignTop);

    AddListPage("Выбор к&аналов", ChannelHeaders());

    auto* header = new QVBoxLayout(AddPage("Параметры &заголовка"));
    CheckBox1 = new QCheckBox(QStringLiteral("&Выводить заголовок"));
    CheckBox1->setChecked(true);
    ComboBox8 = OneItemList("%d,%c,%e,%u");
    auto* headerLabel = new QLabel(QStringLiteral("&Формат заголовка"));
    headerLabel->setBuddy(ComboBox8);
    header->addWidget(CheckBox1);
    header->addWidget(headerLabel);
    header->addWidget(ComboBox8);
    header->addWidget(HelpText((std::string("Подстановочные символы:\n%d - имя регистратора\n"
                                            "%v - название вида отображения\n") + ChannelFields)
                                   .c_str()));

    auto* values = new QFormLayout(AddPage("Параметры &значений"));
    TValueFields v = AddValueFields(values, 4);
    ComboBox4 = v[0], ComboBox5 = v[1], ComboBox6 = v[2], ComboBox7 = v[3];

    auto* general = new QVBoxLayout(AddPage("Общие параметры"));
    CheckBox2 = new QCheckBox(QStringLiteral("Выводить порядковый номер значения"));
    general->addWidget(CheckBox2);
    general->addStretch();

    auto* names = new QVBoxLayout(AddPage("Имя файла"));
    ComboBox9 = OneItemList("%f_%c");
    auto* nameLabel = new QLabel(QStringLiteral("&Формат имени файла"));
    nameLabel->setBuddy(ComboBox9);
    auto* note = new QLabel(
        QStringLiteral("Выберите формат имени файла (только для экспорта каналов в отдельные файлы)"));
    note->setWordWrap(true);
    names->addWidget(nameLabel);
    names->addWidget(ComboBox9);
    names->addWidget(note);
    names->addWidget(HelpText((std::string("Подстановочные символы:\n%f - введенное пользователем имя файла\n"
                                           "%v - название вида отображения\n%d - имя регистратора\n") +
                               ChannelFields)
                                  .c_str()));
}

int TExportDialog::PeriodTenths() const { return PeriodStepTenths(ComboBox1->currentIndex()); }
void TExportDialog::SetPeriodTenths(int tenths) { ComboBox1->setCurrentIndex(PeriodStepIndex(tenths)); }

// --- event log --------------------------------------------------------------------

TExportEventLogDialog::TExportEventLogDialog(QWidget* owner)
    : TExportDialogBase(owner,
                        {TExportKind::EventLog, "ExportEventLogDialog", "Экспорт журнала событий", 131, 377, 475, true}) {
    AddListPage("Выбор &регистраторов", {QStringLiteral("Регистратор")});
    FSide->addStretch();
}

// --- totalisers -------------------------------------------------------------------

TExportReportDialog::TExportReportDialog(QWidget* owner)
    : TExportDialogBase(owner,
                        {TExportKind::Report, "ExportReportDialog", "Экспорт данных сумматоров", 132, 377, 451, true}) {
    RadioGroup1 = FileChoice();
    FSide->addWidget(RadioGroup1);
    auto* kindsLabel = new QLabel(QStringLiteral("отчет &за:"));
    CheckListBox1 = new QListWidget;
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    for (const char* kind : {"час", "сутки", "месяц"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(kind), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    CheckListBox1->setMaximumHeight(CheckListBox1->sizeHintForRow(0) * 3 + 2 * CheckListBox1->frameWidth() + 4);
    kindsLabel->setBuddy(CheckListBox1);
    FSide->addWidget(kindsLabel);
    FSide->addWidget(CheckListBox1);
    FSide->addStretch();

    AddListPage("Выбор к&аналов", ChannelHeaders());
    auto* values = new QFormLayout(AddPage("Параметры &значений"));
    TValueFields v = AddValueFields(values, 2);
    ComboBox4 = v[0], ComboBox5 = v[1];
}

int TExportReportDialog::ReportKinds() const {
    std::array<bool, 3> ticked{};
    for (int i = 0; i < 3; ++i) ticked[static_cast<std::size_t>(i)] = CheckListBox1->item(i)->checkState() == Qt::Checked;
    return ReportKindBits(ticked);
}

void TExportReportDialog::SetReportKinds(int bits) {
    const auto ticked = ReportKindsOf(bits);
    for (int i = 0; i < 3; ++i)
        CheckListBox1->item(i)->setCheckState(ticked[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void TExportReportDialog::FocusKinds() { CheckListBox1->setFocus(); }

// --- tags -------------------------------------------------------------------------

TExportTagsDialog::TExportTagsDialog(QWidget* owner)
    : TExportDialogBase(owner, {TExportKind::Tags, "ExportTagsDialog", "Экспорт меток из архива", 133, 377, 482, true}) {
    FSide->addStretch();
}

}  // namespace Viewer
