#pragma once
// The range and the look of a trend print, then its preview or the print.
#include <QCalendarWidget>
#include <QDialog>
#include <functional>
#include "viewer/core/Trendpreviewer.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTimeEdit;
class QPushButton;

namespace TrendView {

class TPrintPreviewDialog;

// Days picked with a click, a range with Shift and a click, bounded by
// the viewed period.
class TRangeCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TRangeCalendar(QWidget* parent = nullptr);
    QDate SelectionStart() const { return FStart; }
    QDate SelectionEnd() const { return FEnd; }
    void SetSelection(QDate start, QDate end);
Q_SIGNALS:
    void RangeClicked();

private:
    void Clicked(QDate day);
    void Paint();
    QDate FStart, FEnd;
};

class TPrintSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The preview keeps its window state in settings.
    TPrintSettingsDialog(TTrendPreviewer& previewer, rtl::TCustomIniFile& settings, QWidget* parent = nullptr);

    // The viewed period bounds the calendar; the caller sets the pickers'
    // start day and the day after the last day.
    void SetPeriod(QDate first, QDate last);
    void SetDays(QDate start, QDate endExclusive);
    bool ApplySettings();

    TPrintPreviewDialog* PreviewDialog = nullptr;
    // Controls, for the tests.
    TRangeCalendar* Calendar;
    QDateEdit *StartDate, *EndDate;
    QTimeEdit *StartTime, *EndTime;
    QRadioButton *ScaleAuto, *ScaleManual;
    QSpinBox *ScaleValue, *TagsArea;
    QComboBox* ScaleUnits;
    QSlider* TrendWidth;
    QButtonGroup *Legend, *DisplayMode;
    QPlainTextEdit* TitleFormat;
    QLineEdit* FontEdits[6];
    QPushButton *PreviewButton, *PrintButton, *CancelButton;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FromPreviewer();
    void ScaleModeChanged();
    void ChooseFont(int index);
    void RefreshFont(int index);
    TPrintFont& FontAt(int index);
    void PreviewClicked();
    void PrintClicked();

    TTrendPreviewer& P;
    QDate FPeriodFirst, FPeriodLast;
    int FDetail = 5;
};

// The chart's print command: refuses without a printer, loads the print
// settings from section "PrintPreview" of store, lets feed copy the
// trend's modes and channels, runs the dialog over the days [first, last]
// of the viewed period and saves the settings whatever its result.
void RunTrendPrint(QWidget* parent, TTrendPreviewer& previewer, rtl::TCustomIniFile& store,
                   const std::function<void(TTrendPreviewer&)>& feed, QDate first, QDate last, QDate periodFirst,
                   QDate periodLast);

}  // namespace TrendView
