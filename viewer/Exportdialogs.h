#pragma once
// The choices of the viewer's four exports before the main window asks
// for the file: measured values, event log, totaliser records and tags.
// The caller fills the controls, shows the dialog and, after OK, reads
// them back; the dialogs check the range and the selection, show live
// samples of the formats and keep the calendar in step with the range.

#include <QDialog>

#include "base/Mbtimestamp.h"
#include "viewer/Dialogparts.h"
#include "viewer/core/Dialogchecks.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace Viewer {

class TRangeCalendar;

class TExportDialogBase : public QDialog {
    Q_OBJECT
public:
    TMbTimeStamp SampleTime{};

    QDateEdit* DateTimePicker1;  // start date
    QTimeEdit* DateTimePicker2;  // start time
    QDateEdit* DateTimePicker3;  // end date
    QTimeEdit* DateTimePicker4;  // end time
    TRangeCalendar* MonthCalendar1 = nullptr;
    QTabWidget* PageControl1;
    QComboBox* ComboBox2;  // date format
    QLabel* Label5;
    QComboBox* ComboBox3;  // time format
    QLabel* Label7;
    TCheckListView* ListView1 = nullptr;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Отмена

    // Start and end as date + time.
    rtl::TDateTime RangeStart() const { return Viewer::RangeStart(FRange); }
    rtl::TDateTime RangeEnd() const { return Viewer::RangeEnd(FRange); }
    // Sets the dates only; the times keep the user's last entries.
    void SetRangeDates(rtl::TDateTime startDay, rtl::TDateTime endDay) { Viewer::SetRangeDates(FRange, startDay, endDay); }

    void ComboBox2Change();
    void ComboBox3Change();
    void Button1Click();
    void MonthCalendar1Click();
    void DateTimePicker1Change();
    void DateTimePicker3Change();

protected:
    struct TShape {
        TExportKind Kind;
        const char* Name;     // object name, the placement's section
        const char* Caption;
        int Help;
        int MinWidth, MinHeight;
        bool Calendar;
    };
    TExportDialogBase(QWidget* owner, const TShape& shape);
    // A page before the format page, which comes last.
    QWidget* AddPage(const char* caption);
    // The channel or recorder list on a page of its own.
    void AddListPage(const char* caption, const QStringList& headers);
    // The report export's kind check; others have none.
    virtual bool KindTicked() const { return true; }
    virtual void FocusKinds() {}
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // The left column above the calendar, for the dialog's own groups.
    QVBoxLayout* FSide;
    // The row of the range, the calendar and the dialog's own groups.
    QHBoxLayout* FTop;

private:
    TExportKind FKind;
    TRangePickers FRange;
    QWidget* FListPage = nullptr;
    QWidget* FFormatPage;
    bool FSized = false;
};

// "Экспорт данных архива измерений".
class TExportDialog : public TExportDialogBase {
    Q_OBJECT
public:
    explicit TExportDialog(QWidget* owner = nullptr);

    QComboBox* ComboBox1;     // "&Период", the step
    TRadioGroup* RadioGroup1; // one file or a file per channel
    QCheckBox* CheckBox1;     // "&Выводить заголовок"
    QComboBox* ComboBox8;     // header format
    QComboBox* ComboBox4;     // "нет данных"
    QComboBox* ComboBox5;     // "обрыв"
    QComboBox* ComboBox6;     // "логический 0"
    QComboBox* ComboBox7;     // "логический 1"
    QCheckBox* CheckBox2;     // sequence numbers
    QComboBox* ComboBox9;     // file name format

    // The step of "&Период" in tenths of a second.
    int PeriodTenths() const;
    void SetPeriodTenths(int tenths);
};

// "Экспорт журнала событий".
class TExportEventLogDialog : public TExportDialogBase {
    Q_OBJECT
public:
    explicit TExportEventLogDialog(QWidget* owner = nullptr);
};

// "Экспорт данных сумматоров".
class TExportReportDialog : public TExportDialogBase {
    Q_OBJECT
public:
    explicit TExportReportDialog(QWidget* owner = nullptr);

    TRadioGroup* RadioGroup1;   // one file or a file per channel
    QComboBox* ComboBox4;       // "нет данных"
    QComboBox* ComboBox5;       // "обрыв"
    QListWidget* CheckListBox1; // "отчет &за:" hour, day, month

    // Bit i+1 for each ticked item i.
    int ReportKinds() const;
    void SetReportKinds(int bits);

protected:
    bool KindTicked() const override { return ReportKinds() != 0; }
    void FocusKinds() override;
};

// "Экспорт меток из архива".
class TExportTagsDialog : public TExportDialogBase {
    Q_OBJECT
public:
    explicit TExportTagsDialog(QWidget* owner = nullptr);
};

}  // namespace Viewer
