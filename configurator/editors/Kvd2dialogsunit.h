#pragma once
// The remote indicator dialogs: a device's address and interface, a
// first-generation screen with its element list, an analog and a discrete
// element, and a second-generation screen with its expression. Each is
// made for one use over the configuration and the object it edits; the
// screen and element dialogs work on a copy and write it back on OK only.

#include <QDialog>
#include <QSpinBox>

#include <memory>

#include "configurator/core/Kvd2dialogs.h"

class QAction;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TActionUpdater;
class TExprHelpPane;

// A digits-only edit with an up-down: the arrows step within min..max,
// while a typed number of up to `digits` digits stays as typed, for the
// dialog's OK to judge.
class TDigitsUpDown : public QSpinBox {
public:
    TDigitsUpDown(QWidget* parent, const char* name, int min, int max, int value, int digits = 3);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int FMin, FMax;
};

class TKVD2DeviceDialog : public QDialog {
    Q_OBJECT
public:
    TKVD2DeviceDialog(QWidget* owner, const TRegConfig& config, const Configurator::TKVD2Key& key);
    // The key accepted by OK.
    const Configurator::TKVD2Key& Key() const noexcept { return FKey; }

    TDigitsUpDown* edtAddress;
    QComboBox* cbbInterface;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void accept() override;

private:
    Configurator::TKVD2Key FKey;
};

// What the element dialogs share: the channel with its picker, the rows
// of the element's values below it, and OK and Cancel.
class TKVD2ChannelDialog : public QDialog {
    Q_OBJECT
public:
    QLineEdit* edtChannel;
    QPushButton* btnChannel;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    // channel: the working element's, which the picker changes.
    TKVD2ChannelDialog(QWidget* owner, const TRegConfig& config, TRegChannelRef& channel, std::uint8_t kinds,
                       const QString& pickCaption);
    // The channel row, the form's rows, then the buttons.
    void LayOut(QFormLayout* form, const QString& okText, const QString& cancelText);
    virtual void ChannelPicked() {}

    const TRegConfig& FConfig;

private:
    void ChannelClick();

    TRegChannelRef& FChannel;
    TMenuItem pmChannel;
};

class TKVD2ElementAnalogDialog : public TKVD2ChannelDialog {
    Q_OBJECT
public:
    // element: written on OK only.
    TKVD2ElementAnalogDialog(QWidget* owner, const TRegConfig& config, Configurator::TKVD2AnalogElement& element);

    TDigitsUpDown* edtDig;
    TDigitsUpDown* edtDec;
    QLineEdit* edtOverloadText;
    QLineEdit* edtBreakText;

    void accept() override;

private:
    void ChannelPicked() override;

    Configurator::TKVD2AnalogElement& FElement;
    Configurator::TKVD2AnalogElement FWork;
};

class TKVD2ElementDiscreteDialog : public TKVD2ChannelDialog {
    Q_OBJECT
public:
    TKVD2ElementDiscreteDialog(QWidget* owner, const TRegConfig& config,
                               Configurator::TKVD2DiscreteElement& element);

    QLineEdit* edtLow;
    QLineEdit* edtHigh;
    QLineEdit* edtBreak;
    QLineEdit* edtShort;

    void accept() override;

private:
    Configurator::TKVD2DiscreteElement& FElement;
    Configurator::TKVD2DiscreteElement FWork;
};

class TKVD2ItemDialog : public QDialog {
    Q_OBJECT
public:
    // screen: the caller's working copy, changed as the user edits.
    TKVD2ItemDialog(QWidget* owner, const TRegConfig& config, Configurator::TKVD2v1Screen& screen);

    QTreeWidget* lvElements;
    QAction* actAddText;
    QAction* actAddAnalog;
    QAction* actAddDiscrete;
    QAction* actEdit;
    QAction* actDelete;
    QAction* actUp;
    QAction* actDown;
    TDigitsUpDown* edtDisplayTime;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<int> Selected() const;
    void ShowElements(std::optional<int> select);
    void AddText();
    void AddAnalog();
    void AddDiscrete();
    void Insert(std::unique_ptr<Configurator::TKVD2Element> element);
    bool EditElement(Configurator::TKVD2Element& element);
    void EditSelected();
    void DeleteSelected();
    void Move(int delta);

    const TRegConfig& FConfig;
    Configurator::TKVD2v1Screen& FScreen;
    TActionUpdater* FUpdater;
};

class TKVD2Displayv2Dialog : public QDialog {
    Q_OBJECT
public:
    // screen: written on OK only.
    TKVD2Displayv2Dialog(QWidget* owner, const TRegConfig& config, Configurator::TKVD2v2Screen& screen);

    TDigitsUpDown* edtDisplayTime;
    QLineEdit* edtExprText;
    TExprHelpPane* HtmlViewer1;
    QPushButton* btnCheck;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CheckClick();
    void FocusCaret(std::optional<int> position);

    const TRegConfig& FConfig;
    Configurator::TKVD2v2Screen& FScreen;
};
