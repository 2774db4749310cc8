/*
 * Shows one label row and writes changes straight into the pending row of FLabels as the user
 * makes them. On show, FormShow fills the widgets from that row, or from the set's current record
 * when nothing is being edited. Type, user and text are written by widget signals, while recorder
 * and channel go through Assign and Clear after a picker or a reset. The two ids are kept
 * consistent: changing or clearing the recorder drops the channel, and choosing a channel also
 * sets its recorder. OK and Cancel merely close the dialog with a result.
 */
#include "viewer/Labeldialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>

#include "ui/Messageboxes.h"
#include "ui/Qtext.h"
#include "viewer/Channelselectdialog.h"
#include "viewer/Deviceselectdialog.h"
#include "viewer/Dialogparts.h"
#include "viewer/core/Pickerlogic.h"
#include "viewer/core/Rowsetedit.h"

namespace Viewer {

TLabelDialog::TLabelDialog(TRowSetEditor& labels, TDeviceSelectDialog& deviceSelect,
                           TChannelSelectDialog& channelSelect, QWidget* owner)
    : QDialog(owner), FLabels(labels), FDeviceSelect(deviceSelect), FChannelSelect(channelSelect) {
    setObjectName("LabelDialog");
    setWindowTitle(QStringLiteral("Параметры метки"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    DeviceEdit = ReadOnlyBox(this);
    ChannelEdit = ReadOnlyBox(this);
    AssignDeviceAction = new QAction(QStringLiteral("Назначить &регистратор"), this);
    ClearDeviceAction = new QAction(QStringLiteral("Сбросить"), this);
    AssignChannelAction = new QAction(QStringLiteral("Назначить &канал"), this);
    ClearChannelAction = new QAction(QStringLiteral("Сбросить"), this);
    connect(AssignDeviceAction, &QAction::triggered, this, [this] { AssignDeviceActionExecute(); });
    connect(ClearDeviceAction, &QAction::triggered, this, [this] { ClearDeviceActionExecute(); });
    connect(AssignChannelAction, &QAction::triggered, this, [this] { AssignChannelActionExecute(); });
    connect(ClearChannelAction, &QAction::triggered, this, [this] { ClearChannelActionExecute(); });

    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Button7 = new QPushButton(QStringLiteral("&Сейчас"), this);
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });

    TypeBox = new QComboBox(this);
    for (const char* t : {"<нет>", "Инфо", "Предупреждение", "Ошибка"}) TypeBox->addItem(QString::fromUtf8(t));
    // The activated signal comes from user choices and not from setCurrentIndex, so filling the
    // box in FormShow writes nothing back. The list index is itself the stored value: choosing
    // "Предупреждение" stores 2, and "<нет>" stores 0 rather than null.
    connect(TypeBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (FLabels.State() == TEditState::Browse) return;
        if (i < 0)
            FLabels.FieldByName("type").SetNullValue();
        else
            FLabels.FieldByName("type").SetIntValue(i);
    });
    UserBox = new QComboBox(this);
    UserBox->setEditable(true);
    TextEdit = new QLineEdit(this);
    // Shared by the user and text boxes. In browse state there is no pending row to take the text,
    // so the change is dropped.
    const auto bindText = [this](const char* field, const QString& text) {
        if (FLabels.State() == TEditState::Browse) return;
        FLabels.FieldByName(field).SetTextValue(text.toStdString());
    };
    // This signal covers both typing and picking from the list, but it also fires when code sets
    // the text, which is why FormShow blocks it.
    connect(UserBox, &QComboBox::editTextChanged, this, [bindText](const QString& t) { bindText("username", t); });
    // The textEdited signal is raised by user input alone, so setText in FormShow needs no
    // blocker.
    connect(TextEdit, &QLineEdit::textEdited, this, [bindText](const QString& t) { bindText("description", t); });

    auto* grid = new QGridLayout;
    // The buddy link makes the letter marked with & in the caption move the focus to the field
    // beside it.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("Ре&гистратор"), DeviceEdit), 0, 0);
    grid->addWidget(DeviceEdit, 0, 1, 1, 2);
    auto* deviceButtons = new QHBoxLayout;
    deviceButtons->addWidget(ActionButton(AssignDeviceAction));
    deviceButtons->addWidget(ActionButton(ClearDeviceAction));
    deviceButtons->addStretch();
    grid->addLayout(deviceButtons, 1, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("К&анал"), ChannelEdit), 2, 0);
    grid->addWidget(ChannelEdit, 2, 1, 1, 2);
    auto* channelButtons = new QHBoxLayout;
    channelButtons->addWidget(ActionButton(AssignChannelAction));
    channelButtons->addWidget(ActionButton(ClearChannelAction));
    channelButtons->addStretch();
    grid->addLayout(channelButtons, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&Дата"), DateTimePicker1), 4, 0);
    auto* when = new QHBoxLayout;
    when->addWidget(DateTimePicker1);
    when->addWidget(DateTimePicker2);
    when->addWidget(Button7);
    when->addStretch();
    grid->addLayout(when, 4, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&Тип"), TypeBox), 5, 0);
    grid->addWidget(TypeBox, 5, 1);
    grid->addWidget(label(QStringLiteral("&Пользователь"), UserBox), 6, 0);
    grid->addWidget(UserBox, 6, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Т&екст"), TextEdit), 7, 0);
    grid->addWidget(TextEdit, 7, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    Button5 = new QPushButton(QStringLiteral("OK"), this);
    Button6 = new QPushButton(QStringLiteral("Отмена"), this);
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    // Cancel does not undo what was already written to the pending row; that is left to the
    // caller.
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(OkCancelRow(Button5, Button6));
    setMinimumWidth(460);
}

// Makes a button that stands for an action: a click triggers the action, and the action's changed
// signal carries its enabled state to the button. The caption is taken once, at creation. The
// enabled state is not copied at creation either, and reaches the button with the first change,
// such as one made by UpdateActions.
QPushButton* TLabelDialog::ActionButton(QAction* action) {
    auto* b = new QPushButton(action->text(), this);
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

// Looks at the pending row during an edit or insert, and at the set's current record otherwise. In
// the second case a field that is not found counts as null, so the matching clear action is simply
// disabled.
bool TLabelDialog::FieldIsNull(const char* name) {
    if (FLabels.State() != TEditState::Browse) return FLabels.FieldByName(name).IsNull();
    const Db::TValue* f = FLabels.Set().FindField(name);
    return !f || f->IsNull();
}

// Exceptions must not escape a Qt event handler, so a failed fill is reported here. The window
// still appears, with whatever fields had been filled by then.
void TLabelDialog::showEvent(QShowEvent* event) {
    try {
        FormShow();
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    QDialog::showEvent(event);
}

void TLabelDialog::FormShow() {
    // The return type is spelled out so that a reference to the value is returned; a deduced type
    // would make a copy.
    const auto field = [this](const char* name) -> const Db::TValue& {
        if (FLabels.State() != TEditState::Browse) return FLabels.FieldByName(name);
        return FLabels.Set().FieldByName(name);
    };
    DeviceEdit->setText(Q(LabelDeviceText(field("device_id"), field("devname"), field("serial"), field("model"))));
    ChannelEdit->setText(Q(LabelChannelText(field("chinfo_id"), field("chname"), field("ch_type"), field("ch_index"),
                                            field("s_type"), field("s_index"))));
    const Db::TValue& type = field("type");
    // Null becomes -1, which a combo box shows as no selection. Values outside 0 to 3 look the
    // same: a stored 5 leaves the box empty, yet remains in the row until the user picks a type.
    const std::int64_t t = type.IsNull() ? -1 : type.AsLargeInt();
    TypeBox->setCurrentIndex(t >= 0 && t <= 3 ? static_cast<int>(t) : -1);
    {
        // Without the blocker, showing the row would count as an edit and write the user name back
        // into it.
        const QSignalBlocker quiet(UserBox);
        UserBox->setEditText(Q(field("username").AsString()));
    }
    TextEdit->setText(Q(field("description").AsString()));
    UpdateActions();
}

// Has to be called after each change of the two ids, since nothing watches the fields. Setting an
// action's state also updates its button through the changed signal.
void TLabelDialog::UpdateActions() {
    ClearDeviceAction->setEnabled(!FieldIsNull("device_id"));
    ClearChannelAction->setEnabled(!FieldIsNull("chinfo_id"));
}

void TLabelDialog::Button7Click() {
    // Date and time come from a single reading of the clock. With two readings around midnight,
    // the old date could be paired with 00:00:00 of the next day.
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker1->setDate(now.date());
    DateTimePicker2->setTime(now.time());
}

// There is nothing left to collect here: the fields were written as they changed, and the two time
// pickers are read by the caller.
void TLabelDialog::Button5Click() { accept(); }

// Assign and Clear do not test the edit state as the text handlers do, so the row must already be
// in insert or edit state.
void TLabelDialog::Assign(const char* field, std::int64_t value) { FLabels.FieldByName(field).SetIntValue(value); }

void TLabelDialog::Clear(const char* field) { FLabels.FieldByName(field).SetNullValue(); }

void TLabelDialog::AssignDeviceActionExecute() {
    try {
        // The picker is shared with other users, so its options are set before each run. A row
        // without a recorder passes 0 as the one to locate.
        FDeviceSelect.LocateDevice = true;
        FDeviceSelect.AllowMulti = false;
        FDeviceSelect.DeviceId = FieldIsNull("device_id") ? 0 : FLabels.FieldByName("device_id").AsLargeInt();
        // Leaving here changes neither the row nor the boxes, so the clear actions need no update.
        if (FDeviceSelect.exec() != QDialog::Accepted || FDeviceSelect.Devices.empty()) return;
        Assign("device_id", FDeviceSelect.Devices.front());
        // The old channel belonged to the previous recorder. It is cleared even when the same
        // recorder is picked again.
        Clear("chinfo_id");
        // Only the ids are written to the row, not the names shown beside them, so the text comes
        // from the picker.
        DeviceEdit->setText(Q(FDeviceSelect.DeviceText));
        ChannelEdit->setText(QString::fromUtf8(NoChannelText));
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    // Also reached after an exception, when device_id may already have been written.
    UpdateActions();
}

void TLabelDialog::AssignChannelActionExecute() {
    try {
        FChannelSelect.setWindowTitle(QStringLiteral("Выбор канала"));
        FChannelSelect.TypeLo = 0;
        FChannelSelect.TypeHi = 7;
        FChannelSelect.MultiSelect = false;
        // With the recorder left open to choice, the channel may belong to a different one than
        // the row holds. That is why device_id is written together with chinfo_id below.
        FChannelSelect.DeviceFixed = false;
        if (FChannelSelect.exec() != QDialog::Accepted || FChannelSelect.Channels.empty()) return;
        // A reference into the picker's own list, valid until the picker changes that list; it is
        // used up before this method ends.
        const TChannelSelectDialog::TChannelRec& picked = FChannelSelect.Channels.front();
        Assign("device_id", FChannelSelect.SelectedDeviceId);
        Assign("chinfo_id", picked.ID);
        DeviceEdit->setText(Q(FChannelSelect.DeviceText));
        ChannelEdit->setText(Q(PickedChannelText(picked.ChannelName, picked.name)));
    } catch (const std::exception& e) {
        ShowErrorBox(this, e.what());
    }
    UpdateActions();
}

// A channel without its recorder would be meaningless, so both ids go. Clearing the channel alone,
// in the method below, keeps the recorder.
void TLabelDialog::ClearDeviceActionExecute() {
    Clear("device_id");
    Clear("chinfo_id");
    DeviceEdit->setText(QString::fromUtf8(NoDeviceText));
    ChannelEdit->setText(QString::fromUtf8(NoChannelText));
    UpdateActions();
}

void TLabelDialog::ClearChannelActionExecute() {
    Clear("chinfo_id");
    ChannelEdit->setText(QString::fromUtf8(NoChannelText));
    UpdateActions();
}

}  // namespace Viewer
