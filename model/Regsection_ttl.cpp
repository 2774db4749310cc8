#include <algorithm>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "model/Regdescribetext.h"
#include "model/Regrecordbytes.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

constexpr std::uint32_t V1_9 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t V1_10_17 = RegVersion(1, 10, 17, 0);
constexpr std::uint32_t V1_10_21 = RegVersion(1, 10, 21, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1_25 = RegVersion(2, 1, 25, 0);
constexpr std::uint32_t V2_1_54 = RegVersion(2, 1, 54, 0);
constexpr std::uint32_t V2_1_80 = RegVersion(2, 1, 80, 0);
constexpr std::uint32_t V2_1_101 = RegVersion(2, 1, 101, 0);
constexpr std::uint32_t V2_1_128_50 = RegVersion(2, 1, 128, 50);
constexpr std::uint32_t V2_1_132 = RegVersion(2, 1, 132, 0);

constexpr std::size_t ExpressionChars = 119;

const char* const SourceTypeTexts[] = {"счетчик", "канал", "мат. выражение", "RS-485"};
const char* const WorkModeTexts[] = {"по событию", "постоянно"};
const char* const FunctionTexts[] = {"сумма", "среднее", "минимальное", "максимальное"};
const char* const TimeUnitTexts[] = {"", "/сек", "/мин", "/час"};
const char* const ValueTypeTexts[] = {"Kremix sum"};
const char* const ProtocolTexts[] = {"Modbus RTU"};

template <std::size_t N>
std::string TextOf(unsigned value, const char* const (&texts)[N]) {
    return EnumText(static_cast<int>(value), texts, static_cast<int>(N));
}

// The 2.x event as it is held in memory: type byte, digits, set-point, jobs.
void StoreEvent10(std::uint8_t* e, const TRegTTLEvent& event, bool convertJobs) {
    std::uint8_t type = event.TypeByte;
    TRegJob jobs[2] = {event.Jobs[0], event.Jobs[1]};
    if (convertJobs) {
        std::uint8_t log = (type >> 4) & 3;
        std::uint8_t ack = (type >> 6) & 3;
        for (TRegJob& job : jobs) ConvertSourceForExport(job, log, ack);
        type = static_cast<std::uint8_t>((type & 0x0F) | (log & 3) << 4 | (ack & 3) << 6);
    }
    e[0] = type;
    e[1] = event.Digits;
    StoreF(e + 2, event.Setpoint);
    StoreU16(e + 6, jobs[0]);
    StoreU16(e + 8, jobs[1]);
}

void LoadEvent10(const std::uint8_t* e, TRegTTLEvent& event) {
    event.TypeByte = e[0];
    event.Digits = e[1];
    event.Setpoint = LoadF(e + 2);
    event.Jobs[0] = LoadU16(e + 6);
    event.Jobs[1] = LoadU16(e + 8);
}

void StoreEvent8(std::uint8_t* e, const TRegTTLEvent& event, std::uint32_t version) {
    e[0] = event.TypeByte & 0x0F;
    e[1] = event.Digits;
    StoreF(e + 2, event.Setpoint);
    e[6] = EncodeEventJob(version, event.Jobs[0]);
    e[7] = EncodeEventJob(version, event.Jobs[1]);
}

void LoadEvent8(const std::uint8_t* e, TRegTTLEvent& event, std::uint32_t version) {
    event.TypeByte = e[0] & 0x0F;
    event.Digits = e[1];
    event.Setpoint = LoadF(e + 2);
    event.Jobs[0] = DecodeEventJob(version, e[6]);
    event.Jobs[1] = DecodeEventJob(version, e[7]);
}

// Byte 2 of the older records: function in bits 0-2, report hour above.
void LoadFunctionAndHour(std::uint8_t b, TRegTTLConfig& ttl) {
    ttl.Function = (b & 0x04) ? 0 : (b & 0x07);
    ttl.ReportStartHour = b < 192 ? static_cast<std::uint8_t>(b >> 3) : 0;
}

std::uint8_t LoadDigits(std::uint8_t b) noexcept { return std::min<std::uint8_t>(b, 8); }

std::uint32_t OwnerVersion(const TRegConfig* owner) noexcept {
    return owner ? owner->Info.FirmwareVersion : 0;
}

bool ConvertsJobs(std::uint32_t version) noexcept { return version > V2_1_80 && !IsFirmwareLine22(version); }

// Bits 4-7 of byte 1 hold the time units in the 1.x record and in the
// 200-byte record from 2.1.101; the writer zeroes them where the reader
// would not take them back.
bool CarriesTimeUnits(std::uint32_t version, std::size_t size) noexcept {
    if (version < V2_0) return true;
    return size == 200 && version >= V2_1_101;
}

}  // namespace

unsigned TTLRecordEventCount(std::uint32_t version, std::size_t recordSize) noexcept {
    switch (recordSize) {
        case 80:
            // The 1.x writer always fills four; readers of later 1.10 builds
            // take two and leave the rest.
            if (version < V2_0) return version < V1_10_17 ? 4 : 2;
            return 4;
        case 200: return version < V2_1_128_50 ? 4 : 2;
        case 248: return 2;
        default: return 0;
    }
}

bool TRegTTLConfig::UsesExpression() const {
    if (!Owner || !Owner->Info.HasTTLSource()) return SourceChannel == 0;
    switch (SourceType) {
        case 2: return true;
        case 0:
        case 1:
        case 3: return false;
        default: throw EMervaneInvalid(11162u);
    }
}

bool TRegTTLConfig::CheckExpression(TRegInfo::TRegExprCheckResult& result) const {
    if (!UsesExpression()) return true;
    // Unbound, there is no device to know any symbol: an empty one says so.
    result = InfoOf(Owner).CheckExpression(Expression, 0);
    return result.Type == ExprOk || result.Type == ExprErrEmpty;
}

TRegChannelRef TRegTTLConfig::GetSourceChannel() const noexcept {
    if (SourceChannel == 0) return {};
    return {ckAI, static_cast<std::uint32_t>(SourceChannel - 1)};
}

void TRegTTLConfig::SetSourceChannel(const TRegChannelRef& ref) noexcept {
    if (ref.Kind == ckNone)
        SourceChannel = 0;
    else if (ref.Kind == ckAI)
        SourceChannel = static_cast<std::uint8_t>(ref.Index + 1);
}

TRegChannelRef TRegTTLConfig::GetSourceChannelRaw() const noexcept { return {ckAI, SourceChannel}; }

void TRegTTLConfig::SetSourceChannelRaw(const TRegChannelRef& ref) noexcept {
    if (ref.Kind == ckNone)
        SourceChannel = 0;
    else if (ref.Kind == ckAI)
        SourceChannel = static_cast<std::uint8_t>(ref.Index);
}

std::string TRegTTLConfig::GetStepText() const { return FormatFloatPrec(Digits, Step); }

std::string TRegTTLConfig::GetEventSetpointText(unsigned event) const {
    const TRegTTLEvent& e = Events.at(event);
    return FormatFloatPrec(e.Digits, e.Setpoint);
}

std::string TRegTTLConfig::NameText() const {
    if (!Owner) return {};
    return ListText(Index, Owner->Info.TotaliserNames);
}

std::size_t TRegTTLConfig::RecordSize(std::uint32_t v) noexcept {
    if (v < V1_9) return 0;
    if (v < V2_0) return 80;
    if (IsFirmwareLine22(v)) return 80;
    if (v < V2_1_25) return 0;
    if (v < V2_1_54) return 80;
    if (v < V2_1_132) return 200;
    return 248;
}

std::size_t TRegTTLConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    if (version < V1_9 || (version >= V2_0 && version < V2_1_25)) throw EMervaneUnsupportedOldVer(version);
    const std::size_t size = RecordSize(version);
    std::vector<std::uint8_t> r(size, 0);
    const bool legacy = version < V2_0;
    const bool convert = ConvertsJobs(version);
    const unsigned events = legacy ? 4 : TTLRecordEventCount(version, size);

    if (size == 248) {
        if (version > MaxVersion2x && !IsFirmwareLine22(version))
            throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
        if (SourceType > 4) throw EMervaneInvalid(11022u);
        r[0] = SourceType;
        r[1] = WorkMode;
        r[2] = TimeUnits;
        r[3] = Function;
        if (SourceType == 1) r[4] = SourceChannel;
        if (SourceType == 3) {
            r[4] = MbInterface;
            r[5] = static_cast<std::uint8_t>(MbRegisterType);
            StoreU16(&r[6], MbRegister);
            r[8] = MbValueType;
            r[9] = MbProtocol;
            StoreU32(&r[12], MbAddress);
        }
        r[16] = ReportStartHour;
        r[17] = Digits;
        StoreF(&r[20], Step);
        StringToFixedChars(Units, &r[24], 7);
        StringToFixedChars(Label, &r[32], 23);
        for (unsigned k = 0; k < events; ++k) StoreEvent10(&r[56 + 10 * k], Events[k], convert);
        AnsiToFixedChars(Expression, &r[76], ExpressionChars);
    } else {
        const bool shortRecord = !legacy && size == 80;
        r[0] = SourceChannel;
        const std::uint8_t units = CarriesTimeUnits(version, size) ? TimeUnits & 0x0F : 0;
        r[1] = shortRecord ? WorkMode : static_cast<std::uint8_t>((WorkMode & 0x0F) | units << 4);
        r[2] = static_cast<std::uint8_t>((Function & 0x07) | ReportStartHour << 3);
        r[3] = Digits;
        StoreF(&r[4], Step);
        StringToFixedChars(Units, &r[8], 7);
        StringToFixedChars(Label, &r[16], legacy ? 31 : 23);
        if (legacy) {
            for (unsigned k = 0; k < events; ++k) StoreEvent8(&r[48 + 8 * k], Events[k], version);
        } else {
            for (unsigned k = 0; k < events; ++k)
                StoreEvent10(&r[40 + 10 * k], Events[k], !shortRecord && convert);
            if (!shortRecord) AnsiToFixedChars(Expression, &r[80], ExpressionChars);
        }
    }
    AppendBytes(out, r.data(), r.size());
    return size;
}

void TRegTTLConfig::ReadRecord(const std::uint8_t* r, std::size_t size) {
    const std::uint32_t v = OwnerVersion(Owner);
    enum { Legacy, Short, Long200, Long248 } layout;
    if (v >= V1_9 && v < V1_10_21) {
        if (size != 80) throw EMervaneInvalid(10651u);
        layout = Legacy;
    } else if ((v >= V2_1_25 && v < V2_1_54) || IsFirmwareLine22(v)) {
        if (size != 80) throw EMervaneInvalid(10704u);
        layout = Short;
    } else if (v >= V2_1_54 && v <= MaxVersion2x) {
        if (size != 200 && size != 248) throw EMervaneInvalid(10843u);
        layout = size == 200 ? Long200 : Long248;
    } else if (v > MaxVersion2x) {
        throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    } else {
        throw EMervaneUnsupportedOldVer(v);
    }
    const unsigned events = TTLRecordEventCount(v, size);

    if (layout == Long248) {
        SourceType = r[0] <= 3 ? r[0] : 0;
        if (SourceType == 1) SourceChannel = r[4];
        if (SourceType == 3) {
            MbInterface = r[4];
            MbRegisterType = r[5] <= 1 ? r[5] : 0;
            MbRegister = LoadU16(r + 6);
            // Only value type 0 and protocol 0 exist; anything else reads as them.
            MbValueType = 0;
            MbProtocol = 0;
            MbAddress = LoadU32(r + 12);
        }
        WorkMode = r[1] <= 1 ? r[1] : 0;
        TimeUnits = r[2] <= 3 ? r[2] : 0;
        Function = r[3] <= 3 ? r[3] : 0;
        ReportStartHour = r[16] <= 23 ? r[16] : 0;
        Digits = LoadDigits(r[17]);
        Step = LoadF(r + 20);
        FixedCharsToString(r + 24, 7, Units);
        FixedCharsToString(r + 32, 23, Label);
        for (unsigned k = 0; k < events; ++k) LoadEvent10(r + 56 + 10 * k, Events[k]);
        FixedCharsToAnsi1251(r + 76, ExpressionChars, Expression);
        return;
    }

    SourceChannel = r[0];
    SourceType = r[0] != 0 ? 1 : 0;
    const std::uint8_t mode = layout == Short ? r[1] : (r[1] & 0x0F);
    WorkMode = mode < 2 ? mode : 0;
    TimeUnits = CarriesTimeUnits(v, size) && r[1] < 64 ? static_cast<std::uint8_t>(r[1] >> 4) : 0;
    LoadFunctionAndHour(r[2], *this);
    Digits = LoadDigits(r[3]);
    Step = LoadF(r + 4);
    FixedCharsToString(r + 8, 7, Units);
    FixedCharsToString(r + 16, layout == Legacy ? 31 : 23, Label);
    if (layout == Legacy) {
        for (unsigned k = 0; k < events; ++k) LoadEvent8(r + 48 + 8 * k, Events[k], v);
        Expression.clear();
    } else {
        for (unsigned k = 0; k < events; ++k) LoadEvent10(r + 40 + 10 * k, Events[k]);
        if (layout == Long200)
            FixedCharsToAnsi1251(r + 80, ExpressionChars, Expression);
        else
            Expression.clear();
    }
}

// ---- Descriptions ----

bool DescribeTTLSource(const TRegConfig& config, unsigned index, rtl::TStringList& lines) {
    const TRegTTLConfig& ttl = config.TTL.at(index);
    const TRegInfo& info = config.Info;
    const auto expressionLine = [&] { lines.Add(rtl::Format("выражение: %s", SingleQuoted(ttl.Expression))); };
    if (info.HasTTLSource()) {
        lines.Add(rtl::Format("источник: %s", TextOf(ttl.SourceType, SourceTypeTexts)));
        switch (ttl.SourceType) {
            case 1:
                lines.Add(rtl::Format("канал: %s", info.GetOperandName({ckAI, ttl.SourceChannel})));
                break;
            case 2: expressionLine(); break;
            case 3:
                lines.Add(rtl::Format("интерфейс: RS-485 №%u", unsigned(ttl.MbInterface) + 1));
                lines.Add(rtl::Format("протокол: %s", TextOf(ttl.MbProtocol, ProtocolTexts)));
                if (ttl.MbProtocol == 0) {
                    lines.Add(rtl::Format("адрес: %u", ttl.MbAddress + 1));
                    lines.Add(rtl::Format("тип регистра: %s", TextOf(ttl.MbRegisterType, AnalogRegisterTypeTexts)));
                    lines.Add(rtl::Format("адрес регистра: %u", unsigned(ttl.MbRegister)));
                    lines.Add(rtl::Format("тип значения: %s", TextOf(ttl.MbValueType, ValueTypeTexts)));
                }
                break;
            default: break;
        }
        return true;
    }
    const bool expression = ttl.UsesExpression();
    lines.Add(rtl::Format("канал: %s", expression ? std::string("нет") : info.GetOperandName(ttl.GetSourceChannel())));
    if (info.HasTTLExpression() && expression) expressionLine();
    return true;
}

bool DescribeTTL(const TRegConfig& config, unsigned index, rtl::TStringList& lines) {
    DescribeTTLSource(config, index, lines);
    const TRegTTLConfig& ttl = config.TTL.at(index);
    lines.Add(rtl::Format("работа: %s", TextOf(ttl.WorkMode, WorkModeTexts)));
    lines.Add(rtl::Format("функция: %s", TextOf(ttl.Function, FunctionTexts)));
    lines.Add(rtl::Format("шаг: %s", ttl.GetStepText()));
    lines.Add(rtl::Format("ед.изм.: %s", SingleQuoted(ttl.Units)));
    if (config.Info.HasTTLTimeUnits())
        lines.Add(rtl::Format("ед.изм.вр.: %s", SingleQuoted(TextOf(ttl.TimeUnits, TimeUnitTexts))));
    return true;
}

bool DescribeCTL(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool enabled) {
    if (enabled) {
        const TRegPIDMode mode = static_cast<TRegPIDMode>(config.Ctl.at(index).Mode);
        lines.Add(rtl::Format("режим: %s", EnumValueText(config.Info.PIDModes, mode)));
    }
    return true;
}
