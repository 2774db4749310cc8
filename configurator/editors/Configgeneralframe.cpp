/*
 * Loads the recorder-wide settings from a view structure into plain controls and gathers them back
 * into an entry structure. SetConfig fills the controls and sets what is visible or enabled; the
 * configuration is not written until Apply. The description goes into the entry only if it was
 * edited, while the two lists and the check box go in every time. Without a configuration, Apply
 * and Validate do nothing and return true.
 */
#include "configurator/editors/Configgeneralframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "configurator/core/Configgeneral.h"
#include "configurator/editors/Uicommonwidgets.h"
#include "ui/Editwidgets.h"

namespace Configurator {

namespace {

QComboBox* GeneralListCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromUtf8(name));
    combo->setEditable(false);
    combo->setMinimumWidth(160);
    return combo;
}

TSpinEdit* GeneralPeriodEdit(QWidget* parent, const char* name) {
    auto* edit = new TSpinEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMinimumWidth(100);
    edit->setMaximumWidth(120);
    return edit;
}

void FillGeneralCombo(QComboBox& combo, const std::vector<std::string>& items, int index) {
    combo.clear();
    for (const std::string& item : items) combo.addItem(QString::fromStdString(item));
    // An index outside the list leaves the combo with no selection: 5 in a list of three items
    // becomes -1, as does a negative index.
    combo.setCurrentIndex(index >= 0 && index < combo.count() ? index : -1);
}

}  // namespace

TConfigGeneralFrame::TConfigGeneralFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConfigGeneralFrame"));
    gbTape = new QGroupBox(QStringLiteral("Лента"), this);
    gbTape->setObjectName(QStringLiteral("gbTape"));
    auto* tape = new QFormLayout(gbTape);
    cbbDisplayTimeScale = GeneralListCombo(gbTape, "cbbDisplayTimeScale");
    // This caption is a member because SetConfig hides it together with its combo; the rows added
    // with a plain string keep theirs.
    lblDisplayTimeScale = new QLabel(QStringLiteral("Масштаб ленты"), gbTape);
    tape->addRow(lblDisplayTimeScale, cbbDisplayTimeScale);
    cbbDIOLogSpeed = GeneralListCombo(gbTape, "cbbDIOLogSpeed");
    tape->addRow(QStringLiteral("Период записи ДВ, Р"), cbbDIOLogSpeed);
    chkBurnoutDetect = new QCheckBox(QStringLiteral("Детектор обрыва"), gbTape);
    chkBurnoutDetect->setObjectName(QStringLiteral("chkBurnoutDetect"));
    tape->addRow(QString(), chkBurnoutDetect);
    edtDeviceDescription = new TTextEdit(gbTape);
    edtDeviceDescription->setObjectName(QStringLiteral("edtDeviceDescription"));
    edtDeviceDescription->setMinimumWidth(220);
    tape->addRow(QStringLiteral("Описание регистратора"), edtDeviceDescription);

    gbCAN = new QGroupBox(QStringLiteral("Параметры интерфейса CAN"), this);
    gbCAN->setObjectName(QStringLiteral("gbCAN"));
    auto* can = new QFormLayout(gbCAN);
    edtCAN_DI_Tx_Period = GeneralPeriodEdit(gbCAN, "edtCAN_DI_Tx_Period");
    can->addRow(QStringLiteral("Период передачи ДВ/Р, сек"), edtCAN_DI_Tx_Period);
    edtCAN_AI_Tx_Period = GeneralPeriodEdit(gbCAN, "edtCAN_AI_Tx_Period");
    can->addRow(QStringLiteral("Период передачи АВ/АЕ, сек"), edtCAN_AI_Tx_Period);
    edtCAN_Rx_Timeout = GeneralPeriodEdit(gbCAN, "edtCAN_Rx_Timeout");
    can->addRow(QStringLiteral("Таймаут приема, сек"), edtCAN_Rx_Timeout);

    // The groups share one column of their natural width rather than
    // spanning the page.
    auto* column = new QVBoxLayout;
    column->addWidget(gbTape);
    column->addWidget(gbCAN);
    column->addStretch(1);
    auto* box = new QHBoxLayout(this);
    box->addLayout(column);
    box->addStretch(1);
}

void TConfigGeneralFrame::SetConfig(TRegConfig* config) {
    FConfig = config;
    // The controls keep their last contents, but FConfig is already null, so Apply will not store
    // them.
    if (!config) return;
    const TGeneralSettingsView view = GeneralSettingsView(*config);
    lblDisplayTimeScale->setVisible(view.TapeScaleVisible);
    cbbDisplayTimeScale->setVisible(view.TapeScaleVisible);
    FillGeneralCombo(*cbbDisplayTimeScale, view.TapeScales, view.TapeScale);
    FillGeneralCombo(*cbbDIOLogSpeed, view.RecordPeriods, view.RecordPeriod);
    chkBurnoutDetect->setVisible(view.BurnoutVisible);
    // Set even when the box is hidden, because Apply reads its state regardless of visibility.
    chkBurnoutDetect->setChecked(view.Burnout);
    edtDeviceDescription->setEnabled(view.DescriptionLength > 0);
    // A device without a description keeps the stored text as it is.
    edtDeviceDescription->setMaxLength(view.DescriptionLength > 0 ? view.DescriptionLength : 32767);
    // Comes after the maximum length, which decides how much of the text the edit can hold.
    edtDeviceDescription->ShowText(QString::fromStdString(view.Description));
    gbCAN->setVisible(view.CANVisible);
    // Pairs each period edit with its own setup, so all three go through the same steps below.
    const std::pair<TSpinEdit*, const TNumberEditSetup*> periods[] = {
        {edtCAN_DI_Tx_Period, &view.CANDITxPeriod},
        {edtCAN_AI_Tx_Period, &view.CANAITxPeriod},
        {edtCAN_Rx_Timeout, &view.CANRxTimeout}};
    for (const auto& [edit, setup] : periods) {
        edit->setEnabled(view.CANEnabled);
        ApplyNumberSetup(*edit, *setup);
    }
}

bool TConfigGeneralFrame::Apply() {
    if (!FConfig) return true;
    TGeneralSettingsEntry entry;
    // Gives -1 when nothing is selected, which ApplyGeneralSettings receives as it is.
    entry.TapeScale = cbbDisplayTimeScale->currentIndex();
    entry.RecordPeriod = cbbDIOLogSpeed->currentIndex();
    entry.Burnout = chkBurnoutDetect->isChecked();
    // Left unset for an untouched edit, so text shortened for display is not passed on as a new
    // description.
    if (edtDeviceDescription->Changed()) entry.Description = edtDeviceDescription->text().toStdString();
    entry.CANDITxPeriod = ChangedNumber(*edtCAN_DI_Tx_Period);
    entry.CANAITxPeriod = ChangedNumber(*edtCAN_AI_Tx_Period);
    entry.CANRxTimeout = ChangedNumber(*edtCAN_Rx_Timeout);
    ApplyGeneralSettings(*FConfig, entry);
    return true;
}

bool TConfigGeneralFrame::Validate() {
    if (!FConfig) return true;
    // The check reads the configuration and not the controls, so edits count only after Apply. If
    // it reports an error, the message comes first and the focus then moves to the analog transmit
    // period.
    return ValidateGeneralSettings(*FConfig, Prompt(), [this] {
        ReportError();
        edtCAN_AI_Tx_Period->setFocus();
    });
}

}  // namespace Configurator
