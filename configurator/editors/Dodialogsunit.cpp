/*
 * Builds the two dialogs of a discrete output from shared helpers that hand back each row's label
 * and field, so that a row can be shown or hidden as a unit. The constructors only create the
 * controls; values arrive in showEvent, so the signal dialog's Config, Channel and ControlIndex
 * must be set before it is shown. OK hands the field values to a store function: a returned text
 * is shown and keeps the dialog open, and no text lets it close as accepted.
 */
#include "configurator/editors/Dodialogsunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/core/Dooutputforms.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "model/Regconfig.h"
#include "ui/Editwidgets.h"
#include "ui/Helpcontext.h"
#include "ui/Messageboxes.h"
#include "ui/Qtext.h"

namespace {

constexpr int DODialogsHelpContext = 164;
const char* const DODialogProtocolTexts[] = {"Modbus RTU"};
const char* const DODialogRegisterTypeTexts[] = {"Coil"};

// Makes a field that only displays text: without a focus policy neither Tab nor a click reaches
// it. A line edit paints its background with the palette's Base colour, so that role is replaced
// by the button colour in a copy of the palette.
QLineEdit* DOReadOnlyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setBackgroundRole(QPalette::Button);
    edit->setAutoFillBackground(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

// A label and its field in the next row of the grid; both are returned so
// that a caller can show or hide the row.
std::vector<QWidget*> DOAddRow(QWidget* owner, QGridLayout* grid, const char* caption, QWidget* field) {
    // A new QGridLayout already reports one row, so the first pair lands in row 1 and row 0 stays
    // empty.
    const int row = grid->rowCount();
    auto* label = new QLabel(QString::fromUtf8(caption), owner);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    return {label, field};
}

void DOShowRow(const std::vector<QWidget*>& row, bool shown) {
    for (QWidget* w : row) w->setVisible(shown);
}

// OK and Отмена at the right under the rows.
void DOFinishLayout(QDialog* dialog, QGridLayout* grid, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    // Keeps the dialog at its layout's size hint, so it follows rows being hidden or shown and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Only the cancel button is connected here. Each dialog connects OK itself, because it must
    // store its values before it may close.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QGridLayout* DONewGrid() {
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 190);
    return grid;
}

}  // namespace

// ---- Signal dialog ----

TDOSignalDialog::TDOSignalDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("DOSignalDialog"));
    setWindowTitle(QStringLiteral("Параметры сигнала"));
    SetHelpContext(this, DODialogsHelpContext);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ChannelEdit = DOReadOnlyEdit(this);
    ControlTypeEdit = DOReadOnlyEdit(this);
    RegulatorEdit = DOReadOnlyEdit(this);
    ModeEdit = DOReadOnlyEdit(this);
    PeriodEdit = new TSpinEdit(this);
    MinPulseEdit = new TSpinEdit(this);
    DeviceTypeCombo = new QComboBox(this);
    FillComboItemsFixed(*DeviceTypeCombo, DOOutputDeviceTexts, 2, -1);

    auto* grid = DONewGrid();
    DOAddRow(this, grid, "Канал", ChannelEdit);
    DOAddRow(this, grid, "Сигнал", ControlTypeEdit);
    FRegulatorRow = DOAddRow(this, grid, "Регулятор", RegulatorEdit);
    DOAddRow(this, grid, "Режим работы выхода", ModeEdit);
    FPWMRows = DOAddRow(this, grid, "Период ШИМ, сек", PeriodEdit);
    const auto pulse = DOAddRow(this, grid, "Мин. импульс ШИМ, сек", MinPulseEdit);
    // Both PWM rows share one vector, so a single DOShowRow call switches four widgets: two labels
    // and two fields.
    FPWMRows.insert(FPWMRows.end(), pulse.begin(), pulse.end());
    FDeviceTypeRow = DOAddRow(this, grid, "Тип вых. устройства", DeviceTypeCombo);
    DOFinishLayout(this, grid, OKButton, CancelButton);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKExecute(); });
}

void TDOSignalDialog::showEvent(QShowEvent* Event) {
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Loading again then would overwrite what the user has already entered.
    if (!Event->spontaneous() && Config && Channel >= 0) {
        const TDOSignalLayout layout = DOSignalLayout(*Config, unsigned(Channel), ControlIndex);
        ChannelEdit->setText(Q(layout.ChannelName));
        ControlTypeEdit->setText(Q(layout.ControlText));
        ModeEdit->setText(Q(layout.ModeText));
        RegulatorEdit->setText(Q(layout.RegulatorText));
        // The form is read only for an output in PWM mode; otherwise these three controls keep the
        // values they had.
        if (layout.PWM) {
            const TDOSignalForm form = LoadDOSignalForm(*Config, unsigned(Channel));
            ApplyNumberSetup(*PeriodEdit, form.Period);
            ApplyNumberSetup(*MinPulseEdit, form.MinPulse);
            DeviceTypeCombo->setCurrentIndex(form.DeviceType);
        }
        // Visibility is set in both directions on each load, since a dialog used again may still
        // have rows hidden for an earlier channel.
        DOShowRow(FRegulatorRow, layout.Regulator);
        DOShowRow(FPWMRows, layout.PWM);
        DOShowRow(FDeviceTypeRow, layout.DeviceType);
    }
    QDialog::showEvent(Event);
}

void TDOSignalDialog::OKExecute() {
    // Without a configuration or a channel there is nothing to store, and OK simply closes the
    // dialog.
    if (Config && Channel >= 0) {
        if (const auto refusal = StoreDOSignalForm(*Config, unsigned(Channel), PeriodEdit->value(),
                                                   MinPulseEdit->value(), DeviceTypeCombo->currentIndex())) {
            // Focus is placed before the message box opens, so that the user is back in the
            // minimal pulse field once it closes. Returning before accept keeps the entered values
            // on screen.
            MinPulseEdit->setFocus();
            ShowErrorBox(this, *refusal);
            return;
        }
    }
    accept();
}

// ---- Control interface dialog ----

TDOControlExtDialog::TDOControlExtDialog(QWidget* Owner, TRegDOConfig& Output) : QDialog(Owner), FOutput(Output) {
    using L = TDOControlLimits;
    setObjectName(QStringLiteral("DOControlExtDialog"));
    setWindowTitle(QStringLiteral("Параметры управления"));
    SetHelpContext(this, DODialogsHelpContext);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ChannelEdit = DOReadOnlyEdit(this);
    ControlTypeEdit = DOReadOnlyEdit(this);
    InterfaceCombo = new QComboBox(this);
    ProtocolCombo = new QComboBox(this);
    FillComboItemsFixed(*ProtocolCombo, DODialogProtocolTexts, 1, -1);
    DeviceAddressEdit = new QSpinBox(this);
    // A spin box clamps values set by code as well as typed ones, so an address loaded in
    // showEvent is also forced into this range.
    DeviceAddressEdit->setRange(L::MinDeviceAddress, L::MaxDeviceAddress);
    RegisterTypeCombo = new QComboBox(this);
    FillComboItemsFixed(*RegisterTypeCombo, DODialogRegisterTypeTexts, 1, -1);
    RegisterAddressEdit = new QSpinBox(this);
    RegisterAddressEdit->setRange(0, L::MaxRegisterAddress);

    auto* grid = DONewGrid();
    DOAddRow(this, grid, "Канал", ChannelEdit);
    DOAddRow(this, grid, "Управление", ControlTypeEdit);
    DOAddRow(this, grid, "Управление через интерфейс", InterfaceCombo);
    // Calls inside a braced list run from left to right, so the rows enter the grid in the order
    // written. The vectors they return are joined into FTarget, which InterfaceChanged shows or
    // hides as a whole.
    for (const auto& row : {DOAddRow(this, grid, "Протокол связи", ProtocolCombo),
                            DOAddRow(this, grid, "Адрес устройства", DeviceAddressEdit),
                            DOAddRow(this, grid, "Тип регистра", RegisterTypeCombo),
                            DOAddRow(this, grid, "Адрес регистра", RegisterAddressEdit)})
        FTarget.insert(FTarget.end(), row.begin(), row.end());
    DOFinishLayout(this, grid, OKButton, CancelButton);
    connect(InterfaceCombo, &QComboBox::currentIndexChanged, this, [this] { InterfaceChanged(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKExecute(); });
}

void TDOControlExtDialog::showEvent(QShowEvent* Event) {
    if (!Event->spontaneous()) {
        const auto& names = InfoOf(FOutput.Owner).DONames;
        // An index at or past the end of the name list gives an empty text: with 4 names, index 4
        // shows nothing.
        ChannelEdit->setText(Q(int(FOutput.Index) < names.Count() ? names[int(FOutput.Index)] : std::string()));
        ControlTypeEdit->setText(Q(FOutput.ControlTypeText()));
        const TDOControlForm form = LoadDOControlForm(FOutput);
        SelectComboIndexFixed(*InterfaceCombo, InfoOf(FOutput.Owner).InterfaceNames, form.Interface);
        SelectComboIndex(*ProtocolCombo, form.Protocol);
        DeviceAddressEdit->setValue(form.DeviceAddress);
        // The list holds a single register type, so it is selected outright; OKExecute does not
        // read it back.
        RegisterTypeCombo->setCurrentIndex(0);
        RegisterAddressEdit->setValue(form.RegisterAddress);
        // The combo signals only a changed index. If the loaded interface equals the one already
        // selected, no signal comes, so the rows are brought up to date by this direct call.
        InterfaceChanged();
    }
    QDialog::showEvent(Event);
}

void TDOControlExtDialog::InterfaceChanged() {
    // The index is -1 while no interface is selected, and ShowsDOControlTarget is asked about that
    // case too.
    DOShowRow(FTarget, ShowsDOControlTarget(FOutput, InterfaceCombo->currentIndex()));
}

void TDOControlExtDialog::OKExecute() {
    // The fields are gathered whether or not InterfaceChanged has hidden them, as a hidden control
    // keeps its value. Judging the combination is left to StoreDOControlForm.
    TDOControlForm form;
    form.Interface = InterfaceCombo->currentIndex();
    form.Protocol = ProtocolCombo->currentIndex();
    form.DeviceAddress = DeviceAddressEdit->value();
    form.RegisterAddress = RegisterAddressEdit->value();
    if (const auto refusal = StoreDOControlForm(FOutput, form)) {
        InterfaceCombo->setFocus();
        ShowErrorBox(this, *refusal);
        return;
    }
    accept();
}
