#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "model/Regdescribetext.h"
#include "model/Regrecordbytes.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V1_9 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1_25 = RegVersion(2, 1, 25, 0);
constexpr std::size_t SMRecordSize = 64;

const char* const WorkModeTexts[] = {"по событию", "постоянно"};
const char* const PeriodTexts[] = {"1 сек", "1 мин", "1 час"};

}  // namespace

std::string TRegSMConfig::GetValueText() const { return FormatFloatPrec(Digits, Value); }

std::string TRegSMConfig::GetEventSetpointText(unsigned event) const {
    const TRegCounterEvent& e = Events.at(event);
    return FormatFloatPrec(e.Digits, e.Setpoint);
}

std::size_t TRegSMConfig::RecordSize(std::uint32_t version) noexcept { return version >= V1_5 ? SMRecordSize : 0; }

std::size_t TRegSMConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    if (version < V1_5) throw EMervaneUnsupportedOldVer(version);
    if (version >= V1_9 && version < V2_0) throw EMervaneUnsupportedNewVer(version, MaxVersion1x);
    if (version >= V2_1_25) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    const bool legacy = version < V2_0;
    std::uint8_t r[SMRecordSize] = {};
    r[0] = Source;
    r[1] = WorkMode;
    r[2] = Period;
    r[3] = Digits;
    StoreF(r + 4, Value);
    StringToFixedChars(Units, r + 8, 7);
    StringToFixedChars(Label, r + 16, legacy ? 31 : 23);
    for (unsigned k = 0; k < Events.size(); ++k) {
        const TRegCounterEvent& e = Events[k];
        std::uint8_t* p = legacy ? r + 48 + 8 * k : r + 40 + 12 * k;
        StoreF(p, e.Setpoint);
        p[4] = e.EventType;
        p[5] = e.Digits;
        if (legacy) {
            p[6] = EncodeEventJob(version, e.Jobs[0]);
            p[7] = EncodeEventJob(version, e.Jobs[1]);
        } else {
            StoreU16(p + 6, e.Jobs[0]);
            StoreU16(p + 8, e.Jobs[1]);
        }
    }
    AppendBytes(out, r, sizeof r);
    return SMRecordSize;
}

void TRegSMConfig::ReadRecord(const std::uint8_t* r, std::size_t size) {
    const std::uint32_t v = Owner ? Owner->Info.FirmwareVersion : 0;
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    const bool legacy = v < V2_0;
    if (size < SMRecordSize) throw EMervaneInvalid(legacy ? 10146u : 10169u);
    Source = r[0];
    WorkMode = r[1];
    Period = r[2];
    Digits = r[3];
    Value = LoadF(r + 4);
    FixedCharsToString(r + 8, 7, Units);
    FixedCharsToString(r + 16, legacy ? 31 : 23, Label);
    for (unsigned k = 0; k < Events.size(); ++k) {
        TRegCounterEvent& e = Events[k];
        const std::uint8_t* p = legacy ? r + 48 + 8 * k : r + 40 + 12 * k;
        e.Setpoint = LoadF(p);
        e.EventType = p[4];
        e.Digits = p[5];
        if (legacy) {
            e.Jobs[0] = DecodeEventJob(v, p[6]);
            e.Jobs[1] = DecodeEventJob(v, p[7]);
        } else {
            e.Jobs[0] = LoadU16(p + 6);
            e.Jobs[1] = LoadU16(p + 8);
        }
    }
}

bool DescribeSM(const TRegConfig& config, unsigned index, rtl::TStringList& lines) {
    const TRegSMConfig& sm = config.SM.at(index);
    lines.Add(rtl::Format("канал: %s", config.Info.GetOperandName({ckAI, sm.Source})));
    lines.Add(rtl::Format("работа: %s", EnumText(sm.WorkMode, WorkModeTexts, 2)));
    lines.Add(rtl::Format("период: %s", EnumText(sm.Period, PeriodTexts, 3)));
    lines.Add(rtl::Format("значение: %s", sm.GetValueText()));
    lines.Add(rtl::Format("ед.изм.: %s", SingleQuoted(sm.Units)));
    return true;
}
