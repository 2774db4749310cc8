#pragma once
// The viewer's settings window "Настройки": date and time formats and the
// value texts (its own display settings object), the chart's colours and
// line width, summer time, and the archive file type's registration for
// the user. The chart settings and the summer-time box are filled and read
// by the caller (RunSetupDialog does both).

#include <QDialog>

#include "archivemodel/Exportctx.h"
#include "base/Mbtimestamp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TColorCombo;

namespace TrendView {
class TCustomTrendView;
}

namespace Viewer {

class TSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSetupDialog(QWidget* owner = nullptr);

    RegArchive::TExportCtx ExportSettings;
    TMbTimeStamp SampleTime{};

    QTabWidget* PageControl1;
    QComboBox* ComboBox2;  // date format
    QLabel* Label5;
    QComboBox* ComboBox3;  // time format
    QLabel* Label7;
    QComboBox* ComboBox4;  // "нет данных"
    QComboBox* ComboBox5;  // "обрыв"
    QComboBox* ComboBox6;  // "логический 0"
    QComboBox* ComboBox7;  // "логический 1"
    // Each offers its default colour first ("по умолчанию").
    TColorCombo* ColorEdit1;  // background
    TColorCombo* ColorEdit2;  // empty area
    TColorCombo* ColorEdit3;  // axes
    TColorCombo* ColorEdit4;  // grid, with "нет"
    QComboBox* ComboBox1;    // line width 1 to 5
    QPushButton* Button3;    // file type registration
    QCheckBox* CheckBox1;    // summer time
    QPushButton* Button1;    // OK
    QPushButton* Button2;    // Отмена

    void ComboBox2Change();
    void ComboBox3Change();
    void Button1Click();
    void Button3Click();
    // The colour "по умолчанию" stands for in one of the four.
    static void SetDefaultColor(TColorCombo* edit, int color);

protected:
    void showEvent(QShowEvent* event) override;
};

// The settings action: fills the dialog from the general display settings,
// the chart and the summer-time offset, shows it and, on OK, takes all
// back and applies them to the chart. True on OK; the caller then saves
// the settings.
bool RunSetupDialog(QWidget* owner, RegArchive::TExportCtx& display, TrendView::TCustomTrendView& chart);

}  // namespace Viewer
