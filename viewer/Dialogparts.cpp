#include "viewer/Dialogparts.h"

#include <QAction>
#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

#include "ui/Utilsunit.h"

namespace Viewer {

namespace {

const QDate DayZero(1899, 12, 30);

}  // namespace

TCheckListView::TCheckListView(const QStringList& headers, const QString& toggleCaption, QWidget* parent)
    : QTreeWidget(parent) {
    SetUpReportList(this, headers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i + 1 < headers.size(); ++i) header()->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    ToggleAction = new QAction(toggleCaption, this);
    ToggleAction->setCheckable(true);
    AllOnAction = new QAction(QStringLiteral("Включить все"), this);
    AllOffAction = new QAction(QStringLiteral("Выключить все"), this);
    AllToggleAction = new QAction(QStringLiteral("Инвертировать выбор"), this);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addActions({ToggleAction, separator, AllOnAction, AllOffAction, AllToggleAction});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ToggleAction, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = currentItem()) SetChecked(indexOfTopLevelItem(item), !IsChecked(indexOfTopLevelItem(item)));
        UpdateActions();
    });
    connect(AllOnAction, &QAction::triggered, this, [this] { SetAll(1); });
    connect(AllOffAction, &QAction::triggered, this, [this] { SetAll(0); });
    connect(AllToggleAction, &QAction::triggered, this, [this] { SetAll(-1); });
    connect(this, &QTreeWidget::currentItemChanged, this, &TCheckListView::UpdateActions);
    connect(this, &QTreeWidget::itemChanged, this, &TCheckListView::UpdateActions);
    UpdateActions();
}

void TCheckListView::AddRow(const QStringList& texts, std::int64_t id, bool checked) {
    auto* item = new QTreeWidgetItem(texts);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(id));
    addTopLevelItem(item);
    UpdateActions();
}

bool TCheckListView::IsChecked(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void TCheckListView::SetChecked(int row, bool on) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

bool TCheckListView::AnyChecked() const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (IsChecked(i)) return true;
    return false;
}

std::vector<std::int64_t> TCheckListView::CheckedIds() const {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (IsChecked(i)) ids.push_back(topLevelItem(i)->data(0, Qt::UserRole).toLongLong());
    return ids;
}

void TCheckListView::UpdateActions() {
    const QTreeWidgetItem* item = currentItem();
    ToggleAction->setEnabled(item != nullptr);
    ToggleAction->setChecked(item && item->checkState(0) == Qt::Checked);
    const bool rows = topLevelItemCount() > 0;
    for (QAction* a : {AllOnAction, AllOffAction, AllToggleAction}) a->setEnabled(rows);
}

void TCheckListView::SetAll(int how) {
    // One update of the list for all rows.
    setUpdatesEnabled(false);
    {
        const QSignalBlocker quiet(this);
        for (int i = 0; i < topLevelItemCount(); ++i) SetChecked(i, how < 0 ? !IsChecked(i) : how == 1);
    }
    setUpdatesEnabled(true);
    viewport()->update();
    UpdateActions();
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), FButtons(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i]);
        FButtons->addButton(b, i);
        layout->addWidget(b);
    }
    SetItemIndex(0);
}

int TRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = FButtons->button(index)) b->setChecked(true);
}

TRangePickers AddRangePickers(QGridLayout* grid, int row) {
    TRangePickers p{new QDateEdit, new QTimeEdit, new QDateEdit, new QTimeEdit};
    const char* captions[] = {"&Начало", "&Конец"};
    QDateEdit* dates[] = {p.StartDate, p.EndDate};
    QTimeEdit* times[] = {p.StartTime, p.EndTime};
    for (int i = 0; i < 2; ++i) {
        dates[i]->setCalendarPopup(true);
        dates[i]->setDate(QDate::currentDate());
        dates[i]->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        dates[i]->setObjectName(QStringLiteral("DateTimePicker%1").arg(2 * i + 1));
        times[i]->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        times[i]->setTime(QTime(0, 0));
        times[i]->setObjectName(QStringLiteral("DateTimePicker%1").arg(2 * i + 2));
        auto* label = new QLabel(QString::fromUtf8(captions[i]));
        label->setBuddy(dates[i]);
        grid->addWidget(label, row + i, 0);
        grid->addWidget(dates[i], row + i, 1);
        grid->addWidget(times[i], row + i, 2);
    }
    grid->setColumnStretch(3, 1);
    return p;
}

rtl::TDateTime DayOf(const QDate& date) { return static_cast<double>(DayZero.daysTo(date)); }
QDate DateOf(rtl::TDateTime day) { return DayZero.addDays(static_cast<qint64>(std::floor(day))); }

namespace {
rtl::TDateTime Join(const QDateEdit* date, const QTimeEdit* time) {
    return DayOf(date->date()) + time->time().msecsSinceStartOfDay() / 86400000.0;
}
}  // namespace

rtl::TDateTime RangeStart(const TRangePickers& p) { return Join(p.StartDate, p.StartTime); }
rtl::TDateTime RangeEnd(const TRangePickers& p) { return Join(p.EndDate, p.EndTime); }

void SetRangeDates(const TRangePickers& p, rtl::TDateTime startDay, rtl::TDateTime endDay) {
    p.StartDate->setDate(DateOf(startDay));
    p.EndDate->setDate(DateOf(endDay));
}

QLineEdit* ReadOnlyBox(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    box->setPalette(p);
    return box;
}

QHBoxLayout* OkCancelRow(QPushButton* ok, QPushButton* cancel) {
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace Viewer
