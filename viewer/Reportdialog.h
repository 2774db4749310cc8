#pragma once
// "Отчет": the range, subtotals over a period, the channels, the
// totaliser records and the template of the viewer's printed report. The
// dialog builds no report: after OK the caller loads or clears the
// template in its report and opens the preview or the template editor, as
// DesignMode and NewTemplate say.

#include <QDialog>
#include <array>
#include <functional>

#include "viewer/Dialogparts.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace Report {
class TReport;
}

namespace Viewer {

class TReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TReportDialog(QWidget* owner = nullptr);

    // The caller's report; not owned, set before each use.
    Report::TReport* Report = nullptr;
    // The template editor instead of the preview.
    bool DesignMode = false;
    // An empty template instead of the file's.
    bool NewTemplate = false;
    // Asks for a template file in `folder`, `file` proposed; empty when
    // cancelled. A file dialog by default; tests answer it.
    std::function<QString(const QString& folder, const QString& file)> BrowseTemplate;

    QDateEdit* DateTimePicker1;
    QTimeEdit* DateTimePicker2;
    QDateEdit* DateTimePicker3;
    QTimeEdit* DateTimePicker4;
    QCheckBox* CheckBox1;  // subtotals
    QSpinBox* Edit1;       // hours 0..255, with its arrows (UpDown1)
    QSpinBox* UpDown1;
    QSpinBox* Edit2;       // minutes 0..60, with its arrows (UpDown2)
    QSpinBox* UpDown2;
    QLineEdit* Edit3;      // template file
    QPushButton* Button1;  // "&Выбор"
    QPushButton* Button2;  // "&Создать новый шаблон"
    QPushButton* Button3;  // "&Правка существующего шаблона"
    QTabWidget* PageControl1;
    TCheckListView* ListView1;
    QAction* ReportAction;
    QCheckBox* cbTTLReportHour;
    QCheckBox* cbTTLReportDay;
    QCheckBox* cbTTLReportMonth;
    QPushButton* Button4;  // OK
    QPushButton* Button5;  // Отмена

    rtl::TDateTime RangeStart() const { return Viewer::RangeStart(FRange); }
    rtl::TDateTime RangeEnd() const { return Viewer::RangeEnd(FRange); }
    void SetRangeDates(rtl::TDateTime startDay, rtl::TDateTime endDay) { Viewer::SetRangeDates(FRange, startDay, endDay); }
    // The subtotal period as stored: hours × 60 + minutes.
    int SubtotalMinutes() const;
    void SetSubtotalMinutes(int minutes);
    // The totaliser kinds as the stored set, bits 1 hour, 2 day, 3 month.
    int TotaliserKinds() const;
    void SetTotaliserKinds(int bits);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* MakePeriodGroup();
    QWidget* MakeTemplateGroup();
    void MakePages();
    bool Browse();
    TRangePickers FRange;
};

}  // namespace Viewer
