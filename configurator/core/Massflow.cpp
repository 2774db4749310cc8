/*
 * Holds the decisions behind a flow settings dialog as plain functions over TRegAIFlowParams.
 * Picking a channel writes a byte into params; MediumLayout and the check on OK then ask the same
 * Has...Channel tests, so a constant replaced by a channel loses its edit and is left out of the
 * range check. TMaterialChoice keeps a list position and three coefficients in step with each
 * other. ApplyFlowEntries writes while it checks, so a caller that wants all or nothing has to
 * pass a copy. The composition import makes such a copy itself and takes over just the fractions.
 */
#include "configurator/core/Massflow.h"

#include <sstream>

#include "configurator/core/Textfiles.h"
#include "platform/Format.h"
#include "platform/Grid.h"
#include "platform/StringList.h"

namespace massflow {

// Row order matters: list position p stands for row p - 1. Some grades share all three
// coefficients, for example "30", "35" and "45" with 10.2, 10.4, -5.6, and a lookup by
// coefficients stops at the first of them. Adding a row means raising SteelGradeCount too; a count
// above the number of rows would leave zeroed entries with a null Name.
const TSteelGrade SteelGrades[SteelGradeCount] = {
    {"35Л", 10.26f, 14.0f, 0.0f, -40.0f, 700.0f},
    {"45Л", 11.6f, 0.0f, 0.0f, -40.0f, 100.0f},
    {"20ХМЛ", 9.83f, 18.812f, -14.191f, -40.0f, 600.0f},
    {"12Х18Н9ТЛ", 16.466f, 5.36f, 3.0f, -40.0f, 700.0f},
    {"15К", 10.8f, 10.0f, 0.0f, -40.0f, 600.0f},
    {"20К", 10.8f, 10.0f, 0.0f, -40.0f, 600.0f},
    {"22К", 9.142f, 34.34f, -43.526f, -40.0f, 400.0f},
    {"16ГС", 9.903f, 20.561f, -15.675f, -40.0f, 600.0f},
    {"09Г2С", 10.68f, 12.0f, 0.0f, -40.0f, 500.0f},
    {"10", 10.8f, 9.0f, -4.2f, -200.0f, 700.0f},
    {"15", 11.1f, 7.9f, -3.9f, -200.0f, 700.0f},
    {"20", 11.1f, 7.7f, -3.4f, -200.0f, 700.0f},
    {"30", 10.2f, 10.4f, -5.6f, -200.0f, 700.0f},
    {"35", 10.2f, 10.4f, -5.6f, -200.0f, 700.0f},
    {"40", 10.821f, 17.872f, -10.986f, -40.0f, 700.0f},
    {"45", 10.2f, 10.4f, -5.6f, -200.0f, 700.0f},
    {"10Г2", 9.94f, 22.667f, 0.0f, -40.0f, 400.0f},
    {"38ХА", 12.345f, 5.433f, 5.36f, -40.0f, 600.0f},
    {"40Х", 10.819f, 15.487f, -9.28f, -40.0f, 700.0f},
    {"15ХМ", 11.448f, 12.638f, -7.137f, -200.0f, 700.0f},
    {"30ХМ", 10.72f, 14.667f, 0.0f, -200.0f, 500.0f},
    {"30ХМА", 10.72f, 14.667f, 0.0f, -200.0f, 500.0f},
    {"12Х1МФ", 10.0f, 9.6f, -6.0f, -200.0f, 700.0f},
    {"25Х1МФ", 10.235f, 18.64f, -13.0f, -40.0f, 600.0f},
    {"25Х2М1Ф", 12.02f, 8.0f, 0.0f, -40.0f, 600.0f},
    {"15Х5М", 10.1f, 2.7f, 0.0f, -200.0f, 700.0f},
    {"18Х2Н4МА", 11.065f, 11.224f, -5.381f, -40.0f, 600.0f},
    {"38ХН3МФА", 11.446f, 9.574f, -4.945f, -40.0f, 700.0f},
    {"08Х13", 9.971f, 9.095f, -4.115f, -40.0f, 800.0f},
    {"12Х13", 9.557f, 11.067f, -5.0f, -40.0f, 800.0f},
    {"20Х13", 9.52f, 11.333f, 0.0f, -40.0f, 600.0f},
    {"30Х13", 9.642f, 9.6f, -4.472f, -40.0f, 800.0f},
    {"10Х14Г14Н4Т", 15.22f, 13.0f, 0.0f, -40.0f, 900.0f},
    {"08Х18Н10", 15.325f, 11.25f, 0.0f, -40.0f, 500.0f},
    {"12Х18Н9Т", 15.6f, 8.3f, -6.5f, -200.0f, 700.0f},
    {"12Х18Н10Т", 16.206f, 6.571f, 0.0f, -40.0f, 900.0f},
    {"12Х18Н12Т", 16.206f, 6.571f, 0.0f, -40.0f, 900.0f},
    {"08Х18Н10Т", 15.47f, 10.5f, 0.0f, -40.0f, 700.0f},
    {"08Х22Н6Т", 6.4f, 60.0f, 0.0f, -40.0f, 300.0f},
    {"37Х12Н8Г8МФБ", 15.8f, 0.0f, 0.0f, -40.0f, 100.0f},
    {"31Х19Н9МВБТ", 16.216f, 6.4f, 0.0f, -40.0f, 1000.0f},
    {"06ХН28МДТ", 9.153f, 30.944f, -26.478f, -40.0f, 600.0f},
    {"20Л", 11.66f, 9.0f, 0.0f, -40.0f, 700.0f},
    {"25Л", 10.75f, 12.5f, 0.0f, -40.0f, 500.0f},
    {"316 (S31600/CF8M)", 15.2f, 6.6f, 0.6f, -184.0f, 871.0f},
    {"304", 14.7f, 9.8f, 7.4f, -268.0f, 538.0f},
};

// ---- Lists ----

int MediumListIndex(const TRegInfo& info, int medium) {
    // A missing code and the first entry both give 0, so a caller cannot tell them apart from the
    // result.
    const int index = info.MediumNames.IndexOfObject(medium);
    return index < 0 ? 0 : index;
}

int CalculationCount(int medium) noexcept {
    return medium == fmNaturalGas || medium == fmAir || medium == fmGasMR118 ? 3 : 2;
}

int KeptCalculation(int previous, int medium) noexcept {
    // Going from air (3 choices) to water (2), a previous choice of 2 falls back to 0 while 1
    // survives. A previous -1, nothing selected, also becomes 0.
    return previous >= 0 && previous < CalculationCount(medium) ? previous : 0;
}

// ---- Channel pickers ----

namespace {

// Gives the byte inside params that belongs to the picker, or null for the three measured
// channels. Callers dereference without a test, so they must ask IsOptionalPicker first; a new
// picker has to be placed on the matching side of fpDensityMeter and added to the matching switch.
std::uint8_t* OptionalSlot(TRegAIFlowParams& params, TFlowPicker picker) noexcept {
    switch (picker) {
        case fpDensityMeter: return &params.DensityMeterChannel;
        case fpStdDensity: return &params.StdDensityChannel;
        case fpCO2: return &params.CO2Channel;
        case fpN2: return &params.N2Channel;
        case fpDryness: return &params.DrynessChannel;
        default: return nullptr;
    }
}

std::uint8_t* MandatorySlot(TRegAIFlowParams& params, TFlowPicker picker) noexcept {
    switch (picker) {
        case fpTemperature: return &params.TempChannel;
        case fpPressure: return &params.PressureChannel;
        case fpDiffPressure: return &params.DPChannel;
        default: return nullptr;
    }
}

}  // namespace

TRegChannelRef PickerChannel(const TRegAIFlowParams& params, TFlowPicker picker) noexcept {
    // The cast lets reading share the slot functions with StorePickerChannel. The slot is just
    // read here, so params stays unchanged.
    auto& p = const_cast<TRegAIFlowParams&>(params);
    // An optional byte is encoded, since it must also express "no channel"; MakeChannelRef and
    // ChannelRefToByte are the two directions. A mandatory byte is the bare analog input index.
    if (IsOptionalPicker(picker)) return TRegAIFlowParams::MakeChannelRef(*OptionalSlot(p, picker));
    return TRegChannelRef{ckAI, *MandatorySlot(p, picker)};
}

void StorePickerChannel(TRegAIFlowParams& params, TFlowPicker picker, const TRegChannelRef& ref) noexcept {
    // For a mandatory picker the kind of ref is dropped and PickerChannel reads it back as ckAI,
    // so ref must name an analog input whose index fits a byte.
    if (IsOptionalPicker(picker))
        *OptionalSlot(params, picker) = TRegAIFlowParams::ChannelRefToByte(ref);
    else
        *MandatorySlot(params, picker) = static_cast<std::uint8_t>(ref.Index);
}

bool PickerReplacesConstant(TFlowPicker picker) noexcept {
    // The density meter is optional too, but is left out because MediumLayout has no constant row
    // for it to replace.
    return picker == fpStdDensity || picker == fpCO2 || picker == fpN2 || picker == fpDryness;
}

TMediumLayout MediumLayout(const TRegAIFlowParams& params, const TRegInfo& info, int medium) {
    const bool buttons = info.HasFirmware_2_1_160();
    // A row the medium does not use is all false. For natural gas with a CO2 channel set, newer
    // firmware gives label and button without the edit; older firmware gives the label alone.
    const auto row = [buttons](bool used, bool channelSet) {
        return used ? TConstantRow{true, buttons, !channelSet} : TConstantRow{};
    };
    const bool gas = medium == fmNaturalGas;
    const bool steam = medium == fmSaturatedSteam;
    TMediumLayout layout;
    layout.StdDensity = row(gas, params.HasDensityChannel());
    layout.CO2 = row(gas, params.HasCO2Channel());
    layout.N2 = row(gas, params.HasN2Channel());
    layout.Dryness = row(steam, params.HasDrynessChannel());
    layout.Compressibility = gas;
    layout.Composition = medium == fmGasMR118;
    return layout;
}

// ---- Steel grades ----

void TMaterialChoice::Show(const std::array<float, 3>& coefficients) {
    // The coefficients are kept even when no grade matches, so unlisted values survive being
    // shown.
    FCoefficients = coefficients;
    FPosition = -1;
    for (int i = 0; i < SteelGradeCount; ++i) {
        const TSteelGrade& g = SteelGrades[i];
        // Exact float comparison works for values that were copied from this table. With 10.2,
        // 10.4, -5.6 the loop stops at i = 12, so a choice of "45" is shown again as "30",
        // position 13.
        if (g.A0 == coefficients[0] && g.A1 == coefficients[1] && g.A2 == coefficients[2]) {
            FPosition = i + 1;
            return;
        }
    }
}

void TMaterialChoice::Choose(int position) {
    // Positions outside the list, -1 among them, leave both the position and the coefficients as
    // they were.
    if (position < 0 || position > SteelGradeCount) return;
    FPosition = position;
    if (position == 0) return;
    const TSteelGrade& g = SteelGrades[position - 1];
    FCoefficients = {g.A0, g.A1, g.A2};
}

void TMaterialChoice::Edit(int coefficient, float value) {
    // at() throws for an index outside 0 to 2, before the position has been touched.
    FCoefficients.at(static_cast<std::size_t>(coefficient)) = value;
    // The position becomes 0 even if the typed values happen to equal a grade; a later Show with
    // them would find that grade.
    FPosition = 0;
}

// ---- OK check ----

bool InFlowRange(double value, double low, double high) noexcept {
    constexpr double Tolerance = 1.1920929e-06;
    // The value is narrowed to float first, as ApplyFlowEntries stores it, so the check sees the
    // number that is kept. An entry of 0.66 and the bound 0.66 then become the same float. The
    // tolerance is absolute: near 99 neighbouring floats lie about 7.6e-06 apart, so there it
    // makes no difference.
    const double v = static_cast<float>(value);
    return !(v < static_cast<float>(low) - Tolerance) && !(v > static_cast<float>(high) + Tolerance);
}

namespace {

TFlowRefusal RangeRefusal(int page, TFlowControl control, const char* parameter, double low, double high,
                          const char* unit) {
    // The joined text is itself the format pattern, so a literal percent sign in parameter or unit
    // must be doubled. The unit " %%" with bounds 0 and 15 ends the message in "(0 - 15 %)".
    std::string text = std::string("Параметр \"") + parameter + "\" находится вне допустимого диапазона (%g - %g";
    text += unit;
    text += ")";
    return TFlowRefusal{page, control, rtl::Format(text, low, high)};
}

std::optional<TFlowRefusal> CheckMedium(const TFlowEntries& e, const TRegAIFlowParams& p) {
    switch (e.Medium) {
        case fmNaturalGas:
            // The entered value is tested just when no channel supplies it. The checks return at
            // the first failure, so density is reported before CO2 and CO2 before nitrogen.
            if (!p.HasDensityChannel() && !InFlowRange(e.StdDensity, 0.66, 1.05))
                return RangeRefusal(0, TFlowControl::StdDensity, "Плотность при стандартных условиях", 0.66, 1.05,
                                    " кг/м3");
            if (!p.HasCO2Channel() && !InFlowRange(e.CO2Percent, 0, 15))
                return RangeRefusal(0, TFlowControl::CO2, "Молярная доля диоксида углерода", 0, 15, " %%");
            if (!p.HasN2Channel() && !InFlowRange(e.N2Percent, 0, 15))
                return RangeRefusal(0, TFlowControl::N2, "Молярная доля азота", 0, 15, " %%");
            break;
        case fmSaturatedSteam:
            if (!p.HasDrynessChannel() && !InFlowRange(e.Dryness, 0.71, 1))
                return RangeRefusal(0, TFlowControl::Dryness, "Степень сухости", 0.71, 1, " кг/кг");
            break;
        case fmGasMR118:
            // The sum counts hundredths of a percent, so 10000 is 100 %; 9999, or 99.99 %, is
            // refused.
            if (p.SumFractions() != 10000)
                return TFlowRefusal{0, TFlowControl::Composition, "Ошибка. Состав смеси не равен 100%"};
            break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TFlowRefusal> ApplyFlowEntries(const TFlowEntries& e, TRegAIFlowParams& p) {
    // These four tests come before the first assignment, so a list without a selection leaves
    // params untouched.
    if (e.PressureUnits < 0) return TFlowRefusal{0, TFlowControl::PressureUnits, {}};
    if (e.DiffPressureUnits < 0) return TFlowRefusal{0, TFlowControl::DiffPressureUnits, {}};
    if (e.FlowUnits < 0) return TFlowRefusal{0, TFlowControl::FlowUnits, {}};
    if (e.Calculation < 0) return TFlowRefusal{-1, TFlowControl::None, {}};

    p.Medium = static_cast<std::int8_t>(e.Medium);
    p.PressureUnits = static_cast<std::uint8_t>(e.PressureUnits);
    p.DPUnits = static_cast<std::uint8_t>(e.DiffPressureUnits);
    p.StdDensity = static_cast<float>(e.StdDensity);
    // Entered as percent, stored as a fraction: 2.5 becomes 0.025.
    p.N2Fraction = static_cast<float>(e.N2Percent / 100.0);
    p.CO2Fraction = static_cast<float>(e.CO2Percent / 100.0);
    p.CompressibilityMethod = static_cast<std::int8_t>(e.Compressibility);
    p.Dryness = static_cast<float>(e.Dryness);
    // CheckMedium needs the channels and fractions already in params. A refusal here leaves the
    // values above stored and the device and pipe fields below at their former values.
    if (auto refusal = CheckMedium(e, p)) return refusal;

    // Without a selection the old type stays and the remaining fields are still stored; the
    // refusal follows further down.
    if (e.DeviceType >= 0) p.DeviceType = static_cast<std::int8_t>(e.DeviceType);
    p.DPCutoff = static_cast<float>(e.DiffPressureCutoff);
    p.FlowCutoff = static_cast<float>(e.FlowCutoff);
    // Lengths are entered in millimetres and stored in metres: 50 becomes 0.05.
    p.OrificeDiameter = static_cast<float>(e.OrificeMm / 1000.0);
    p.DeviceExpansion = e.DeviceExpansion;
    p.PipeDiameter = static_cast<float>(e.PipeMm / 1000.0);
    p.PipeExpansion = e.PipeExpansion;
    p.PipeRoughness = static_cast<float>(e.RoughnessMm / 1000.0);
    p.EdgeRadius = static_cast<float>(e.EdgeRadiusMm / 1000.0);
    p.EdgeCheckInterval = static_cast<float>(e.EdgeCheckInterval);
    if (e.DeviceType < 0)
        return TFlowRefusal{1, TFlowControl::DeviceType,
                            "Ошибка. Параметр \"Тип сужающего устройства\" имеет недопустимое значение"};
    // The interval is stored for every device type, but its range matters just for types 0 to 2.
    // The unit is empty because the parameter's name already ends in it.
    if (HasEdgeRows(e.DeviceType) && !InFlowRange(e.EdgeCheckInterval, 1, 99))
        return RangeRefusal(1, TFlowControl::EdgeCheckInterval,
                            "Межконтрольный интервал радиуса входной кромки диафрагмы, годы", 1, 99, "");

    p.FlowKind = static_cast<std::uint8_t>(e.Calculation);
    // The kind and units of flow are stored last, once nothing has been refused. A calculation of
    // 3 or more keeps the former units.
    if (e.Calculation < CalculationLimit) p.FlowUnits = static_cast<std::uint8_t>(e.FlowUnits);
    return std::nullopt;
}

// ---- Composition ----

std::string CompositionSumText(const TRegAIFlowParams& params) {
    // The sum is turned from hundredths into percent, with one decimal at least and two at most:
    // 9950 gives 99.5 and 9999 gives 99.99.
    return rtl::FormatGridNumber(params.SumFractions() / 100.0, "0.0#");
}

void ExportCompositionFile(const TRegAIFlowParams& params, const std::string& fileName) {
    rtl::TStringList lines;
    params.ExportMR118(lines);
    SaveTextLines(fileName, lines);
}

void ImportCompositionFile(TRegAIFlowParams& params, const std::string& fileName) {
    ImportCompositionLines(params, LoadTextLines(fileName));
}

void ImportCompositionLines(TRegAIFlowParams& params, const rtl::TStringList& lines) {
    std::istringstream text(lines.Text());
    // Parsing fills a copy, so an exception partway leaves params as it was. Taking back just
    // Fractions also drops whatever else the parser may set. The sum is not tested at this point;
    // CheckMedium does that on OK.
    TRegAIFlowParams fresh = params;
    fresh.ImportMR118(text);
    params.Fractions = fresh.Fractions;
}

}  // namespace massflow
