// The flow-computer block: validation, the two record forms and the
// gas-composition exchange text.

#include <cmath>
#include <cstring>
#include <istream>

#include "base/Regexceptions.h"
#include "base/pdec.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"

namespace {

// Checks the settings of a flow computer, turns them into a current and a legacy byte record and
// back, and exchanges the gas mixture as text lines. The two record forms place fields
// differently, so shared helpers move the geometry through a table of offsets, while each reader
// and writer handles the part that depends on Medium. The record readers check length and form
// marker before they change a member, but leave value ranges to Validate, which they do not call.
// Mixture shares are integers in hundredths of a percent, and one component order ties the name
// tables, the record and the text together.
const char* const ComponentNames[TRegAIFlowParams::ComponentCount] = {
    "CH4", "C2H6", "C3H8", "nC4H10", "iC4H10", "N", "CO2", "nC5H12", "iC5H12",
    "nC6H14", "H2", "O2", "Ar", "CO", "C2H4", "NH3", "He-4", "H2S"};
const char* const ComponentLongNames[TRegAIFlowParams::ComponentCount] = {
    "Метан (CH4)", "Этан (C2H6)", "Пропан (C3H8)", "Н-Бутан (nC4H10)", "И-Бутан (iC4H10)",
    "Азот (N)", "Диоксид углерода (CO2)", "Н-Пентан (nC5H12)", "И-Пентан (iC5H12)",
    "Н-Гексан (nC6H14)", "Водород (H2)", "Кислород (O2)", "Аргон (Ar)", "Оксид углерода (CO)",
    "Этилен (C2H4)", "Аммиак (NH3)", "Гелий (He-4)", "Сероводород (H2S)"};

constexpr std::uint32_t LegacyMagic = 0x33221100;
// Single-precision bit pattern of 1.20445, the standard density of air.
constexpr std::uint32_t AirDensityBits = 0x3F9A2B6B;

// The device's own tolerance, one step of a single around 10.
constexpr double RangeTolerance = 1.1920929e-06;

// The tolerance is needed because limits are doubles and values are singles: 0.8 held as a single
// is about 0.800000012 and would fail a plain comparison with 0.8. The negated tests count a NaN
// as in range, so rewriting them with >= and <= would change the result.
bool InRange(float value, double low, double high) noexcept {
    const double v = value;
    return !(v < low - RangeTolerance) && !(v > high + RangeTolerance);
}

const char* const Prefix = "Вычислитель расхода: параметр ";

// The parameter name and the tail become part of the format string, so a percent sign in either
// must be doubled. Only the two limits are passed as arguments.
[[noreturn]] void FailRange(const char* parameter, double low, double high, const char* tail = "") {
    throw EMervaneException(rtl::Format(std::string(Prefix) + parameter + " должен быть в диапазоне %g<=X<=%g" + tail,
                                        low, high));
}

struct BetaRange {
    double Low, High;
};
// Indexed by the device type, so the order is fixed. Validate looks up only types 4 to 8 here and
// has its own literals for 0 to 3; a changed limit for those types must be changed there.
constexpr BetaRange BetaRanges[9] = {{0.1, 0.75}, {0.1, 0.75}, {0.1, 0.75},  {0.3, 0.8}, {0.2, 0.8},
                                     {0.316, 0.775}, {0.3, 0.75}, {0.4, 0.75}, {0.4, 0.7}};

// Fields of one exchange-text line, split at semicolons outside quotes; a
// quoted field loses its quotes and "" inside stands for one quote.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // The lookahead tells a doubled quote from a closing one; the extra step of i
                // keeps the second quote of the pair from being taken as the end of the quoted
                // part.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    fields.back() += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    // A quote left open is not reported: the rest of the line, semicolons included, ends up in the
    // last field, and the caller's check of the field count has to catch it.
    return fields;
}

// The inverse of SplitFields: each inner quote is doubled, so a name holding quotes or semicolons
// comes back unchanged.
std::string QuoteField(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"') out += '"';
        out += *p;
    }
    return out + '"';
}

// Where a record form keeps the orifice and pipe geometry, which both forms
// carry whole.
struct TFlowGeometryPlaces {
    // Byte offsets from the start of the record. The two expansion entries give the first of three
    // consecutive singles, so each takes 12 bytes: in the current form 32 to 43 and 44 to 55,
    // right before the edge radius at 56.
    int Orifice, Pipe, Roughness, DeviceExpansion, PipeExpansion, EdgeRadius, EdgeCheck;
};

constexpr TFlowGeometryPlaces Geometry{20, 24, 28, 32, 44, 56, 60};
constexpr TFlowGeometryPlaces LegacyGeometry{4, 8, 16, 20, 32, 44, 48};

// Writes only the listed places; the bytes between them, such as 12 to 15 of the legacy form, rely
// on the caller having zeroed the record.
void StoreGeometry(const TRegAIFlowParams& f, const TFlowGeometryPlaces& at, std::uint8_t* r) {
    StoreF(r + at.Orifice, f.OrificeDiameter);
    StoreF(r + at.Pipe, f.PipeDiameter);
    StoreF(r + at.Roughness, f.PipeRoughness);
    for (unsigned k = 0; k < 3; ++k) {
        StoreF(r + at.DeviceExpansion + 4 * k, f.DeviceExpansion[k]);
        StoreF(r + at.PipeExpansion + 4 * k, f.PipeExpansion[k]);
    }
    StoreF(r + at.EdgeRadius, f.EdgeRadius);
    StoreF(r + at.EdgeCheck, f.EdgeCheckInterval);
}

void LoadGeometry(TRegAIFlowParams& f, const TFlowGeometryPlaces& at, const std::uint8_t* r) {
    f.OrificeDiameter = LoadF(r + at.Orifice);
    f.PipeDiameter = LoadF(r + at.Pipe);
    f.PipeRoughness = LoadF(r + at.Roughness);
    for (unsigned k = 0; k < 3; ++k) {
        f.DeviceExpansion[k] = LoadF(r + at.DeviceExpansion + 4 * k);
        f.PipeExpansion[k] = LoadF(r + at.PipeExpansion + 4 * k);
    }
    f.EdgeRadius = LoadF(r + at.EdgeRadius);
    f.EdgeCheckInterval = LoadF(r + at.EdgeCheck);
}

}  // namespace

// An index past the table gives an empty string, not a null pointer, so the result can be used as
// text without a check.
const char* FlowComponentName(unsigned component) noexcept {
    return component < TRegAIFlowParams::ComponentCount ? ComponentNames[component] : "";
}

const char* FlowComponentLongName(unsigned component) noexcept {
    return component < TRegAIFlowParams::ComponentCount ? ComponentLongNames[component] : "";
}

// The stored byte is the channel index plus one, with 0 kept for no channel: 1 stands for index 0
// and 8 for index 7.
TRegChannelRef TRegAIFlowParams::MakeChannelRef(std::uint8_t stored) noexcept {
    if (stored == 0) return {};
    return {ckAI, static_cast<std::uint32_t>(stored - 1)};
}

// The inverse of MakeChannelRef. A reference of another kind cannot be expressed in the byte and
// becomes 0, no channel. One byte can name the indexes 0 to 254.
std::uint8_t TRegAIFlowParams::ChannelRefToByte(const TRegChannelRef& ref) noexcept {
    return ref.Kind == ckAI ? static_cast<std::uint8_t>(ref.Index + 1) : 0;
}

double TRegAIFlowParams::GetFraction(unsigned component) const { return Fractions.at(component) * 0.01; }

void TRegAIFlowParams::SetFraction(unsigned component, double percent) {
    std::uint16_t& slot = Fractions.at(component);
    // The negated test also sends a NaN to zero, before the conversion to an integer. Values from
    // 100 up are clamped to 10000, so the rounded result fits the 16-bit slot; 95.5 percent is
    // stored as 9550.
    if (!(percent > 0.0))
        slot = 0;
    else if (percent >= 100.0)
        slot = 10000;
    else
        slot = static_cast<std::uint16_t>(RoundDouble(percent * 100.0));
}

std::string TRegAIFlowParams::GetFractionText(unsigned component) const {
    // Five significant digits are enough for every valid share: two decimals below 100 need at
    // most four, as in 99.99.
    return rtl::FloatToStrF(GetFraction(component), rtl::ffGeneral, 5, 0);
}

std::uint32_t TRegAIFlowParams::SumFractions() const noexcept {
    // The sum is kept in 32 bits because shares read from a record may each be as large as 65535,
    // and a 16-bit sum could wrap round to a valid total.
    std::uint32_t sum = 0;
    for (const std::uint16_t f : Fractions) sum += f;
    return sum;
}

void TRegAIFlowParams::Validate() const {
    const std::string prefix = Prefix;
    // Both diameters are tested before the ratio is formed, so the division below never sees a
    // zero or negative pipe diameter.
    if (OrificeDiameter < 0.001f)
        throw EMervaneException(prefix + "\"Диаметр отверстия СУ, м\" должен быть больше нуля");
    if (PipeDiameter < 0.001f)
        throw EMervaneException(prefix +
                                "\"Внутренний диаметр прямого участка ИТ, м\" должен быть больше нуля");
    const float beta = static_cast<float>(static_cast<double>(OrificeDiameter) / PipeDiameter);
    // The unsigned cast turns a negative type into 128 or more, so it falls through to the refusal
    // and never becomes a negative index into BetaRanges.
    const auto device = static_cast<std::uint8_t>(DeviceType);
    if (device <= 2) {
        if (!InRange(OrificeDiameter, 0.0125, 1)) FailRange("\"Диаметр отверстия СУ, м\"", 0.0125, 1);
        if (!InRange(PipeDiameter, 0.05, 1))
            FailRange("\"Внутренний диаметр прямого участка ИТ, м\"", 0.05, 1);
        if (!InRange(beta, 0.1, 0.75))
            FailRange("\"Относительный диаметр отверстия диафрагмы\"", 0.1, 0.75);
    } else if (device == 3) {
        if (!InRange(beta, 0.3, 0.8))
            FailRange("\"Относительный диаметр отверстия сопла ИСА 1932\"", 0.3, 0.8);
    } else if (device <= 8) {
        const BetaRange& r = BetaRanges[device];
        if (!InRange(beta, r.Low, r.High))
            FailRange("\"Относительный диаметр отверстия сопла\"", r.Low, r.High);
    } else {
        throw EMervaneException(prefix + "\"Тип сужающего устройства\" имеет недопустимое значение");
    }

    switch (static_cast<std::uint8_t>(Medium)) {
        case 0:
            // A constant is checked only if its channel byte is 0. With a channel assigned, the
            // constant may hold anything.
            if (StdDensityChannel == 0 && !InRange(StdDensity, 0.66, 1.05))
                FailRange("\"Плотность при стандартных условиях\"", 0.66, 1.05, " кг/м3");
            // The share is held as a part of one and checked in percent: 0.05 is tested as 5
            // against the limit of 15.
            if (N2Channel == 0 && !InRange(N2Fraction * 100.0f, 0, 15))
                throw EMervaneException(rtl::Format(
                    prefix + "\"Молярная доля азота, %%\" должен быть в диапазоне %g<=Xa<=%g мол.%%", 0.0,
                    15.0));
            if (CO2Channel == 0 && !InRange(CO2Fraction * 100.0f, 0, 15))
                throw EMervaneException(rtl::Format(
                    prefix +
                        "\"Молярная доля диоксида углерода, %%\" должен быть в диапазоне %g<=Xa<=%g мол.%%",
                    0.0, 15.0));
            if (CompressibilityMethod > 1)
                throw EMervaneException(prefix +
                                        "\"Расчет коэффициента сжимаемости\" имеет недопустимое значение");
            break;
        case 1:
        case 2:
        case 4: break;
        case 3:
            if (DrynessChannel == 0 && !InRange(Dryness, 0.71, 1)) FailRange("\"Степень сухости\"", 0.71, 1);
            break;
        case 5:
            // Integer shares allow an exact test without a tolerance: 9550 and 450 add up to 10000
            // and pass, while 9999 is refused.
            if (SumFractions() != 10000)
                throw EMervaneException(rtl::Format("Вычислитель расхода: Состав газовой смеси не равен 100%%"));
            break;
        default: throw EMervaneException(prefix + "\"Измеряемая среда\" имеет недопустимое значение");
    }

    if (device <= 2 && !InRange(EdgeCheckInterval, 1, 99))
        FailRange("\"Межконтрольный интервал радиуса входной кромки диафрагмы, годы\"", 1, 99);
}

// ---- Record forms ----

void TRegAIFlowParams::WriteRecord(std::uint8_t* r) const {
    // Clearing first gives zeros to the gaps and to the part from byte 64 that the current medium
    // does not use.
    std::memset(r, 0, RecordSize);
    r[0] = 1;
    r[1] = TempChannel;
    r[2] = PressureChannel;
    r[3] = DPChannel;
    r[4] = DensityMeterChannel;
    r[5] = PressureUnits;
    r[6] = DPUnits;
    r[7] = FlowUnits;
    StoreF(r + 8, DPCutoff);
    StoreF(r + 12, FlowCutoff);
    r[16] = static_cast<std::uint8_t>(DeviceType);
    r[17] = static_cast<std::uint8_t>(Medium);
    r[18] = FlowKind;
    StoreGeometry(*this, Geometry, r);
    // The bytes from 64 are shared by the media, so only the fields of the current one are kept.
    // The mixture is the longest, with 18 shares of two bytes in 64 to 99.
    switch (Medium) {
        case 0:
            StoreF(r + 64, N2Fraction);
            StoreF(r + 68, CO2Fraction);
            StoreF(r + 72, StdDensity);
            r[76] = static_cast<std::uint8_t>(CompressibilityMethod);
            r[77] = N2Channel;
            r[78] = CO2Channel;
            r[79] = StdDensityChannel;
            break;
        case 3:
            StoreF(r + 64, Dryness);
            r[68] = DrynessChannel;
            break;
        case 5:
            for (unsigned k = 0; k < ComponentCount; ++k) StoreU16(r + 64 + 2 * k, Fractions[k]);
            break;
        default: break;
    }
}

void TRegAIFlowParams::ReadRecord(const std::uint8_t* r, std::size_t size) {
    if (size < RecordSize) throw EMervaneInvalid(ErrAIFlowRecordShort);
    // The writer puts 1 here; the reader takes 0 as well and refuses larger markers. Both refusals
    // come before the first assignment, so a refused record leaves the object as it was.
    if (r[0] > 1) throw EMervaneInvalid(4582u);
    TempChannel = r[1];
    PressureChannel = r[2];
    DPChannel = r[3];
    DensityMeterChannel = r[4];
    PressureUnits = r[5];
    DPUnits = r[6];
    FlowUnits = r[7];
    DPCutoff = LoadF(r + 8);
    FlowCutoff = LoadF(r + 12);
    DeviceType = static_cast<std::int8_t>(r[16]);
    Medium = static_cast<std::int8_t>(r[17]);
    FlowKind = r[18];
    LoadGeometry(*this, Geometry, r);
    // Medium, just loaded, selects how the shared bytes are read. Fields of the other media keep
    // the values they had before the call.
    switch (Medium) {
        case 0:
            N2Fraction = LoadF(r + 64);
            CO2Fraction = LoadF(r + 68);
            StdDensity = LoadF(r + 72);
            CompressibilityMethod = static_cast<std::int8_t>(r[76]);
            N2Channel = r[77];
            CO2Channel = r[78];
            StdDensityChannel = r[79];
            break;
        case 3:
            Dryness = LoadF(r + 64);
            DrynessChannel = r[68];
            break;
        case 5:
            for (unsigned k = 0; k < ComponentCount; ++k) Fractions[k] = LoadU16(r + 64 + 2 * k);
            break;
        default: break;
    }
}

void TRegAIFlowParams::WriteLegacyRecord(std::uint8_t* r) const {
    std::memset(r, 0, LegacyRecordSize);
    StoreU32(r, LegacyMagic);
    StoreGeometry(*this, LegacyGeometry, r);
    const bool gas = Medium == 0;
    // The legacy form has places for these values whatever the medium, so other media get fixed
    // fill-in values. The reader loads them back only for medium 0.
    StoreF(r + 52, gas ? N2Fraction : 0.05f);
    StoreF(r + 56, gas ? CO2Fraction : 0.01f);
    if (gas)
        StoreF(r + 60, StdDensity);
    else if (Medium == 4)
        StoreU32(r + 60, AirDensityBits);
    else
        StoreF(r + 60, 0.694f);
    StoreF(r + 64, Medium == 3 ? Dryness : 1.0f);
    r[68] = TempChannel;
    r[69] = PressureChannel;
    r[70] = DPChannel;
    r[71] = DensityMeterChannel;
    r[72] = FlowKind;
    r[73] = static_cast<std::uint8_t>(DeviceType);
    r[74] = gas ? static_cast<std::uint8_t>(CompressibilityMethod) : 0;
    // The medium is kept even when its data is not: this form has no place for mixture shares or
    // for the channels of nitrogen, carbon dioxide, density and dryness.
    r[75] = static_cast<std::uint8_t>(Medium);
    r[76] = PressureUnits;
    r[77] = DPUnits;
    r[78] = FlowUnits;
    StoreF(r + 80, DPCutoff);
    StoreF(r + 84, FlowCutoff);
}

void TRegAIFlowParams::ReadLegacyRecord(const std::uint8_t* r, std::size_t size) {
    if (size < LegacyRecordSize) throw EMervaneInvalid(ErrAIFlowLegacyRecordShort);
    // A record of the right length but without the marker is refused here, before any member
    // changes.
    if (LoadU32(r) != LegacyMagic) throw EMervaneInvalid(4688u);
    LoadGeometry(*this, LegacyGeometry, r);
    TempChannel = r[68];
    PressureChannel = r[69];
    DPChannel = r[70];
    DensityMeterChannel = r[71];
    FlowKind = r[72];
    DeviceType = static_cast<std::int8_t>(r[73]);
    Medium = static_cast<std::int8_t>(r[75]);
    PressureUnits = r[76];
    DPUnits = r[77];
    FlowUnits = r[78];
    DPCutoff = LoadF(r + 80);
    FlowCutoff = LoadF(r + 84);
    if (Medium == 0) {
        N2Fraction = LoadF(r + 52);
        CO2Fraction = LoadF(r + 56);
        StdDensity = LoadF(r + 60);
        CompressibilityMethod = static_cast<std::int8_t>(r[74]);
        // The form carries constants only, so the channels are cleared. Otherwise a channel left
        // from an earlier load would take precedence and Validate would skip the constants just
        // read.
        N2Channel = CO2Channel = StdDensityChannel = 0;
    } else if (Medium == 3) {
        Dryness = LoadF(r + 64);
        DrynessChannel = 0;
    }
}

// ---- Exchange text ----

void TRegAIFlowParams::ExportMR118(rtl::TStringList& lines) const {
    // Appends one line per component, numbered from 1, zero shares included, because the import
    // expects the full list in this order. Lines already in the list stay.
    for (unsigned k = 0; k < ComponentCount; ++k)
        lines.Add(rtl::Format("%d;%s;%s", int(k + 1), QuoteField(ComponentNames[k]), GetFractionText(k)));
}

void TRegAIFlowParams::ImportMR118(std::istream& reader) {
    // The old mixture is dropped at once. If a later line fails, the shares read so far stay and
    // the rest are zero.
    Fractions = {};
    for (unsigned n = 1; n <= ComponentCount; ++n) {
        const auto fail = [n] { throw rtl::Exception(rtl::ResString{1330}, int(n)); };
        std::string line;
        if (!std::getline(reader, line)) fail();
        // A UTF-8 byte order mark can stand only at the start of the text. Left in, it would make
        // the first number unreadable.
        if (n == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        // getline removes only the line feed, so text with CR LF endings still carries the
        // carriage return. It goes before the emptiness test, so a line with nothing else counts
        // as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) fail();
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() != 3) fail();
        int number = 0;
        // The number and the name must both match the expected position, so a reordered or
        // shortened list is refused, not assigned to the wrong components.
        if (!rtl::TryStrToInt(fields[0], number) || number != int(n)) fail();
        if (fields[1] != ComponentNames[n - 1]) fail();
        double percent = 0;
        // Unlike SetFraction, which clamps, the import refuses values outside 0 to 100; the
        // negated test refuses a NaN too. The total is not checked here but in Validate.
        if (!rtl::TryStrToFloat(fields[2], percent) || !(percent >= 0.0 && percent <= 100.0)) fail();
        SetFraction(n - 1, percent);
    }
}
