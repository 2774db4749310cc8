// The general-info and device-info records the recorder describes itself
// with, and the per-item capability records that follow them.

#include <cstring>
#include <utility>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"

namespace {


std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t U32BE(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}
float F32(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void Require(bool ok, std::uint32_t code) {
    if (!ok) throw EMervaneInvalid(code);
}

// The stored count, refused above the layout's limit.
std::uint8_t Limited(std::uint8_t stored, unsigned limit, std::uint32_t code) {
    Require(stored <= limit, code);
    return stored;
}

// The version bands every record reader accepts.
void CheckSupportedVersion(std::uint32_t v) {
    if (v < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion1x && v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    if (v >= RegVersion(2, 0, 0) && v > MaxVersion2x && !IsFirmwareLine22(v))
        throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

// Model of the fixed-layout devices by physical inputs and discrete outputs;
// 0 for a pair that names none.
std::uint32_t ModelFromPair(std::uint32_t physicalAI, std::uint32_t dos) {
    if (physicalAI == 4 && dos == 8) return 1;
    if (physicalAI == 8 && dos == 8) return 2;
    if (physicalAI == 8 && dos == 16) return 3;
    if (physicalAI == 12 && dos == 8) return 4;
    if (physicalAI == 12 && dos == 16) return 5;
    return 0;
}

// Refusal codes of the general-info record, one set per firmware band.
struct GeneralCodes {
    std::uint32_t Short, Zero, Model, Descriptors, Counts, Sizes;
};
constexpr GeneralCodes Codes13{3551, 3560, 3577, 3592, 3619, 3621};
constexpr GeneralCodes Codes16{3648, 3657, 3679, 3694, 3722, 3724};
constexpr GeneralCodes Codes18{3752, 3762, 3772, 0, 3805, 3807};
constexpr GeneralCodes Codes19{3832, 3841, 3861, 3876, 3904, 3906};
constexpr GeneralCodes Codes110{3934, 3943, 3959, 3967, 0, 0};

// Refusal codes of the device-info record, one set per form; 0 where the
// form has no such test.
struct DeviceCodes {
    std::uint32_t Length, Model, KnownModel, Pages, TrendsZero, Trends, Summators, Counters,
        Totalisers, Timers, Schedule, ModelD, Regulators, Tags, LastZero;
};
constexpr DeviceCodes CodesA{4178, 0, 0, 4202, 0, 4206, 0, 0, 0, 0, 0, 0, 0, 0, 4251};
constexpr DeviceCodes CodesB{4259, 0, 0, 4268, 0, 4272, 4280, 4284, 0, 0, 0, 0, 0, 0, 4303};
constexpr DeviceCodes CodesC16{4311, 0, 0, 4320, 0, 4324, 4332, 4336, 0, 4343, 0, 0, 0, 0, 4385};
constexpr DeviceCodes CodesC17{4393, 0, 0, 4402, 0, 4406, 4414, 4418, 0, 4425, 0, 0, 0, 0, 4455};
constexpr DeviceCodes CodesC18{4463, 0, 0, 4472, 0, 4476, 4484, 4488, 0, 4495, 0, 0, 0, 0, 4532};
constexpr DeviceCodes CodesD{4540, 0, 0, 4549, 0, 4553, 4561, 4565, 4620, 4570, 4602, 4615, 0, 0, 4627};
constexpr DeviceCodes CodesE{4639, 0, 0, 4654, 4659, 4659, 4672, 4676, 0, 4683, 0, 0, 0, 0, 0};
constexpr DeviceCodes CodesF{4709, 0, 0, 4724, 4728, 0, 4759, 4763, 4767, 4772, 0, 0, 0, 4779, 0};
constexpr DeviceCodes CodesG{4838, 4852, 4857, 4865, 4869, 4878, 4893, 4897, 4901, 4906, 0, 0, 0, 4913, 0};
constexpr DeviceCodes CodesH{5015, 5034, 5039, 5047, 5051, 5060, 5075, 5079, 5083, 5088, 0, 0, 5095, 5104, 0};

void SchemeSizeForModel(std::uint32_t model, std::uint32_t& width, std::uint32_t& height) {
    if (model == 21 || model == 50) {
        width = 800;
        height = 568;
    } else if (model == 51) {
        width = 600;
        height = 768;
    } else {
        width = height = 0;
    }
}

// Where a form of the general record keeps the sensor masks; -1: a form
// without pyrometers.
struct SensorMaskPlaces {
    int Wiring, Thermocouple, ColdJunction, RTDType, RTDNominal, Pyrometer, MaxExpression;
};

void ReadSensorMasks(TRegInfo& info, const SensorMaskPlaces& at, const std::uint8_t* r) {
    info.WiringMask = r[at.Wiring];
    info.ThermocoupleMask = U16(r + at.Thermocouple);
    info.ColdJunctionMask = r[at.ColdJunction];
    info.RTDTypeMask = r[at.RTDType];
    info.RTDNominalMask = r[at.RTDNominal];
    if (at.Pyrometer >= 0) info.PyrometerMask = r[at.Pyrometer];
    info.MaxExpressionLength = r[at.MaxExpression];
}

// A record refused halfway leaves the description as it was.
template <class Decode>
std::size_t DecodeIntoCopy(TRegInfo& info, Decode decode, const std::uint8_t* bytes, std::size_t length) {
    TRegInfo work;
    work.Assign(info);
    const std::size_t result = (work.*decode)(bytes, length);
    info.Assign(std::move(work));
    return result;
}

}  // namespace

// ---- General-info record ----

std::size_t TRegInfo::DecodeGeneralInfo(const std::uint8_t* bytes, std::size_t length) {
    return DecodeIntoCopy(*this, &TRegInfo::DecodeGeneralInfoInPlace, bytes, length);
}

std::size_t TRegInfo::DecodeGeneralInfoInPlace(const std::uint8_t* r, std::size_t length) {
    const std::uint32_t v = FirmwareVersion;
    CheckSupportedVersion(v);

    const bool is2x = v >= RegVersion(2, 0, 0);
    std::size_t aiEntries = 0;
    std::size_t diEntries = 0;
    std::size_t form = 0;

    if (v < RegVersion(1, 8, 0) || (v >= RegVersion(1, 9, 0) && v < RegVersion(1, 10, 0))) {
        const bool form188 = v < RegVersion(1, 6, 0);
        const GeneralCodes& c = form188 ? Codes13 : (v < RegVersion(1, 9, 0) ? Codes16 : Codes19);
        form = form188 ? 188 : 207;
        const std::size_t n = form188 ? 9 : 10;
        // Offsets of the tail differ by the pyrometer byte the long form has.
        const std::size_t t = form188 ? 174 : 192;
        const std::size_t k = form188 ? 0 : 1;  // shift after the pyrometer byte

        Require(length >= form, c.Short);
        Require(U32(r + 1) != 0 && U32(r + 5) != 0 && r[11] != 0 && U16(r + 9) != 0, c.Zero);
        MeasuringFlags = r[0];
        MeasuringWord = U32(r + 1);
        MeasuringFirmwareVersion = U32(r + 5);
        const std::uint8_t physical = r[t + 8 + k];
        const std::uint8_t dos = r[t + 12 + k];
        std::uint32_t model = ModelFromPair(physical, dos);
        if (model == 1 && v >= RegVersion(1, 7, 0) && v < RegVersion(1, 8, 0)) model = 8;
        if (model == 0 && v >= RegVersion(1, 9, 0) && physical == 0) {
            // Devices without physical inputs; the count test below still
            // refuses them, as the fixed layouts cannot describe them.
            if (dos == 8) model = 6;
            if (dos == 16) model = 7;
        }
        Require(model != 0, c.Model);
        MeasuringModelCode = ModelCode = model;
        TimeStepMs = U16(r + 9);

        Require(r[11] == n, c.Descriptors);
        Signals.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            Signals[i].Decode(v, static_cast<unsigned>(i), r + 12 + 18 * i, 18);

        ReadSensorMasks(*this, {0, 1, 3, 4, 5, form188 ? -1 : 6, 6 + static_cast<int>(k)}, r + t);
        aiEntries = r[t + 7 + k];
        PhysicalAICount = physical;
        LegacyAIRecordSize = r[t + 9 + k];
        DICount = r[t + 10 + k];
        LegacyDIRecordSize = r[t + 11 + k];
        DOCount = dos;
        LegacyDORecordSize = r[t + 13 + k];
        Require(aiEntries != 0 && DICount != 0 && DOCount != 0 && PhysicalAICount != 0 &&
                    aiEntries >= PhysicalAICount,
                c.Counts);
        Require(LegacyAIRecordSize >= 10 && LegacyDIRecordSize != 0 && LegacyDORecordSize != 0,
                c.Sizes);
        GeneralByte41 = 0;
        GeneralByte42 = 2;
        AOCount = 0;
        PowerSupplyCount = 0;
        diEntries = DICount;
    } else if (v < RegVersion(1, 11, 0)) {
        const bool v18 = v < RegVersion(1, 9, 0);
        const GeneralCodes& c = v18 ? Codes18 : Codes110;
        form = 28;
        if (v18) {
            Require(length >= 28, c.Short);
            Require(U32(r) != 0 && U32(r + 4) != 0 && r[11] != 0 && r[10] != 0 && length == 28,
                    c.Zero);
        } else {
            Require(length == 28, c.Short);
            Require(U32(r) != 0 && U32(r + 4) != 0 && r[11] != 0 && r[10] != 0, c.Zero);
        }
        MeasuringWord = U32(r);
        MeasuringFirmwareVersion = U32(r + 4);
        const std::uint8_t model = r[8];
        Require(v18 ? (model == 6 || model == 7) : (model >= 1 && model <= 7), c.Model);
        MeasuringModelCode = ModelCode = model;
        MeasuringFlags = r[9];
        TimeStepMs = r[10];
        if (!v18) Require(r[11] != 0, c.Descriptors);
        Signals.clear();
        Signals.resize(r[11]);

        ReadSensorMasks(*this, {12, 14, 13, 16, 17, 18, 19}, r);
        aiEntries = r[20];
        PhysicalAICount = r[21];
        DICount = r[23];
        DOCount = r[25];
        if (v18) {
            LegacyAIRecordSize = r[22];
            LegacyDIRecordSize = r[24];
            LegacyDORecordSize = r[26];
            Require(aiEntries != 0 && DICount != 0 && DOCount != 0 && PhysicalAICount != 0 &&
                        aiEntries >= PhysicalAICount,
                    c.Counts);
            Require(LegacyAIRecordSize >= 10 && LegacyDIRecordSize != 0 && LegacyDORecordSize != 0,
                    c.Sizes);
        } else {
            GeneralByte11 = r[27];
        }
        GeneralByte42 = static_cast<std::uint8_t>(aiEntries - PhysicalAICount);
        GeneralByte41 = 0;
        AOCount = 0;
        PowerSupplyCount = 0;
        diEntries = DICount;
    } else {
        form = 48;
        Require(length >= 48, 4016);
        Require(U32(r) != 0 && U32(r + 4) != 0 && r[10] != 0, 4028);
        MeasuringWord = U32(r);
        MeasuringFirmwareVersion = U32(r + 4);
        MeasuringModelCode = ModelCode = r[8];
        MeasuringFlags = r[9];
        TimeStepMs = r[10];
        GeneralByte11 = r[11];
        const bool wide = v >= RegVersion(2, 1, 150) && !IsFirmwareLine22(v);
        Require(r[12] <= (wide ? 24 : 16), wide ? 4057 : 4051);
        Signals.clear();
        Signals.resize(r[12]);

        ReadSensorMasks(*this, {13, 14, 16, 18, 20, 17, 22}, r);
        GeneralValue24 = F32(r + 24);
        GeneralValue28 = F32(r + 28);
        for (std::size_t i = 0; i < ModuleSlots.size(); ++i) {
            Require(r[32 + i] <= 21, 4079);
            ModuleSlots[i] = r[32 + i];
        }
        PhysicalAICount = r[38];
        DICount = r[39];
        aiEntries = r[40];
        GeneralByte41 = r[41];
        GeneralByte42 = r[42];
        AOCount = r[43];
        diEntries = r[44];
        DOCount = r[45];
        PowerSupplyCount = r[46];
    }

    AIChannels.resize(aiEntries);
    AOChannels.resize(AOCount, TRegAOChannelInfo(0));
    DIChannels.resize(diEntries);
    DOChannels.resize(is2x ? std::size_t(DOCount) + ExtraDOCount : DOCount, TRegDOChannelInfo(2));
    PowerSupplyChannels.resize(PowerSupplyCount);

    MinDecimals = (is2x && v >= RegVersion(2, 1, 48)) ? 0 : 1;
    MaxDecimals = 6;
    return form;
}

// ---- Device-info record ----

std::size_t TRegInfo::DecodeDeviceInfo(const std::uint8_t* bytes, std::size_t length) {
    return DecodeIntoCopy(*this, &TRegInfo::DecodeDeviceInfoInPlace, bytes, length);
}

std::size_t TRegInfo::DecodeDeviceInfoInPlace(const std::uint8_t* r, std::size_t length) {
    Require(length >= 12, 4156);
    const std::uint32_t v = U32(r + 4);
    FirmwareVersion = v;
    CheckSupportedVersion(v);

    enum Form { A, B, C, D, E, F, G, H } form;
    const DeviceCodes* c;
    bool lengthOk;
    if (v < RegVersion(1, 5, 0)) {
        form = A, c = &CodesA, lengthOk = length == 34;
    } else if (v < RegVersion(1, 6, 0)) {
        form = B, c = &CodesB, lengthOk = length >= 40;
    } else if (v < RegVersion(1, 7, 0)) {
        form = C, c = &CodesC16, lengthOk = length >= 44;
    } else if (v < RegVersion(1, 8, 0)) {
        form = C, c = &CodesC17, lengthOk = length >= 44;
    } else if (v < RegVersion(1, 9, 0)) {
        form = C, c = &CodesC18, lengthOk = length == 44;
    } else if (v < RegVersion(2, 0, 0)) {
        form = D, c = &CodesD, lengthOk = length >= 44;
    } else if (v < RegVersion(2, 1, 25)) {
        form = E, c = &CodesE, lengthOk = length >= 28;
    } else if (v < RegVersion(2, 1, 100) || IsFirmwareLine22(v)) {
        form = F, c = &CodesF, lengthOk = length >= 32;
    } else if (v < RegVersion(2, 1, 150)) {
        form = G, c = &CodesG, lengthOk = length == 44;
    } else {
        form = H, c = &CodesH, lengthOk = length == 44 || length == 64;
    }
    Require(lengthOk, c->Length);

    Options = U32(r + 8);
    HardwareVersion = U32(r);

    const bool line22 = IsFirmwareLine22(v);
    if (v < RegVersion(2, 1, 10))
        FirmwareLimit = 0;
    else if (v < RegVersion(2, 1, 90) || line22)
        FirmwareLimit = 15;
    else
        FirmwareLimit = 30;

    std::size_t result = 44;
    if (form == A) {
        DisplayPageCount = Limited(r[12], 4, c->Pages);
        TrendsPerPage = Limited(r[13], 6, c->Trends);
        FactoryNumber = U32(r + 14);
        for (std::size_t i = 0; i < 4; ++i) IdWords[i] = U32BE(r + 18 + 4 * i);
        Require(DisplayPageCount != 0 && TrendsPerPage != 0, c->LastZero);
        DeviceWord = SummatorCount = CounterCount = TimerCount = TotaliserCount = 0;
        SerialPortCount = MaxFilterSeconds = 0;
        Brand = 1;
        if (const std::uint32_t model = ModelFromPair(PhysicalAICount, DOCount); model != 0)
            ModelCode = MeasuringModelCode = model;
        result = 34;
    } else if (form == B || form == C || form == D) {
        DeviceWord = U32(r + 12);
        DisplayPageCount = Limited(r[16], 4, c->Pages);
        TrendsPerPage = Limited(r[17], 6, c->Trends);
        SummatorCount = Limited(r[18], 4, c->Summators);
        CounterCount = Limited(r[19], 4, c->Counters);
        const std::size_t numberAt = form == B ? 20 : 24;
        if (form == B) {
            TimerCount = 0;
            TotaliserCount = 0;
            SerialPortCount = 0;
            Brand = 1;
            result = 40;
        } else {
            TimerCount = Limited(r[20], 8, c->Timers);
            if (form == C) {
                SerialPortCount = v >= RegVersion(1, 8, 0) ? r[21] : 0;
                TotaliserCount = 0;
                ScheduleItemCount = (Options & 0x1) ? 12 : 0;
            } else {
                ScheduleItemCount = Limited(r[21], 12, c->Schedule);
                Require(r[22] >= 1 && r[22] <= 7, c->ModelD);
                ModelCode = r[22];
                TotaliserCount = Limited(r[23], 4, c->Totalisers);
                SerialPortCount = ((Options & 0x10) ? 0 : 1) + ((Options & 0x20) ? 0 : 1);
            }
            if (Options & 0x800)
                Brand = 1;
            else if (Options & 0x1000)
                Brand = 2;
            else
                Brand = (v >= RegVersion(1, 6, 0) && v <= RegVersion(1, 6, 2, 255)) ? 1 : 2;
        }
        FactoryNumber = U32(r + numberAt);
        for (std::size_t i = 0; i < 4; ++i) IdWords[i] = U32(r + numberAt + 4 + 4 * i);
        Require(DisplayPageCount != 0 && TrendsPerPage != 0, c->LastZero);
        MaxFilterSeconds = 13;
    } else {
        // Firmware 2.x: forms E to H share the first 28 bytes. A 44-byte
        // form H record reads its missing tail as zeros.
        std::uint8_t rec[64] = {};
        std::memcpy(rec, r, length < sizeof rec ? length : sizeof rec);

        DeviceWord = U32(rec + 12);
        DisplayPageCount = Limited(rec[16], 8, c->Pages);
        unsigned trendLimit = 20;
        std::uint32_t trendCode = c->Trends;
        if (form == E) {
            trendLimit = 12;
        } else if (form == F) {
            if (line22) {
                trendCode = 4737;
            } else if (v < RegVersion(2, 1, 90)) {
                trendLimit = 12;
                trendCode = 4732;
            } else {
                trendLimit = 16;
                trendCode = 4742;
            }
        }
        Require(rec[17] != 0, c->TrendsZero);
        TrendsPerPage = Limited(rec[17], trendLimit, trendCode);
        SummatorCount = Limited(rec[18], 4, c->Summators);
        CounterCount = Limited(rec[19], 4, c->Counters);
        TimerCount = Limited(rec[20], 8, c->Timers);
        SerialPortCount = rec[21];
        MaxFilterSeconds = rec[22];
        Brand = rec[23];
        FactoryNumber = U32(rec + 24);
        ScheduleItemCount = (Options & 0x1) ? 12 : 0;
        TagCount = TagWord = 0;
        ExtraAOCount = ExtraDOCount = 0;
        RegulatorCount = 0;
        if (form == E) {
            TotaliserCount = 0;
            ModelCode = 21;
            result = 28;
        } else {
            TotaliserCount = Limited(rec[28], 16, c->Totalisers);
            if (v >= RegVersion(2, 1, 53) && (Options & 0x2000)) {
                Require(rec[29] == 4, c->Tags);
                TagCount = rec[29];
                TagWord = U16(rec + 30);
            }
        }
        if (form == F) {
            ModelCode = 21;
            result = 32;
            if (v >= RegVersion(2, 1, 91) && !line22) {
                if (Options & 0x4000) {
                    SchemeWord = 0;
                    MaxSchemeElements = 64;
                    SchemeSizeForModel(ModelCode, SchemeWidth, SchemeHeight);
                } else {
                    SchemeWidth = SchemeHeight = 0;
                }
            }
        }
        if (form == G || form == H) {
            Require(rec[32] == 21 || rec[32] == 50 || rec[32] == 51, c->Model);
            Require(IsKnownModelCode(rec[32]), c->KnownModel);
            ModelCode = rec[32];
            ModelVariant = rec[33];
            ExtraAOCount = rec[34];
            ExtraDOCount = rec[35];
            UserTablePointTotal = U16(rec + 36);
            UserTablePointsPerTable = U16(rec + 38);
            UserTableCount = rec[40];
            if (form == H) {
                if (Options & 0x2000000) {
                    RegulatorCount = Limited(rec[44], 16, c->Regulators);
                }
            }
            SchemeWord = U16(rec + 42);
            if (Options & 0x4000) {
                if (v >= RegVersion(2, 1, 128))
                    MaxSchemeElements = rec[41];
                else if (v >= RegVersion(2, 1, 126))
                    MaxSchemeElements = 128;
                else
                    MaxSchemeElements = 64;
                if (form == H && v >= RegVersion(2, 1, 158)) {
                    SchemeWidth = U16(rec + 46);
                    SchemeHeight = U16(rec + 48);
                } else {
                    SchemeSizeForModel(ModelCode, SchemeWidth, SchemeHeight);
                }
            } else {
                MaxSchemeElements = 0;
                if (form == H) SchemeWidth = SchemeHeight = 0;
            }
            if (form == G && (Brand == 0 || Brand == 2) && ModelCode == 51 &&
                (FactoryNumber == 7636 || FactoryNumber == 7638))
                Options |= 0x100000;
            if (form == H) InterfaceMask = rec[50];
            result = 44;
        }
    }

    if (form <= D) {
        TagCount = TagWord = 0;
        ExtraAOCount = ExtraDOCount = 0;
        RegulatorCount = 0;
    }
    return result;
}

// ---- Per-item records ----
// Each record is decoded into a copy of its entry, so a refused record
// leaves the entry as it was.

void TRegInfo::DecodeSignalInfo(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    Require(index < Signals.size(), 5192);
    TRegAIChannelSignalSupportInfo entry = Signals[index];
    entry.Decode(MeasuringFirmwareVersion, static_cast<unsigned>(index), bytes, size);
    Signals[index] = std::move(entry);
}

namespace {

// The channel's record over the entry as it stands; the device's versions
// decide the layout and whether the record names its own kind.
void DecodeAIEntry(const TRegInfo& info, std::size_t index, TRegInfo::TRegAIChannelInfo& entry,
                   const std::uint8_t* bytes, std::size_t size) {
    entry.Decode({info.FirmwareVersion, info.MeasuringFirmwareVersion}, bytes, size, info.Signals.size());
    const std::uint32_t m = info.MeasuringFirmwareVersion;
    if (m < RegVersion(1, 1, 0)) throw EMervaneUnsupportedOldVer(m);
    const bool recordCarriesKind = (m >= RegVersion(1, 8, 0) && m < RegVersion(1, 9, 0)) || m >= RegVersion(1, 10, 0);
    if (!recordCarriesKind) {
        if (index < info.PhysicalAICount) {
            entry.Kind = 0;
            entry.Number = static_cast<std::uint8_t>(index);
        } else {
            entry.Kind = 3;
            entry.Number = static_cast<std::uint8_t>(index - info.PhysicalAICount);
        }
    }
}

void RequireDOIndex(const TRegInfo& info, std::size_t index) {
    // The list may be shorter than the counts say when the general-info
    // record was not decoded first; never index past it.
    Require(index < std::size_t(info.DOCount) + info.ExtraDOCount && index < info.DOChannels.size(), 5255);
}

}  // namespace

void TRegInfo::DecodeAIChannelInfo(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    Require(index < AIChannels.size(), 5204);
    TRegAIChannelInfo entry = AIChannels[index];
    DecodeAIEntry(*this, index, entry, bytes, size);
    AIChannels[index] = std::move(entry);
}

void TRegInfo::DecodeAIChannelInfoInPlace(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    Require(index < AIChannels.size(), 5204);
    DecodeAIEntry(*this, index, AIChannels[index], bytes, size);
}

void TRegInfo::DecodeDIChannelInfo(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    Require(index < DIChannels.size(), 5243);
    TRegDIChannelInfo entry;
    entry.Assign(DIChannels[index]);
    entry.Decode(MeasuringFirmwareVersion, bytes, size);
    DIChannels[index].Assign(entry);
}

void TRegInfo::DecodeDIChannelInfoInPlace(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    Require(index < DIChannels.size(), 5243);
    DIChannels[index].Decode(MeasuringFirmwareVersion, bytes, size);
}

void TRegInfo::DecodeDOChannelInfo(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    RequireDOIndex(*this, index);
    TRegDOChannelInfo entry = DOChannels[index];
    entry.Decode(MeasuringFirmwareVersion, bytes, size);
    DOChannels[index] = entry;
}

void TRegInfo::DecodeDOChannelInfoInPlace(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    RequireDOIndex(*this, index);
    DOChannels[index].Decode(MeasuringFirmwareVersion, bytes, size);
}
