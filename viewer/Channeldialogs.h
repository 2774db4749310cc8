#pragma once
// The three small editors of how a view's channel is shown: analog
// (kinds 0 and 1), discrete (2 and 3) and totaliser (4 and 5). Their boxes
// are bound to the current record of a row set that the caller put into
// edit state; the dialogs check on OK and never post or cancel. The colour
// is not bound: the caller moves it between the record and ColorEdit1.

#include <QDialog>

#include <string>

#include "viewer/core/Pickerlogic.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class TColorCombo;

namespace Viewer {

class TDataModule1;
class TRowSetEditor;

class TChannelDialog : public QDialog {
    Q_OBJECT
public:
    // Binds every box, the read-only ones included, to the source.
    void SetDataSource(TRowSetEditor& source);
    TRowSetEditor& DataSource() const noexcept { return *FSource; }
    // The OK check; the dialog closes with OK when it passes.
    void Button1Click();

    QLineEdit* DevNameEdit = nullptr;
    QLineEdit* ChTypeEdit = nullptr;
    QLineEdit* ChNameEdit = nullptr;
    QLineEdit* LowValueEdit = nullptr;   // analog only
    QLineEdit* HighValueEdit = nullptr;  // analog only
    QComboBox* PrecBox = nullptr;        // analog and totaliser
    QLineEdit* UnitsEdit = nullptr;      // analog and totaliser
    TColorCombo* ColorEdit1 = nullptr;   // analog and discrete; public for the caller
    QLineEdit* DescriptionEdit = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    enum TKind { Analog, Discrete, Totaliser };
    TChannelDialog(TKind kind, TRowSetEditor& designSource, QWidget* owner);
    void showEvent(QShowEvent* event) override;

private:
    const Db::TValue* Field(const char* name) const;
    // The box's text into the record being edited; "" stores NULL.
    void Store(const char* name, const QString& text, bool number);
    void StorePrec(int index);
    void LoadBoxes();
    TChannelRefusal Check() const;
    QWidget* ControlOf(TChannelField field) const;
    QLineEdit* NumberEdit(const char* name);
    QLineEdit* TextEdit(const char* name);

    TKind FKind;
    TRowSetEditor* FSource;
};

class TAnChannelDialog : public TChannelDialog {
    Q_OBJECT
public:
    // Bound to the view editor's analog list until SetDataSource.
    TAnChannelDialog(TDataModule1& dataModule, QWidget* owner = nullptr);
};

class TDnChannelDialog : public TChannelDialog {
    Q_OBJECT
public:
    TDnChannelDialog(TDataModule1& dataModule, QWidget* owner = nullptr);
};

class TTTLChannelDialog : public TChannelDialog {
    Q_OBJECT
public:
    TTTLChannelDialog(TDataModule1& dataModule, QWidget* owner = nullptr);
};

}  // namespace Viewer
