#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "support/ConfigBuilder.h"
#include "support/RecordChecks.h"

using testsupport::ConfigBuilder;
using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V2_1_149_255 = RegVersion(2, 1, 149, 255);
constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150, 0);
constexpr std::uint32_t V2_1_155 = RegVersion(2, 1, 155, 0);
constexpr std::uint32_t V2_1_160_27 = RegVersion(2, 1, 160, 27);
constexpr std::uint32_t V2_1_160_28 = RegVersion(2, 1, 160, 28);
constexpr std::uint32_t V2_1_160_255 = RegVersion(2, 1, 160, 255);
constexpr std::uint32_t V2_1_161 = RegVersion(2, 1, 161, 0);
constexpr std::uint32_t V2_2_1 = RegVersion(2, 2, 1, 0);
constexpr std::uint32_t V2_2_4 = RegVersion(2, 2, 4, 0);

// Packed decimal word: 28-bit two's complement raw value, decimals above.
std::uint32_t Pd(std::int32_t raw, unsigned decimals) {
    return (static_cast<std::uint32_t>(raw) & 0x0FFFFFFFu) | decimals << 28;
}

void PutU16(Bytes& r, std::size_t at, std::int32_t v) {
    r[at] = std::uint8_t(v);
    r[at + 1] = std::uint8_t(v >> 8);
}

void PutU32(Bytes& r, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) r[at + k] = std::uint8_t(v >> (8 * k));
}

void PutText(Bytes& r, std::size_t at, const std::string& bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) r[at + k] = std::uint8_t(bytes[k]);
}

// "Котёл" in code page 1251.
const std::string LabelBytes = "\xCA\xEE\xF2\xB8\xEB";
const std::string LabelText = "Котёл";

// Fields both modes carry, at their offsets.
Bytes CommonRecord(std::uint8_t mode) {
    Bytes r(248, 0);
    PutText(r, 0, LabelBytes);
    r[24] = mode;
    r[26] = ckAI;  // set-point source AI 2
    r[27] = 2;
    r[28] = 3;  // feedback
    r[33] = 0x5A;
    PutU16(r, 34, 0x0024);
    PutU32(r, 36, Pd(-505, 1));
    PutU32(r, 40, Pd(12345, 2));
    PutU32(r, 44, Pd(25, 1));
    PutU32(r, 48, Pd(5005, 2));
    PutU32(r, 52, Pd(5, 1));
    PutU32(r, 56, Pd(125, 1));
    PutU32(r, 60, Pd(305, 1));
    PutU32(r, 72, Pd(-25, 2));
    PutU32(r, 76, Pd(33, 1));
    PutU16(r, 84, 1500);
    PutU16(r, 86, -50);
    PutU32(r, 92, Pd(15, 1));
    PutText(r, 128, "A1*2");
    return r;
}

Bytes PidRecord() {
    Bytes r = CommonRecord(1);
    r[29] = ckAO;  // actuator AO 1
    r[30] = 1;
    r[31] = 1;  // anti-windup
    r[32] = 1;  // alarm action
    PutU32(r, 64, Pd(15, 1));
    PutU32(r, 68, Pd(7, 1));
    PutU16(r, 80, 120);
    PutU16(r, 82, 9000);
    PutU16(r, 88, -100);
    PutU16(r, 90, 950);
    PutU16(r, 96, 255);
    return r;
}

Bytes ActuatorRecord() {
    Bytes r = CommonRecord(2);
    r[29] = ckDI;  // open signal DI 4
    r[30] = 4;
    r[32] = 2;  // close on alarm
    PutU16(r, 64, 20);
    PutU16(r, 66, 300);
    PutU16(r, 68, 5);
    PutU16(r, 70, 7);
    r[80] = ckDI;  // closed signal DI 5
    r[81] = 5;
    return r;
}

void ExpectCommonFields(const TRegCtlConfig& c) {
    EXPECT_EQ(c.Label, LabelText);
    EXPECT_EQ(c.SetpointSource, (TRegChannelRef{ckAI, 2}));
    EXPECT_EQ(c.Feedback, 3u);
    EXPECT_EQ(c.ReservedByte, 0x5A);
    EXPECT_EQ(c.OperatorAccess, 0x0024);
    EXPECT_DOUBLE_EQ(c.SetpointMin.AsDouble(), -50.5);
    EXPECT_DOUBLE_EQ(c.SetpointMax.AsDouble(), 123.45);
    EXPECT_DOUBLE_EQ(c.SetpointRateLimit.AsDouble(), 2.5);
    EXPECT_DOUBLE_EQ(c.SetpointValue.AsDouble(), 50.05);
    EXPECT_DOUBLE_EQ(c.ErrorDeadband.AsDouble(), 0.5);
    EXPECT_DOUBLE_EQ(c.Pb.AsDouble(), 12.5);
    EXPECT_DOUBLE_EQ(c.Ti.AsDouble(), 30.5);
    EXPECT_DOUBLE_EQ(c.FFGain.AsDouble(), -0.25);
    EXPECT_DOUBLE_EQ(c.ReservedValue.AsDouble(), 3.3);
    EXPECT_DOUBLE_EQ(c.OutRateLimit.AsDouble(), 1.5);
    EXPECT_EQ(c.CPb.Value, 1500);
    EXPECT_EQ(c.OutBias.Value, -50);
    EXPECT_EQ(c.Expression, "A1*2");
}

std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    ConfigBuilder builder(version);
    builder.AI(4).AO(2).DI(6).Regulators(2);
    builder.Device().Signals({1, 8}).TimeStep(250);
    return builder.Make();
}

}  // namespace

TEST(RegulatorRecordTest, RecordSizeFollowsTheRecordPredicate) {
    const struct {
        std::uint32_t version;
        std::size_t size;
    } cases[] = {{RegVersion(1, 9, 0), 0}, {V2_1_149_255, 0}, {V2_1_150, 248}, {V2_1_160_255, 248},
                 {V2_2_1, 0},              {V2_2_4, 248}};
    for (const auto& c : cases) {
        EXPECT_EQ(TRegCtlConfig::RecordSize(c.version), c.size) << VersionToText(c.version);
        EXPECT_EQ(HasCtlRecords(c.version), c.size != 0) << VersionToText(c.version);
    }
}

// The reader takes only what the writer can write back: the same versions
// are refused in both directions.
TEST(RegulatorRecordTest, ReaderAndWriterAcceptTheSameVersions) {
    const Bytes record = PidRecord();
    const struct {
        std::uint32_t version;
        const char* outcome;  // "ok", "old", "new"
    } cases[] = {
        {RegVersion(1, 5, 0), "old"}, {RegVersion(2, 1, 100), "old"}, {V2_1_149_255, "old"}, {V2_2_1, "old"},
        {V2_1_150, "ok"},             {V2_1_160_255, "ok"},           {V2_1_161, "new"},     {V2_2_4, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VersionToText(c.version));
        TRegCtlConfig r;
        Bytes out;
        const auto read = [&] { r.ReadRecord(c.version, record.data(), record.size()); };
        const auto write = [&] { r.WriteRecord(c.version, out); };
        const std::string outcome = c.outcome;
        if (outcome == "ok") {
            EXPECT_NO_THROW(read());
            EXPECT_NO_THROW(write());
            EXPECT_EQ(out, record);
        } else if (outcome == "old") {
            const std::string text = EMervaneUnsupportedOldVer(c.version).Message();
            EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>(read), text);
            EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>(write), text);
        } else {
            const std::string text = EMervaneUnsupportedNewVer(c.version, MaxVersion2x).Message();
            EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>(read), text);
            EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>(write), text);
        }
    }
}

TEST(RegulatorRecordTest, ModeRecordsReadAndWriteBackOverBands) {
    for (const std::uint32_t version : {V2_1_150, V2_1_160_27, V2_1_160_28, V2_1_160_255}) {
        SCOPED_TRACE(VersionToText(version));
        {
            const Bytes record = PidRecord();
            TRegCtlConfig c;
            c.ReadRecord(version, record.data(), record.size());
            EXPECT_EQ(c.Mode, 1);
            ExpectCommonFields(c);
            EXPECT_EQ(c.Actuator, (TRegChannelRef{ckAO, 1}));
            EXPECT_EQ(c.AntiWindup, 1);
            EXPECT_EQ(c.AlarmAction, 1);
            EXPECT_DOUBLE_EQ(c.Td.AsDouble(), 1.5);
            EXPECT_DOUBLE_EQ(c.Kb.AsDouble(), 0.7);
            EXPECT_EQ(c.TdFilter.Value, 120);
            EXPECT_EQ(c.Kc.Value, 9000);
            EXPECT_EQ(c.OutLow.Value, -100);
            EXPECT_EQ(c.OutHigh.Value, 950);
            EXPECT_EQ(c.AlarmValue.Value, 255);
            // The actuator block is not in this record.
            EXPECT_EQ(c.MeoCycleTime.Value, TRegCtlConfig().MeoCycleTime.Value);
            EXPECT_EQ(c.MeoOpened, TRegChannelRef());
            Bytes out;
            EXPECT_EQ(c.WriteRecord(version, out), 248u);
            EXPECT_EQ(out, record);
        }
        {
            const Bytes record = ActuatorRecord();
            TRegCtlConfig c;
            c.ReadRecord(version, record.data(), record.size());
            EXPECT_EQ(c.Mode, 2);
            ExpectCommonFields(c);
            EXPECT_EQ(c.MeoOpened, (TRegChannelRef{ckDI, 4}));
            EXPECT_EQ(c.MeoClosed, (TRegChannelRef{ckDI, 5}));
            EXPECT_EQ(c.MeoAlarmAction, 2);
            EXPECT_EQ(c.MeoCycleTime.Value, 20);
            EXPECT_EQ(c.MeoFullTravelTime.Value, 300);
            EXPECT_EQ(c.MeoMinSwitchInterval.Value, 5);
            EXPECT_EQ(c.MeoBacklashTime.Value, 7);
            // The PID block is not in this record.
            EXPECT_EQ(c.Kc.Value, TRegCtlConfig().Kc.Value);
            EXPECT_EQ(c.Actuator, TRegChannelRef());
            Bytes out;
            c.WriteRecord(version, out);
            EXPECT_EQ(out, record);
        }
    }
}

TEST(RegulatorRecordTest, OffModeRecordCarriesOnlyLabelAndMode) {
    Bytes pid = PidRecord();
    TRegCtlConfig filled;
    filled.ReadRecord(V2_1_155, pid.data(), pid.size());

    // Reading: everything after the mode is left as it was.
    Bytes off(248, 0xEE);
    PutText(off, 0, "Off");
    off[3] = 0;
    off[24] = 0;
    TRegCtlConfig c = filled;
    c.ReadRecord(V2_1_155, off.data(), off.size());
    TRegCtlConfig expected = filled;
    expected.Label = "Off";
    expected.Mode = 0;
    EXPECT_EQ(c, expected);

    // Writing: older firmware wants Pb 1.0 at 56, newer nothing at all.
    for (const std::uint32_t version : {V2_1_150, V2_1_160_27, V2_1_160_28, V2_1_160_255}) {
        SCOPED_TRACE(VersionToText(version));
        Bytes want(248, 0);
        PutText(want, 0, "Off");
        if (version < V2_1_160_28) PutU32(want, 56, Pd(10, 1));
        Bytes out;
        EXPECT_EQ(c.WriteRecord(version, out), 248u);
        EXPECT_EQ(out, want);
    }
}

TEST(RegulatorRecordTest, BadSizesAndModesAreRefused) {
    TRegCtlConfig before;
    const Bytes pid = PidRecord();
    before.ReadRecord(V2_1_155, pid.data(), pid.size());

    Bytes longer = pid;
    longer.push_back(0);
    Bytes badMode = pid;
    badMode[24] = 3;
    const struct {
        const char* name;
        const Bytes* record;
        std::size_t size;
        std::uint32_t code;
    } cases[] = {{"247 bytes", &pid, 247, 11597}, {"249 bytes", &longer, 249, 11597}, {"mode 3", &badMode, 248, 11632}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegCtlConfig r = before;
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { r.ReadRecord(V2_1_155, c.record->data(), c.size); }),
                  EMervaneInvalid(c.code).Message());
        EXPECT_EQ(r, before);
    }

    TRegCtlConfig r;
    r.Mode = 3;
    Bytes out;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { r.WriteRecord(V2_1_155, out); }), EMervaneInvalid(11755u).Message());
    EXPECT_TRUE(out.empty());
}

TEST(RegulatorRecordTest, PackedValuesAreFittedToTheirTypes) {
    TRegCtlConfig c;
    c.Mode = 1;
    c.Pb.SetRaw(0, 0);            // below the type's lowest raw value 1
    c.SetpointMax.SetRaw(7, 0);    // fewer decimals than the type's lowest
    c.FFGain.SetRaw(-123456, 1);  // below -9999.9 with no decimal left to drop
    Bytes out;
    c.WriteRecord(V2_1_155, out);
    const auto word = [&](std::size_t at) {
        return std::uint32_t(out[at]) | std::uint32_t(out[at + 1]) << 8 | std::uint32_t(out[at + 2]) << 16 |
               std::uint32_t(out[at + 3]) << 24;
    };
    EXPECT_EQ(word(40), Pd(70, 1));
    // Zero is below the limit: the lowest raw value with the most decimals.
    EXPECT_EQ(word(56), Pd(1, 4));
    EXPECT_EQ(word(72), Pd(-99999, 1));
}

TEST(RegulatorRecordTest, OperatorAccessFields) {
    const struct {
        std::uint16_t word;
        const char* texts[4];
    } cases[] = {
        {0x0024, {"нет", "есть", "пароль", "нет"}},
        {0x00FF, {"нет", "нет", "нет", "нет"}},  // 3 reads as 0
        {0x0096, {"пароль", "есть", "есть", "пароль"}},
    };
    for (const auto& c : cases) {
        TRegCtlConfig r;
        r.OperatorAccess = c.word;
        for (unsigned f = 0; f < 4; ++f) EXPECT_EQ(r.GetAccessLevelText(f), c.texts[f]) << c.word << " field " << f;
    }
}

TEST(RegulatorRecordTest, ValueTextsFollowFeedbackUnitsAndLocale) {
    auto config = MakeConfig(V2_1_155);
    TRegCtlConfig& c = config->Ctl[0];
    // AI 0 a scaled signal with its own units, AI 1 a current input, AI 2 off.
    config->AI[0].Signal = 1;
    config->AI[0].Units = "м3";
    config->AI[0].TimeUnit = 3;
    config->AI[1].Signal = 0;
    config->Info.Signals[0].Unit = "мА";  // the test device names no units
    config->AI[2].Signal = 9;
    TRegCtlConfig::TRate rate(25, 1);
    TRegCtlConfig::TRate off(0, 2);

    const struct {
        std::uint32_t feedback;
        const char* units;
        const char* rateText;
        const char* valueText;
    } cases[] = {
        {0, "м3/час", "2.5 м3/час/сек", "2.5 м3/час"},
        {1, "мА", "2.5 мА/сек", "2.5 мА"},
        {2, "", "2.5 1/сек", "2.5"},
    };
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().DecimalSeparator = '.';
    for (const auto& c2 : cases) {
        c.Feedback = c2.feedback;
        EXPECT_EQ(c.GetFeedbackUnitsText(), c2.units);
        EXPECT_EQ(c.GetRateWithUnitsText(rate), c2.rateText);
        EXPECT_EQ(c.GetValueWithUnitsText(rate), c2.valueText);
        EXPECT_EQ(c.GetRateWithUnitsText(off), "0 <выкл.>");
    }
    scoped.Settings().DecimalSeparator = ',';
    c.Feedback = 2;
    EXPECT_EQ(c.GetRateWithUnitsText(rate), "2,5 1/сек");
    EXPECT_EQ(TRegCtlConfig::GetPercentRateText(rate), "2,5 %/сек");
    EXPECT_EQ(TRegCtlConfig::GetPercentRateText(off), "0 <выкл.>");
}

TEST(RegulatorRecordTest, NamesModesAndAlarmTexts) {
    auto config = MakeConfig(V2_1_155);
    TRegCtlConfig& c = config->Ctl[1];
    const std::string name = config->Info.RegulatorNames.Strings(1);
    ASSERT_FALSE(name.empty());
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().DecimalSeparator = ',';

    c.Label = "печь";
    EXPECT_EQ(c.GetDescriptionText(), name + " <выкл.>");
    c.Mode = 1;
    EXPECT_EQ(c.GetDescriptionText(), name + " <ПИД (ШИМ/ЦАП)> (печь)");
    c.Mode = 7;
    EXPECT_EQ(c.ModeText(), "7");

    const struct {
        std::uint8_t mode, action, meoAction;
        const char* alarm;
    } cases[] = {
        {1, 0, 2, "сохр. тек. знач."},       {1, 1, 0, "уст. значение: 25,5 %"},
        {1, 2, 0, ""},                       {2, 1, 1, "открыть"},
        {2, 0, 2, "закрыть"},                {2, 0, 3, ""},
        {0, 1, 1, ""},
    };
    c.AlarmValue.Value = 255;
    for (const auto& a : cases) {
        c.Mode = a.mode;
        c.AlarmAction = a.action;
        c.MeoAlarmAction = a.meoAction;
        EXPECT_EQ(c.GetAlarmText(), a.alarm) << int(a.mode) << "/" << int(a.action) << "/" << int(a.meoAction);
    }

    c.SetpointSource = {};
    EXPECT_EQ(c.GetSetpointSourceText(), "константа");
    EXPECT_EQ(c.GetSetpointSourceFullText(), "константа");
    c.SetpointSource = {ckCtl, 0};
    config->Ctl[0].Label = "ведущий";
    EXPECT_EQ(c.GetSetpointSourceText(), config->Info.RegulatorNames.Strings(0));
    EXPECT_EQ(c.GetSetpointSourceFullText(), config->Info.RegulatorNames.Strings(0) + " (ведущий)");

    // 250 ms steps: 20 steps are 5 seconds.
    c.MeoCycleTime.Value = 20;
    c.MeoBacklashTime.Value = 6;
    EXPECT_EQ(c.MeoCycleTimeText(), "5,0");
    EXPECT_EQ(c.MeoBacklashTimeText(), "1,5");
}

TEST(RegulatorRecordTest, RangeChecksAndAlarmComparison) {
    TRegCtlConfig c;
    EXPECT_TRUE(c.IsCPbInRange());
    EXPECT_TRUE(c.IsMeoCycleTimeInRange());
    EXPECT_TRUE(c.IsMeoFullTravelTimeInRange());
    EXPECT_TRUE(c.IsMeoMinSwitchIntervalInRange());
    EXPECT_TRUE(c.IsMeoBacklashTimeInRange());
    c.CPb.Value = 99;
    c.MeoCycleTime.Value = 1;
    c.MeoFullTravelTime.Value = 10000;
    c.MeoMinSwitchInterval.Value = -1;
    c.MeoBacklashTime.Value = 9999;
    EXPECT_FALSE(c.IsCPbInRange());
    EXPECT_FALSE(c.IsMeoCycleTimeInRange());
    EXPECT_FALSE(c.IsMeoFullTravelTimeInRange());
    EXPECT_FALSE(c.IsMeoMinSwitchIntervalInRange());
    EXPECT_TRUE(c.IsMeoBacklashTimeInRange());

    TRegCtlConfig a, b;
    a.Mode = b.Mode = 1;
    a.AlarmValue.Value = 10;
    EXPECT_TRUE(a.AlarmActionEquals(b));  // the value counts only for action 1
    a.AlarmAction = b.AlarmAction = 1;
    EXPECT_FALSE(a.AlarmActionEquals(b));
    b.Mode = 2;
    a.AlarmValue.Value = 0;
    EXPECT_FALSE(a.AlarmActionEquals(b));
    // The action itself counts, in each mode its own.
    b.Mode = 1;
    b.AlarmAction = 2;
    EXPECT_FALSE(a.AlarmActionEquals(b));
    a.Mode = b.Mode = 2;
    EXPECT_TRUE(a.AlarmActionEquals(b));
    b.MeoAlarmAction = 1;
    EXPECT_FALSE(a.AlarmActionEquals(b));
}

TEST(RegulatorRecordTest, ExpressionCheck) {
    auto config = MakeConfig(V2_1_155);
    config->Info.MaxExpressionLength = 40;
    TRegCtlConfig& c = config->Ctl[0];
    const struct {
        const char* text;
        bool ok;
        std::int32_t type;
    } cases[] = {{"(1 + 2) * 3", true, ExprOk}, {"", true, ExprErrEmpty}, {"a1 + foo", false, ExprErrUnknownIdent}};
    for (const auto& e : cases) {
        c.Expression = e.text;
        TRegInfo::TRegExprCheckResult result;
        EXPECT_EQ(c.CheckExpression(result), e.ok) << e.text;
        EXPECT_EQ(result.Type, e.type) << e.text;
    }
}
