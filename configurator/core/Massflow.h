#pragma once
// What the flow computer dialog decides, free of widgets: the lists it
// offers, which rows a medium shows, the eight channel pickers and how each
// stores its pick, the steel grades of the material lists, the check of
// its entries on OK, and the gas-composition exchange file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/Regconfig.h"
#include "platform/StringTable.h"

inline const rtl::StringTable MassFlowTexts{{
    {1316, "Файлы CSV (*.csv)|*.csv"},
}};

namespace massflow {

// ---- Lists ----

inline constexpr int PressureUnitCount = 8;
inline constexpr const char* const* PressureUnitTexts = FlowPressureUnitTexts;
inline constexpr int FlowUnitCount = 6;
// Mass units for qm, volume units for qv and qc.
inline const char* const* FlowUnitTexts(int calculation) noexcept {
    return calculation == 0 ? FlowMassUnitTexts : FlowVolumeUnitTexts;
}
inline constexpr int CalculationLimit = 3;
inline constexpr const char* const* CalculationTexts = FlowCalculationTexts;
inline constexpr int DeviceTypeCount = 9;
inline constexpr const char* const* DeviceTypeTexts = FlowDeviceTypeTexts;
inline constexpr int CompressibilityCount = 2;
inline constexpr const char* const* CompressibilityTexts = FlowCompressibilityTexts;

enum TFlowMedium : int { fmNaturalGas = 0, fmWater, fmSuperheatedSteam, fmSaturatedSteam, fmAir, fmGasMR118 };

// The medium list's position of a code, the first entry when the list
// lacks it.
int MediumListIndex(const TRegInfo& info, int medium);
// 3 for the media that also offer qc, else 2.
int CalculationCount(int medium) noexcept;
// The choice kept across a rebuild of the calculation group.
int KeptCalculation(int previous, int medium) noexcept;
// Orifice plates only have an inlet edge to check.
inline bool HasEdgeRows(int deviceType) noexcept { return deviceType >= 0 && deviceType <= 2; }

// ---- Channel pickers ----

enum TFlowPicker : int {
    fpTemperature,
    fpPressure,
    fpDiffPressure,
    fpDensityMeter,
    fpStdDensity,
    fpCO2,
    fpN2,
    fpDryness,
};
inline constexpr int FlowPickerCount = 8;

// The three measured channels always name an input; the others may be none.
inline bool IsOptionalPicker(TFlowPicker picker) noexcept { return picker >= fpDensityMeter; }
TRegChannelRef PickerChannel(const TRegAIFlowParams& params, TFlowPicker picker) noexcept;
// A mandatory picker keeps the index, an optional one the number or 0.
void StorePickerChannel(TRegAIFlowParams& params, TFlowPicker picker, const TRegChannelRef& ref) noexcept;
// The constant a picker can replace: its edit shows only while no channel is set.
bool PickerReplacesConstant(TFlowPicker picker) noexcept;

// What the first page shows of the four constants' rows for a medium.
struct TConstantRow {
    bool Label = false;
    bool Button = false;
    bool Edit = false;
};
struct TMediumLayout {
    TConstantRow StdDensity, CO2, N2, Dryness;
    bool Compressibility = false;
    bool Composition = false;
};
TMediumLayout MediumLayout(const TRegAIFlowParams& params, const TRegInfo& info, int medium);

// ---- Steel grades ----

struct TSteelGrade {
    const char* Name;
    float A0, A1, A2;
    float Low, High;  // application bounds, kept with the grade
};
inline constexpr int SteelGradeCount = 46;
extern const TSteelGrade SteelGrades[SteelGradeCount];
inline constexpr const char* NoSteelText = "<Выберите>";

// A material list and its three coefficient edits. Position 0 is
// "<Выберите>", p >= 1 grade p - 1, -1 nothing selected.
class TMaterialChoice {
public:
    // The position of the grade whose constants equal these exactly, -1
    // when none does.
    void Show(const std::array<float, 3>& coefficients);
    // A grade fills the coefficients; "<Выберите>" changes nothing.
    void Choose(int position);
    // An edit changed by hand: no grade holds the values any more.
    void Edit(int coefficient, float value);
    int Position() const noexcept { return FPosition; }
    const std::array<float, 3>& Coefficients() const noexcept { return FCoefficients; }

private:
    int FPosition = -1;
    std::array<float, 3> FCoefficients{};
};

// ---- OK check ----

// The controls as the user left them; -1 for a list with nothing selected.
struct TFlowEntries {
    int PressureUnits = -1;
    int DiffPressureUnits = -1;
    int FlowUnits = -1;
    int Calculation = -1;
    int Medium = 0;
    double StdDensity = 0;
    double N2Percent = 0;
    double CO2Percent = 0;
    int Compressibility = 0;
    double Dryness = 0;
    int DeviceType = -1;
    double DiffPressureCutoff = 0;
    double FlowCutoff = 0;
    double OrificeMm = 0;
    std::array<float, 3> DeviceExpansion{};
    double PipeMm = 0;
    std::array<float, 3> PipeExpansion{};
    double RoughnessMm = 0;
    double EdgeRadiusMm = 0;
    double EdgeCheckInterval = 0;
};

enum class TFlowControl {
    None,
    PressureUnits,
    DiffPressureUnits,
    FlowUnits,
    Calculation,
    StdDensity,
    CO2,
    N2,
    Dryness,
    Composition,
    DeviceType,
    EdgeCheckInterval,
};

struct TFlowRefusal {
    int Page = 0;  // 0 the measurement, 1 the primary device, -1 no page change
    TFlowControl Control = TFlowControl::None;
    std::string Message;  // empty: the control is focused without a box
};

// Stores the entries into params in the dialog's order and stops at the
// first refusal, which it returns; values stored before it stay. None: the
// dialog may close with OK.
std::optional<TFlowRefusal> ApplyFlowEntries(const TFlowEntries& entries, TRegAIFlowParams& params);

// Half-open at neither end, with the device's tolerance on 32-bit values.
bool InFlowRange(double value, double low, double high) noexcept;

// ---- Composition ----

// The sum of the fractions as the dialog shows it: "100,0".
std::string CompositionSumText(const TRegAIFlowParams& params);
// The 18 lines as UTF-8 with a byte-order mark and CR LF; the target is
// replaced only once the whole file is written.
void ExportCompositionFile(const TRegAIFlowParams& params, const std::string& fileName);
// Replaces the fractions of params only when the whole file reads; a bad
// line raises rtl::Exception naming it.
void ImportCompositionFile(TRegAIFlowParams& params, const std::string& fileName);
// The same over the file's lines.
void ImportCompositionLines(TRegAIFlowParams& params, const rtl::TStringList& lines);

}  // namespace massflow
