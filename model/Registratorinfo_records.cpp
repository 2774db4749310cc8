// Channel capability records: signal descriptors, analog- and discrete-input
// records, output and power-supply records, with their per-version layouts.

#include <algorithm>
#include <cstring>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace {


float ReadFloat(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);  // little-endian hosts only, as the whole tree
    return f;
}

void PutFloat(std::uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Comparisons of the analog-input version words: a word of 0 means no
// version at all and must not pass for "older than everything".
bool Below(std::uint32_t word, std::uint32_t bound) {
    if (word == 0) throw EVersion();
    return word < bound;
}

bool InLine22(std::uint32_t word) {
    if (word == 0) throw EVersion();
    return IsFirmwareLine22(word);
}

const char* SignalUnit(std::uint8_t type) {
    switch (type) {
        case 1: return "мА";
        case 2: return "В";
        case 3: return "мВ";
        case 4: return "Ом";
        case 5:
        case 6:
        case 7: return "°C";
        case 13:
        case 16: return "Гц";
        default: return "";
    }
}

// Types whose unit suffix is empty; every other type gets " " + unit.
bool HasNoUnitSuffix(std::uint8_t type) {
    switch (type) {
        case 0:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 15: return true;
        default: return false;
    }
}

enum class AIForm { L10, L12, M4, M6 };

// The record form of an analog input for a version pair.
AIForm SelectAIForm(TRegVersionPair versions) {
    const std::uint32_t d = versions.Device;
    const std::uint32_t m = versions.Measuring;
    if (!Below(d, RegVersion(2, 1, 150)) && !InLine22(d)) return AIForm::M6;
    if (Below(m, RegVersion(1, 8, 0))) return AIForm::L10;
    if (Below(m, RegVersion(1, 9, 0))) return AIForm::L12;
    if (Below(m, RegVersion(1, 10, 0))) return AIForm::L10;
    return AIForm::M4;
}

std::size_t FormSize(AIForm form) {
    switch (form) {
        case AIForm::L10: return 10;
        case AIForm::L12: return 12;
        case AIForm::M4: return 4;
        case AIForm::M6: return 6;
    }
    return 0;
}

}  // namespace

// ---- Signal descriptor ----

void TRegInfo::TRegAIChannelSignalSupportInfo::Decode(std::uint32_t v, unsigned position,
                                                      const std::uint8_t* bytes,
                                                      std::size_t size) {
    if (v < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v < RegVersion(1, 8, 0) || (v >= RegVersion(1, 9, 0) && v < RegVersion(1, 10, 0))) {
        if (size < 18) throw EMervaneInvalid(464u);
        Type = static_cast<std::uint8_t>(position);
        Aux = bytes[16];
        Decimals = bytes[17];
        SignalMin = ReadFloat(bytes + 0);
        SignalMax = ReadFloat(bytes + 4);
        RangeMin = ReadFloat(bytes + 8);
        RangeMax = ReadFloat(bytes + 12);
    } else {
        if (v > MaxVersion2x && !IsFirmwareLine22(v))
            throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
        if (size != 14) throw EMervaneInvalid(480u);
        Type = bytes[0];
        const int low = bytes[1] & 0x0F;
        Aux = low >= 8 ? low - 16 : low;
        Decimals = bytes[1] >> 4;
        SignalMin = 0.0f;
        SignalMax = ReadFloat(bytes + 2);
        RangeMin = ReadFloat(bytes + 6);
        RangeMax = ReadFloat(bytes + 10);
    }
    State = 1;
    if (Type > 18) throw EMervaneInvalid(499u);
    Unit = SignalUnit(Type);
    UnitSuffix = HasNoUnitSuffix(Type) ? std::string() : " " + Unit;
}

std::size_t TRegInfo::TRegAIChannelSignalSupportInfo::Encode(std::uint32_t t,
                                                             std::vector<std::uint8_t>& out) const {
    const std::size_t size = GetAIInfoRecordSize(t);
    if (size == 14 && t >= RegVersion(1, 11, 0) && State != 1) throw rtl::Exception("Incorrect version");
    std::uint8_t record[18] = {};
    if (size == 18) {
        PutFloat(record + 0, SignalMin);
        PutFloat(record + 4, SignalMax);
        PutFloat(record + 8, RangeMin);
        PutFloat(record + 12, RangeMax);
        record[16] = static_cast<std::uint8_t>(Aux);
        record[17] = static_cast<std::uint8_t>(Decimals);
    } else {
        record[0] = Type;
        record[1] = static_cast<std::uint8_t>((Aux & 0x0F) | (Decimals & 0x0F) << 4);
        PutFloat(record + 2, SignalMax);
        PutFloat(record + 6, RangeMin);
        PutFloat(record + 10, RangeMax);
    }
    out.insert(out.end(), record, record + size);
    return size;
}

float TRegInfo::TRegAIChannelSignalSupportInfo::GetSignalMin() const {
    if (State != 1) throw EMervaneInvalid(411u);
    return SignalMin;
}
float TRegInfo::TRegAIChannelSignalSupportInfo::GetSignalMax() const {
    if (State != 1) throw EMervaneInvalid(422u);
    return SignalMax;
}
float TRegInfo::TRegAIChannelSignalSupportInfo::GetRangeMin() const {
    if (State != 1) throw EMervaneInvalid(433u);
    return RangeMin;
}
float TRegInfo::TRegAIChannelSignalSupportInfo::GetRangeMax() const {
    if (State != 1) throw EMervaneInvalid(444u);
    return RangeMax;
}

std::size_t TRegInfo::GetAIInfoRecordSize(std::uint32_t v) noexcept {
    return (v < RegVersion(1, 8, 0) || (v >= RegVersion(1, 9, 0) && v < RegVersion(1, 10, 0))) ? 18 : 14;
}

// ---- Analog input ----

void TRegInfo::TRegAIChannelInfo::Decode(TRegVersionPair versions, const std::uint8_t* bytes,
                                         std::size_t s, std::size_t descriptorCount) {
    SignalList.fill(0);
    const std::uint32_t d = versions.Device;
    const std::uint32_t m = versions.Measuring;

    AIForm form;
    unsigned maxCount;
    std::uint32_t countError;
    if (!Below(d, RegVersion(2, 1, 150)) && !InLine22(d)) {
        if (s == 4) {
            form = AIForm::M4;
            maxCount = 16;
            countError = 777;
        } else if (s == 6) {
            form = AIForm::M6;
            maxCount = 24;
            countError = 799;
        } else {
            throw EMervaneInvalid(803u);
        }
    } else if (Below(m, RegVersion(1, 1, 0))) {
        throw EMervaneUnsupportedOldVer(m);
    } else if (Below(m, RegVersion(1, 8, 0))) {
        if (s < 10) throw EMervaneInvalid(652u);
        form = AIForm::L10;
        maxCount = 9;
        countError = 659;
    } else if (Below(m, RegVersion(1, 9, 0))) {
        if (s < 12) throw EMervaneInvalid(669u);
        form = AIForm::L12;
        maxCount = 9;
        countError = 676;
    } else if (Below(m, RegVersion(1, 10, 0))) {
        if (s < 10) throw EMervaneInvalid(685u);
        form = AIForm::L10;
        maxCount = 9;
        countError = 691;
    } else if (!Below(m, RegVersion(1, 10, 21))) {
        if (Below(m, RegVersion(2, 0, 0))) throw EMervaneUnsupportedNewVer(m, MaxVersion1x);
        if (!InLine22(m) && !Below(m, RegVersion(2, 1, 150))) throw EMervaneUnsupportedNewVer(m, MaxVersion2x);
        if (s != 4) throw EMervaneInvalid(728u);
        form = AIForm::M4;
        maxCount = 16;
        countError = 745;
    } else {
        if (s < 4) throw EMervaneInvalid(701u);
        form = AIForm::M4;
        maxCount = 16;
        countError = 717;
    }

    if (form == AIForm::L10 || form == AIForm::L12) {
        std::size_t at = 0;
        if (form == AIForm::L10) {
            Kind = 0;
            Number = 0;
        } else {
            Kind = bytes[0];
            Number = bytes[1];
            at = 2;
        }
        SignalCount = bytes[at];
        SignalMask = 0;
        if (SignalCount < 1 || SignalCount > maxCount) throw EMervaneInvalid(countError);
        for (std::size_t i = 0; i < SignalCount; ++i) SignalList[i] = bytes[at + 1 + i];
    } else {
        Kind = bytes[0];
        Number = bytes[1];
        if (form == AIForm::M4)
            SignalMask = static_cast<std::uint32_t>(bytes[2] | bytes[3] << 8);
        else
            SignalMask = static_cast<std::uint32_t>(bytes[2]) | static_cast<std::uint32_t>(bytes[3]) << 8 |
                         static_cast<std::uint32_t>(bytes[4]) << 16 |
                         static_cast<std::uint32_t>(bytes[5]) << 24;
        unsigned count = 0;
        for (unsigned bit = 0; bit < maxCount; ++bit)
            if (SignalMask >> bit & 1u) SignalList[count++] = static_cast<std::uint8_t>(bit);
        SignalCount = static_cast<std::uint8_t>(count);
        if (count < 1) throw EMervaneInvalid(countError);
    }

    for (std::size_t i = 0; i < SignalCount; ++i)
        if (SignalList[i] >= descriptorCount) throw EMervaneInvalid(ErrAISignalBeyondDescriptors);
}

std::size_t TRegInfo::TRegAIChannelInfo::Encode(TRegVersionPair versions,
                                                std::vector<std::uint8_t>& out) const {
    const AIForm form = SelectAIForm(versions);
    const std::size_t size = FormSize(form);
    std::uint8_t record[12] = {};
    if (form == AIForm::L10 || form == AIForm::L12) {
        // The list forms have room for nine positions; more would be cut.
        if (SignalCount > 9) throw EMervaneInvalid(ErrAIListFormOverflow);
        std::size_t at = 0;
        if (form == AIForm::L12) {
            record[0] = Kind;
            record[1] = Number;
            at = 2;
        }
        record[at] = SignalCount;
        for (std::size_t i = 0; i < SignalCount; ++i) record[at + 1 + i] = SignalList[i];
    } else {
        std::uint32_t mask = SignalMask;
        if (mask == 0) {
            // Read from a list form: the mask comes from the list, or the
            // record would not read back.
            const unsigned width = form == AIForm::M4 ? 16 : 24;
            if (SignalCount > MaxSignals) throw EMervaneInvalid(ErrAIMaskFormOverflow);
            for (std::size_t i = 0; i < SignalCount; ++i) {
                if (SignalList[i] >= width) throw EMervaneInvalid(ErrAIMaskFormOverflow);
                mask |= 1u << SignalList[i];
            }
        }
        record[0] = Kind;
        record[1] = Number;
        record[2] = static_cast<std::uint8_t>(mask);
        record[3] = static_cast<std::uint8_t>(mask >> 8);
        if (form == AIForm::M6) {
            record[4] = static_cast<std::uint8_t>(mask >> 16);
            record[5] = static_cast<std::uint8_t>(mask >> 24);
        }
    }
    out.insert(out.end(), record, record + size);
    return size;
}

std::size_t TRegInfo::SelectInfoLayout(TRegVersionPair versions) {
    return FormSize(SelectAIForm(versions));
}

void TRegInfo::TRegAIChannelInfo::BuildName() {
    static const char* const prefixes[5] = {"АВ", "АП", "ЧВ", "МВ", "АВП"};
    Name = rtl::NumberedText(Kind <= 4 ? prefixes[Kind] : "?", static_cast<unsigned>(Number) + 1);
}

int TRegInfo::TRegAIChannelInfo::IndexOfSignal(unsigned position) const {
    const std::size_t count = std::min<std::size_t>(SignalCount, MaxSignals);
    for (std::size_t i = 0; i < count; ++i)
        if (SignalList[i] == static_cast<std::uint8_t>(position)) return static_cast<int>(i);
    return -1;
}

// ---- Analog output, discrete output, power supply ----

void TRegInfo::TRegAOChannelInfo::BuildName(unsigned position) {
    if (Kind == 0)
        Name = rtl::NumberedText("АЕ", position + 1);
    else if (Kind == 1)
        Name = rtl::NumberedText("ВЕ", position + 1);
}

void TRegInfo::TRegDOChannelInfo::Decode(std::uint32_t v, const std::uint8_t* bytes,
                                         std::size_t size) {
    if (v < RegVersion(1, 1, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    if (size == 0) throw EMervaneInvalid(1332u);
    if (bytes[0] >= 6) throw EMervaneInvalid(1348u);
    Kind = bytes[0];
}

std::size_t TRegInfo::TRegDOChannelInfo::Encode(std::uint32_t,
                                                std::vector<std::uint8_t>& out) const {
    out.push_back(Kind);
    return 1;
}

void TRegInfo::TRegDOChannelInfo::BuildName(unsigned position) {
    static const char* const prefixes[6] = {"Р", "С", "РВ", "РС", "РП", "РТ"};
    if (Kind <= 5)
        Name = rtl::NumberedText(prefixes[Kind], position + 1);
    else
        Name = rtl::NumberedText("DO", position + 1);
}

std::size_t TRegInfo::GetDOInfoTableVersion(std::uint32_t) noexcept { return 1; }

void TRegInfo::TRegIPChannelInfo::BuildName(unsigned position) {
    Name = rtl::NumberedText("ИП", position + 1);
}

// ---- Discrete input ----

std::string DIChannelLabel(unsigned position) { return rtl::NumberedText("ДВ", position + 1); }

void TRegInfo::TRegDIChannelInfo::Decode(std::uint32_t v, const std::uint8_t* bytes,
                                         std::size_t size) {
    if (v < RegVersion(1, 1, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v <= MaxVersion1x) {
        if (size == 0) {
            if (v < RegVersion(1, 8, 0)) throw EMervaneInvalid(1032u);
            if (v < RegVersion(1, 9, 0)) throw EMervaneInvalid(1042u);
            if (v < RegVersion(1, 10, 0)) throw EMervaneInvalid(1052u);
            throw EMervaneInvalid(1061u);
        }
        ModeFlags = RawModeByte = bytes[0];
        ModeFlags2 = 0;
        return;
    }
    if (v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    if (v <= MaxVersion2x || IsFirmwareLine22(v)) {
        if (size == 0) throw EMervaneInvalid(1075u);
        ModeFlags2 = RawModeByte = bytes[0];
        ModeFlags = 0;
        return;
    }
    throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

std::size_t TRegInfo::TRegDIChannelInfo::Encode(std::uint32_t t,
                                                std::vector<std::uint8_t>& out) const {
    if (t <= MaxVersion1x) {
        out.push_back(ModeFlags);
    } else {
        if (t < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(t, MaxVersion1x);
        out.push_back(ModeFlags2);
    }
    return 1;
}

std::size_t TRegInfo::CheckDIInfoVersion(std::uint32_t v) {
    if (v > MaxVersion1x && v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    return 1;
}

void TRegInfo::TRegDIChannelInfo::BuildModes(std::uint32_t v, unsigned position) {
    Name = DIChannelLabel(position);
    ModeCodes.clear();
    ModeNames.clear();
    // At most eight modes: room once instead of growing mode by mode.
    ModeCodes.reserve(8);
    ModeNames.reserve(8);
    auto add = [this](bool on, std::uint8_t code, const char* name) {
        if (!on) return;
        ModeCodes.push_back(code);
        ModeNames.emplace_back(name);
    };
    const auto bit = [this](unsigned n) { return (ModeFlags >> n & 1u) != 0; };
    if (v < RegVersion(1, 8, 0) || (v >= RegVersion(1, 9, 0) && v < RegVersion(1, 10, 0))) {
        add(bit(0), 9, "реле");
        add(bit(1), 10, "логический");
    } else if (v < RegVersion(1, 9, 0)) {
        add(bit(0), 0, "нет");
        add(bit(0), 9, "реле");
        add(bit(1), 10, "логический");
        add(bit(5), 11, "modbus");
    } else if (v <= MaxVersion1x) {
        add(bit(0), 9, "реле");
        add(bit(1), 10, "логический");
        add(bit(2), 0, "нет");
        add(bit(3), 11, "Modbus");
    } else if (v < RegVersion(2, 0, 0)) {
        throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    } else {
        const char* const names[8] = {"нет", "дискретный", "RS-485", "RNet", "CAN",
                                      v < RegVersion(2, 1, 129) ? "вручную" : "внешний",
                                      "Ethernet", "математический"};
        for (unsigned i = 0; i < 8; ++i)
            add((ModeFlags2 >> i & 1u) != 0, static_cast<std::uint8_t>(i), names[i]);
    }
}

int TRegInfo::TRegDIChannelInfo::IndexOfMode(std::uint8_t code) const {
    const auto it = std::find(ModeCodes.begin(), ModeCodes.end(), code);
    return it == ModeCodes.end() ? -1 : static_cast<int>(it - ModeCodes.begin());
}

std::string TRegInfo::TRegDIChannelInfo::GetModeName(std::uint8_t conditionCode) const {
    const int index = ConditionNames.IndexOfObject(conditionCode);
    return index < 0 ? std::string() : ConditionNames.Strings(index);
}
