#pragma once
// The connection over which the recorder reads a totaliser's value from
// another device on one of its RS-485 interfaces.

#include <QDialog>

#include "configurator/core/Ttlsourcemenu.h"

class QComboBox;
class QPushButton;
class TSpinEdit;

namespace Configurator {

class TTTLSerialDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TTTLSerialDialog(QWidget* owner = nullptr);

    // The caller fills these before showing the dialog; OK stores what the
    // user chose into Values.
    void SetConfig(const TRegConfig* config) noexcept { FConfig = config; }
    TTTLConnection Values;

    // Stays open, with the focus on the faulty control, until an interface
    // is chosen and both numbers lie within their ranges.
    void btnOkClick();

    QComboBox* cbbInterface;
    QComboBox* cbbProtocol;
    TSpinEdit* edtDevAddress;
    QComboBox* cbbRegType;
    TSpinEdit* edtRegAddress;
    QComboBox* cbbValueType;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool CheckSpinRange(TSpinEdit& edit, int min, int max);
    const TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
