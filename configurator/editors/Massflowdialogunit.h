/*
 * Declares a two-page dialog whose widgets and handlers edit one parameter block for a given
 * channel. A choice of medium, device type, calculation or material is handled by its own method,
 * and the unit labels and composition sum have update methods too. Device and pipe materials share
 * one pair of helpers, which get the widgets and the stored choice by reference. The configuration
 * is held as a const reference, so it can be read here but not changed.
 */
#pragma once
// "Вычисление расхода": the flow computer of one analog input, on two
// pages (the measurement; the primary device and the pipe). The dialog
// edits Params, a copy of the channel's block that the caller fills before
// showing and copies back after OK; it never writes into the configuration.

#include <QDialog>

#include <array>
#include <memory>

#include "configurator/core/Massflow.h"
#include "configurator/core/Uicommon.h"

class EditorGrid;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class TNumericEdit;

class TMassFlowDilaog : public QDialog {
    Q_OBJECT
public:
    TMassFlowDilaog(QWidget* Owner, unsigned Channel, const TRegConfig& Config);
    ~TMassFlowDilaog() override;

    // Copy in the channel's block before the dialog is shown, since the widgets are filled from
    // this copy.
    TRegAIFlowParams Params;

    // The plain widget pointers have no initializer and must be assigned before they are read; the
    // arrays of pointers start out null.
    QTabWidget* PageControl1;
    QComboBox* cbbFlowMedium;
    // By massflow::TFlowPicker.
    std::array<QPushButton*, massflow::FlowPickerCount> PickerButtons{};
    // Shares its index with PickerButtons, so one TFlowPicker value finds both the button and its
    // label.
    std::array<QLabel*, massflow::FlowPickerCount> PickerLabels{};
    QComboBox* ComboBox10;  // pressure units
    QComboBox* ComboBox11;  // differential pressure units
    TNumericEdit* edtStdDensity;
    TNumericEdit* edtCO2;
    TNumericEdit* edtN2;
    TNumericEdit* edtDryness;
    QLabel* lblCompressibility;
    QComboBox* cbbCompressibility;
    QWidget* pnlComposition;
    EditorGrid* Grid1;
    QLineEdit* edtSum;
    QPushButton* btnMR118Export;
    QPushButton* btnMR118Import;
    TNumericEdit* edtDPCutoff;
    QLabel* lblDPUnit;
    TNumericEdit* edtFlowCutoff;
    QLabel* lblFlowUnit;
    QGroupBox* rgFlowMeasure;
    std::array<QRadioButton*, massflow::CalculationLimit> CalculationButtons{};
    QComboBox* cbbFlowUnits;

    QComboBox* cbbDeviceType;
    TNumericEdit* edtOrifice;
    QComboBox* ComboBox8;  // device material
    std::array<TNumericEdit*, 3> DeviceCoefficients{};
    TNumericEdit* edtPipe;
    QComboBox* ComboBox9;  // pipe material
    std::array<TNumericEdit*, 3> PipeCoefficients{};
    TNumericEdit* edtRoughness;
    QLabel* lblEdgeRadius;
    TNumericEdit* edtEdgeRadius;
    QLabel* lblInterval;
    TNumericEdit* edtInterval;

    QPushButton* Button1;  // OK
    QPushButton* Button2;  // cancel

    void setVisible(bool Visible) override;

private:
    // Only declared here. FCompositionSource needs the full type where it is destroyed, so the
    // destructor has to be defined after it.
    class TCompositionSource;

    QWidget* BuildMeasurementPage();
    // The edit is a reference to a pointer, which lets the row builder store the widget it creates
    // straight into the member.
    void AddConstantRow(QGridLayout& grid, int row, massflow::TFlowPicker picker, const char* caption,
                        TNumericEdit*& edit, const char* format);
    QWidget* BuildCompositionPanel();
    QWidget* BuildDevicePage();
    void AddMaterialRows(QGridLayout& grid, int row, const char* material, const char* coefficients,
                         QComboBox*& combo, std::array<TNumericEdit*, 3>& edits, massflow::TMaterialChoice& choice);
    void FormShow();
    void ShowMaterial(QComboBox& combo, std::array<TNumericEdit*, 3>& edits, massflow::TMaterialChoice& choice,
                      const std::array<float, 3>& coefficients);
    int SelectedMedium() const;
    int SelectedCalculation() const;
    void cbbFlowMediumChange();
    void cbbDeviceTypeChange();
    void RebuildCalculation(int medium);
    void rgFlowMeasureClick();
    void UpdateUnitLabels();
    void PickChannel(massflow::TFlowPicker picker);
    void ShowSum();
    void Button1Click();
    void Refuse(const massflow::TFlowRefusal& refusal);
    void btnMR118ExportClick();
    void btnMR118ImportClick();

    // A reference, not a copy: the configuration passed to the constructor must outlive the
    // dialog.
    const TRegConfig& FConfig;
    unsigned FChannel;
    TMenuItem FInputsMenu;
    TMenuItem FInputsOrNoneMenu;
    // Kept apart from FPipeMaterial so that the shared material helpers can serve both without
    // mixing the two choices.
    massflow::TMaterialChoice FDeviceMaterial;
    massflow::TMaterialChoice FPipeMaterial;
    QVBoxLayout* FCalculationLayout = nullptr;
    QButtonGroup* FCalculationGroup = nullptr;
    std::unique_ptr<TCompositionSource> FCompositionSource;
    bool FShown = false;
};
