/*
 * Lets the user set the period and look of a trend print, then previews or prints it.
 * RunTrendPrint drives the whole: it loads the settings into the previewer, runs the dialog and
 * saves them again. FromPreviewer copies the settings into the widgets, and ApplySettings checks
 * the period and copies the widgets back before a preview or a print. The calendar works with an
 * inclusive last day, whereas the end date field is exclusive, so code that crosses between them
 * adds or takes away one day. Preview and direct printing share one TPrintPreviewDialog and so one
 * printer.
 */
#include "viewer/trend/Printsettingsdialog.h"

#include "report/widgets/Printtarget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>
#include "ui/Messageboxes.h"
#include "viewer/trend/Printpreviewdialog.h"
#include "viewer/trend/Trendprintqt.h"

namespace TrendView {

namespace {

// Days since 30 December 1899, the zero of the TDateTime scale; 1 January 2000 gives 36526. The
// time of day is added as a fraction.
double FromQDate(QDate d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(d)); }
// Noon is 43200000 of 86400000 ms, hence 0.5.
double FromQTime(QTime t) { return t.msecsSinceStartOfDay() / 86400000.0; }

void ShowError(QWidget* parent, const QString& text) { ShowErrorBox(parent, text.toStdString()); }

}  // namespace

TRangeCalendar::TRangeCalendar(QWidget* parent) : QCalendarWidget(parent) {
    setGridVisible(true);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(this, &QCalendarWidget::clicked, this, &TRangeCalendar::Clicked);
}

// Sets the range from code. An invalid date leaves that end as it was, and an end before the start
// is moved up to the start. RangeClicked is not emitted, so a caller that reacts to that signal
// cannot be called back from here.
void TRangeCalendar::SetSelection(QDate start, QDate end) {
    if (start.isValid()) FStart = start;
    if (end.isValid()) FEnd = end < FStart ? FStart : end;
    setSelectedDate(FStart);
    Paint();
}

// A plain click starts a new one-day range. With Shift, a day before the start moves the start and
// any other day becomes the end: from 10 to 15, Shift on 12 gives 10 to 12, and on 8 gives 8 to
// 15.
void TRangeCalendar::Clicked(QDate day) {
    if ((QApplication::keyboardModifiers() & Qt::ShiftModifier) && FStart.isValid()) {
        if (day < FStart) FStart = day;
        else FEnd = day;
    } else {
        FStart = FEnd = day;
    }
    Paint();
    Q_EMIT RangeClicked();
}

void TRangeCalendar::Paint() {
    // A null date clears the formats of all days, so the previous range loses its marks first.
    setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat marked;
    marked.setBackground(palette().highlight().color().lighter(160));
    // Marks at most 400 days to bound the work on a long range; FEnd itself is not shortened. An
    // invalid start marks nothing.
    for (QDate d = FStart; d.isValid() && d <= FEnd && FStart.daysTo(d) < 400; d = d.addDays(1)) setDateTextFormat(d, marked);
}

TPrintSettingsDialog::TPrintSettingsDialog(TTrendPreviewer& previewer, rtl::TCustomIniFile& settings, QWidget* parent)
    : QDialog(parent), P(previewer) {
    setWindowTitle(QStringLiteral("Параметры печати"));
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Gets the same settings store and lives as long as this dialog, so its printer keeps the
    // user's choices between a preview and a print.
    PreviewDialog = new TPrintPreviewDialog(settings, this);
    auto* tabs = new QTabWidget(this);

    // Общие параметры
    auto* general = new QWidget;
    auto* gl = new QGridLayout(general);
    auto* range = new QGroupBox(QStringLiteral("Промежуток времени"));
    auto* rl = new QGridLayout(range);
    Calendar = new TRangeCalendar;
    Calendar->setLocale(locale());
    StartDate = new QDateEdit;
    EndDate = new QDateEdit;
    StartTime = new QTimeEdit(QTime(0, 0));
    EndTime = new QTimeEdit(QTime(0, 0));
    for (QDateEdit* e : {StartDate, EndDate}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    for (QTimeEdit* e : {StartTime, EndTime}) e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    rl->addWidget(Calendar, 0, 0, 1, 3);
    auto* startLabel = new QLabel(QStringLiteral("&Начало"));
    auto* endLabel = new QLabel(QStringLiteral("&Конец"));
    startLabel->setBuddy(StartDate);
    endLabel->setBuddy(EndDate);
    rl->addWidget(startLabel, 1, 0);
    rl->addWidget(StartDate, 1, 1);
    rl->addWidget(StartTime, 1, 2);
    rl->addWidget(endLabel, 2, 0);
    rl->addWidget(EndDate, 2, 1);
    rl->addWidget(EndTime, 2, 2);
    gl->addWidget(range, 0, 0, 4, 1);

    auto* scale = new QGroupBox(QStringLiteral("Масштаб по оси времени"));
    auto* sl = new QGridLayout(scale);
    ScaleAuto = new QRadioButton(QStringLiteral("авто (весь промежуток на один лист)"));
    ScaleManual = new QRadioButton(QStringLiteral("вручную, 1 см ="));
    ScaleValue = new QSpinBox;
    ScaleValue->setRange(1, 999999);
    ScaleUnits = new QComboBox;
    // The index is what gets stored in ScaleUnits: 0 seconds, 1 minutes, 2 hours. Reordering the
    // items would change the meaning of saved settings.
    ScaleUnits->addItems({QStringLiteral("сек"), QStringLiteral("мин"), QStringLiteral("час")});
    sl->addWidget(ScaleAuto, 0, 0, 1, 3);
    sl->addWidget(ScaleManual, 1, 0);
    sl->addWidget(ScaleValue, 1, 1);
    sl->addWidget(ScaleUnits, 1, 2);
    gl->addWidget(scale, 0, 1);

    // Builds a box of exclusive radio buttons whose ids are the item positions. Those ids go to
    // and from the settings, so the order of the captions matters: for the legend, 0 is every
    // page, 1 the first page and 2 none.
    auto makeGroup = [](const QString& title, const QStringList& items, QButtonGroup*& group) {
        auto* box = new QGroupBox(title);
        auto* l = new QVBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < items.size(); ++i) {
            auto* b = new QRadioButton(items[i]);
            group->addButton(b, i);
            l->addWidget(b);
        }
        return box;
    };
    gl->addWidget(makeGroup(QStringLiteral("Легенда"),
                            {QStringLiteral("на всех страницах"), QStringLiteral("только на первой странице"),
                             QStringLiteral("не выводить")},
                            Legend),
                  1, 1);
    auto* width = new QGroupBox(QStringLiteral("Толщина линий тренда"));
    auto* wl = new QHBoxLayout(width);
    TrendWidth = new QSlider(Qt::Horizontal);
    TrendWidth->setRange(1, 100);
    wl->addWidget(new QLabel(QStringLiteral("Меньше")));
    wl->addWidget(TrendWidth);
    wl->addWidget(new QLabel(QStringLiteral("Больше")));
    gl->addWidget(width, 2, 1);
    gl->addWidget(makeGroup(QStringLiteral("Режим отображения трендов"),
                            {QStringLiteral("Цветной"), QStringLiteral("Черно-белый")}, DisplayMode),
                  3, 1);
    tabs->addTab(general, QStringLiteral("Общие параметры"));

    // Заголовок
    auto* title = new QWidget;
    auto* tl = new QVBoxLayout(title);
    tl->addWidget(new QLabel(QStringLiteral("Заголовок диаграммы")));
    TitleFormat = new QPlainTextEdit;
    tl->addWidget(TitleFormat, 1);
    tl->addWidget(new QLabel(QStringLiteral("Управляющие символы:")));
    auto* legend = new QPlainTextEdit(QStringLiteral(
        "%v - название вида\n%t - время начала периода\n%d - дата начала периода\n%T - время конца периода\n"
        "%D - дата конца периода\n%s - текущее время\n%S - текущая дата\n%p - номер страницы\n%% - символ %"));
    legend->setReadOnly(true);
    tl->addWidget(legend, 1);
    tabs->addTab(title, QStringLiteral("Заголовок"));

    // Параметры отображения
    auto* look = new QWidget;
    auto* fl = new QGridLayout(look);
    // Must stay in the order of the array in FontAt, because row i edits font i.
    const QString fontCaptions[] = {QStringLiteral("Шрифт заголовка"),     QStringLiteral("Шрифт названия канала"),
                                    QStringLiteral("Шрифт меток сигнала"), QStringLiteral("Шрифт меток времени"),
                                    QStringLiteral("Шрифт легенды"),       QStringLiteral("Шрифт меток")};
    for (int i = 0; i < 6; ++i) {
        FontEdits[i] = new QLineEdit;
        FontEdits[i]->setReadOnly(true);
        auto* choose = new QPushButton(QStringLiteral("Выбор"));
        // i is captured by value; each button keeps the number of its own row.
        connect(choose, &QPushButton::clicked, this, [this, i] { ChooseFont(i); });
        fl->addWidget(new QLabel(fontCaptions[i]), i, 0);
        fl->addWidget(FontEdits[i], i, 1);
        fl->addWidget(choose, i, 2);
    }
    TagsArea = new QSpinBox;
    TagsArea->setRange(0, 255);
    TagsArea->setSuffix(QStringLiteral(" мм"));
    fl->addWidget(new QLabel(QStringLiteral("Ширина зоны меток")), 6, 0);
    fl->addWidget(TagsArea, 6, 1);
    fl->setRowStretch(7, 1);
    tabs->addTab(look, QStringLiteral("Параметры отображения"));

    PreviewButton = new QPushButton(QStringLiteral("Предварительный просмотр"));
    PrintButton = new QPushButton(QStringLiteral("Печать"));
    CancelButton = new QPushButton(QStringLiteral("Отмена"));
    PreviewButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {PreviewButton, PrintButton, CancelButton}) buttons->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(tabs, 1);
    main->addLayout(buttons);

    connect(ScaleAuto, &QRadioButton::toggled, this, &TPrintSettingsDialog::ScaleModeChanged);
    connect(ScaleManual, &QRadioButton::toggled, this, &TPrintSettingsDialog::ScaleModeChanged);
    connect(Calendar, &TRangeCalendar::RangeClicked, this, [this] {
        StartDate->setDate(Calendar->SelectionStart());
        // The field holds the day after the last selected one: with the 12th selected last it gets
        // the 13th, so at 00:00 the whole of the 12th is inside the period.
        EndDate->setDate(Calendar->SelectionEnd().addDays(1));
    });
    connect(StartDate, &QDateEdit::dateChanged, this, [this](QDate d) {
        // A day outside the calendar's range leaves its marks alone. The end date field has no
        // such link to the calendar.
        if (d >= Calendar->minimumDate() && d <= Calendar->maximumDate()) Calendar->SetSelection(d, d);
    });
    connect(PreviewButton, &QPushButton::clicked, this, &TPrintSettingsDialog::PreviewClicked);
    connect(PrintButton, &QPushButton::clicked, this, &TPrintSettingsDialog::PrintClicked);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, since it writes to widgets from every tab.
    FromPreviewer();
}

// Limits the calendar to the given days. Call it before SetDays, whose change of the start date is
// checked against these limits.
void TPrintSettingsDialog::SetPeriod(QDate first, QDate last) {
    FPeriodFirst = first;
    FPeriodLast = last;
    Calendar->setDateRange(first, last);
}

// endExclusive is the day after the last one to print.
void TPrintSettingsDialog::SetDays(QDate start, QDate endExclusive) {
    StartDate->setDate(start);
    EndDate->setDate(endExclusive);
}

void TPrintSettingsDialog::showEvent(QShowEvent* e) {
    // Turns the exclusive end back into the last day for the calendar: the 13th becomes the 12th.
    Calendar->SetSelection(StartDate->date(), EndDate->date().addDays(-1));
    // Reloads the widgets at each show, so they start from what the previewer holds at that
    // moment.
    FromPreviewer();
    QDialog::showEvent(e);
}

// Copies the settings into the widgets; the period is not among them and comes through SetDays.
void TPrintSettingsDialog::FromPreviewer() {
    const auto& s = P.Settings;
    (s.ScaleMode == 0 ? ScaleAuto : ScaleManual)->setChecked(true);
    ScaleValue->setValue(s.ScaleValue);
    // A stored index outside the three units is pulled to the nearest one.
    ScaleUnits->setCurrentIndex(std::clamp(s.ScaleUnits, 0, 2));
    // Called directly because toggled stays silent when the radio button was already in the wanted
    // state.
    ScaleModeChanged();
    // The detail has no widget; it is kept here and handed back unchanged by ApplySettings.
    FDetail = s.PreviewDetail;
    TrendWidth->setValue(s.PreviewTrendWidth);
    // An unknown stored position has no button, and the check then leaves the group's selection as
    // it is.
    if (auto* b = Legend->button(s.LegendPosition)) b->setChecked(true);
    DisplayMode->button(s.PreviewGrayScale ? 1 : 0)->setChecked(true);
    for (int i = 0; i < 6; ++i) RefreshFont(i);
    TagsArea->setValue(s.TagsAreaSize);
    TitleFormat->setPlainText(QString::fromStdString(s.TitleFmt));
}

void TPrintSettingsDialog::ScaleModeChanged() {
    const bool manual = ScaleManual->isChecked();
    ScaleValue->setEnabled(manual);
    ScaleUnits->setEnabled(manual);
}

// Maps a row of the font tab, 0 to 5, to its font. The reference points into P.Settings, so
// writing through it changes the settings at once, ahead of ApplySettings. The index is not
// checked.
TPrintFont& TPrintSettingsDialog::FontAt(int i) {
    auto& s = P.Settings;
    TPrintFont* fonts[] = {&s.TitleFont, &s.ChannelNameFont, &s.SignalAxisLabelFont, &s.TimeAxisLabelFont,
                           &s.LegendFont, &s.TagsFont};
    return *fonts[i];
}

void TPrintSettingsDialog::RefreshFont(int i) {
    const TPrintFont& f = FontAt(i);
    // The size can be stored with a minus sign; its magnitude is shown, so -12 reads as 12.
    FontEdits[i]->setText(QStringLiteral("%1, %2").arg(QString::fromStdString(f.Name)).arg(std::abs(f.Size)));
}

// Opens the font dialog with the present font selected. A cancel leaves the font untouched.
void TPrintSettingsDialog::ChooseFont(int i) {
    TPrintFont& f = FontAt(i);
    QFont start(QString::fromStdString(f.Name), std::abs(f.Size));
    start.setBold(f.Style & fsBold);
    start.setItalic(f.Style & fsItalic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, this);
    if (!ok) return;
    FromQFont(chosen, f);
    RefreshFont(i);
}

// Copies the widgets into the previewer. The period is checked before the first write, so on false
// the previewer is unchanged and the caller must neither preview nor print.
bool TPrintSettingsDialog::ApplySettings() {
    const double start = FromQDate(StartDate->date()) + FromQTime(StartTime->time());
    const double end = FromQDate(EndDate->date()) + FromQTime(EndTime->time());
    // The period must last at least one second; an end before the start gives a negative number
    // and fails too. Rounding to whole milliseconds matters because day fractions are inexact: a
    // difference of one second may come out just under 1000.
    if (std::llround((end - start) * 86400000.0) < 1000) {
        StartDate->setFocus();
        ShowError(this, QStringLiteral("Границы промежутка времени указаны неверно"));
        return false;
    }
    P.Source.RangeStart = start;
    P.Source.RangeEnd = end;
    auto& s = P.Settings;
    s.ScaleMode = ScaleAuto->isChecked() ? 0 : 1;
    s.ScaleValue = ScaleValue->value();
    s.ScaleUnits = ScaleUnits->currentIndex();
    s.PreviewDetail = FDetail;
    s.PreviewTrendWidth = TrendWidth->value();
    // checkedId is -1 when no button is checked, which is stored as 0, the legend on every page.
    s.LegendPosition = std::max(0, Legend->checkedId());
    s.PreviewGrayScale = DisplayMode->checkedId() == 1;
    s.TagsAreaSize = TagsArea->value();
    s.TitleFmt = TitleFormat->toPlainText().toStdString();
    return true;
}

void TPrintSettingsDialog::PreviewClicked() {
    if (!ApplySettings()) return;
    // Must be set before exec, as showing the preview builds its pages at once. This dialog stays
    // open behind it, so settings can be changed and previewed again.
    PreviewDialog->Previewer = &P;
    PreviewDialog->exec();
}

void TPrintSettingsDialog::PrintClicked() {
    if (!ApplySettings()) return;
    PreviewDialog->Previewer = &P;
    try {
        // Uses the preview dialog's printer without showing the dialog. This window closes only
        // after a print; a cancel or an error keeps it open with the user's entries.
        if (PreviewDialog->Print()) accept();
    } catch (const std::exception& e) {
        ShowError(this, QString::fromUtf8(e.what()));
    }
}

// Runs one complete print session. first and last are the days offered at the start, last
// included; periodFirst and periodLast limit the calendar.
void RunTrendPrint(QWidget* parent, TTrendPreviewer& previewer, rtl::TCustomIniFile& store,
                   const std::function<void(TTrendPreviewer&)>& feed, QDate first, QDate last, QDate periodFirst,
                   QDate periodLast) {
    // Checked first, so that without a printer neither the settings nor the data are loaded.
    if (!Report::PrintTargetAvailable()) {
        ShowError(parent, QStringLiteral("В системе не установлен принтер. Печать невозможна"));
        return;
    }
    // Must come before the dialog, whose constructor copies these settings into its widgets. feed
    // follows the load, so what it sets is not overwritten by stored values.
    previewer.LoadSettings(store, "PrintPreview");
    if (feed) feed(previewer);
    {
        TPrintSettingsDialog dialog(previewer, store, parent);
        dialog.SetPeriod(periodFirst, periodLast);
        // SetDays takes an exclusive end, hence the extra day.
        dialog.SetDays(first, last.addDays(1));
        dialog.exec();
    }
    // Saves however the dialog was closed. Widget edits are included only if a preview or print
    // applied them, whereas chosen fonts are already in the settings.
    previewer.SaveSettings(store, "PrintPreview");
}

}  // namespace TrendView
