// Discrete outputs: pulse timing in seconds, failure and mode texts, the
// comparisons per mode, the external target and the description lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "support/StringListLines.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t Interfaces = 1u << 6 | 1u << 17 | 1u << 30;

// Output 0 is a relay, output 1 is driven over an interface; 100 ms steps.
std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version = RegVersion(2, 1, 160)) {
    ConfigBuilder b(version);
    b.DO(2).Regulators(2);
    // A time step of 100 ms makes one stored step 0.1 s, the factor behind the seconds expected
    // below.
    b.Device().Options(Interfaces).SerialPorts(2, 0x0E).TimeStep(100);
    auto c = b.Make();
    // Kind 2 gives output 1 an external target; output 0 has none and reports an empty text for
    // it.
    c->Info.DOChannels[1].Kind = 2;
    return c;
}

// ControlTypeIndex is a position in the device's list, not the code, so tests go through this
// lookup. If the code is missing, ASSERT leaves this helper with the index unchanged, but the
// calling test goes on.
void SetControl(TRegConfig& c, TRegDOConfig& d, TDOControlType code) {
    const auto& list = c.Info.DOControlTypes;
    const auto it = std::find(list.begin(), list.end(), code);
    ASSERT_NE(it, list.end()) << int(code);
    d.ControlTypeIndex = static_cast<std::uint32_t>(it - list.begin());
}

std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

TEST(DOText, PeriodAndMinPulseInSeconds) {
    struct Case {
        double seconds;
        std::uint16_t steps;
    };
    // Stored steps stay within 1..9999, as the reader keeps them.
    const Case cases[] = {
        {2.5, 25}, {0.0, 1}, {-3.0, 1}, {0.04, 1}, {999.9, 9999}, {1200.0, 9999},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    auto c = MakeConfig();
    TRegDOConfig& d = c->DO[0];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seconds);
        // Seconds become steps of 0.1 s and are then limited: 0.04 rounds to no step at all and
        // rises to 1, while 1200 would be 12000 and stops at 9999. NaN must end up as 1, since
        // converting it to an integer is undefined.
        d.SetPeriod(k.seconds);
        d.SetMinPulse(k.seconds);
        EXPECT_EQ(d.Period, k.steps);
        EXPECT_EQ(d.MinPulse, k.steps);
        // Reading back multiplies the limited steps, so 1200 s comes back as 999.9. The comparison
        // allows for 0.1 not being exact in binary.
        EXPECT_DOUBLE_EQ(d.GetPeriod(), k.steps * 0.1);
        EXPECT_DOUBLE_EQ(d.GetMinPulse(), k.steps * 0.1);
    }
}

// The mode decides which failure fields are used. Plain modes 0, 5 and 6 and actuator modes 2 and
// 4 word the state differently, while pulse modes 1 and 3 go by the duty switch. Mode 7 and
// versions 2.1.150 and 2.2.1 give empty texts.
TEST(DOText, FailureTexts) {
    struct Case {
        std::uint32_t version;
        std::uint8_t mode, state, dutyOn, duty;
        std::string stateText, alarmText;
    };
    const Case cases[] = {
        {RegVersion(2, 1, 151), 0, 0, 0, 0, "сохр. тек.", "сохр. тек."},
        {RegVersion(2, 1, 151), 5, 1, 0, 0, "уст. активн.", "уст. активн."},
        {RegVersion(2, 1, 151), 6, 2, 1, 30, "уст. неактивн.", "уст. неактивн."},
        {RegVersion(2, 1, 151), 2, 1, 0, 0, "открыть", "открыть"},
        {RegVersion(2, 1, 151), 4, 2, 0, 0, "закрыть", "закрыть"},
        {RegVersion(2, 1, 151), 1, 2, 0, 40, "сохр. тек.", "сохр. тек."},
        {RegVersion(2, 1, 151), 3, 0, 1, 50, "уст. фикс.", "уст. фикс.: 50%"},
        {RegVersion(2, 1, 151), 0, 3, 0, 0, "{3}", "{3}"},
        {RegVersion(2, 1, 151), 7, 1, 0, 0, "", ""},
        {RegVersion(2, 1, 150), 1, 0, 1, 50, "", ""},
        {RegVersion(2, 2, 1), 0, 1, 0, 0, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alarmText + " " + std::to_string(k.version) + " mode " + std::to_string(k.mode));
        auto c = MakeConfig(k.version);
        TRegDOConfig& d = c->DO[0];
        d.Mode = k.mode;
        d.AlarmState = k.state;
        d.AlarmDutyOn = k.dutyOn;
        // All four fields are set in every case, including those the mode must ignore: mode 6
        // carries a duty of 30 that does not show, and mode 1 a state of 2.
        d.AlarmDuty.Value = k.duty;
        EXPECT_EQ(d.GetAlarmStateText(), k.stateText);
        // The two texts differ just for a pulse output with its duty on, where this one adds the
        // percentage.
        EXPECT_EQ(d.GetAlarmText(), k.alarmText);
    }
}

TEST(DOText, FailureByteOfAPulseOutputReadsAsItsDuty) {
    auto c = MakeConfig(RegVersion(2, 1, 151));
    Bytes r(220, 0);
    r[146] = 1;
    // The record stores the duty plus one, so 51 has to read as 50% and return as 51. Dropping the
    // shift on one side would move the duty by one with each read and write.
    r[147] = 51;
    Put16(r, 150, 25);
    Put16(r, 152, 3);
    TRegDOConfig& d = c->DO[0];
    d.ReadRecord(RegVersion(2, 1, 151), r.data(), r.size());
    EXPECT_EQ(d.GetAlarmText(), "уст. фикс.: 50%");
    // 25 steps of 100 ms are 2.5 s.
    EXPECT_DOUBLE_EQ(d.GetPeriod(), 2.5);
    Bytes out;
    d.WriteRecord(RegVersion(2, 1, 151), out);
    EXPECT_EQ(out[147], 51);
}

TEST(DOText, ModeDescription) {
    rtl::ScopedFormatSettings pinned;
    // The expected 2,5 and 0,3 need a comma as separator.
    rtl::FormatSettings().DecimalSeparator = ',';
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint8_t mode;
        bool withMode, withType;
        bool result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"pulse width, separate device type", RegVersion(2, 1, 160), 1, true, true, true,
         {"режим: ШИМ", "тип: холодильник", "период: 2,5 сек", "мин. имп.: 0,3 сек"}},
        {"pulse width without the type", RegVersion(2, 1, 160), 1, true, false, true,
         {"режим: ШИМ", "период: 2,5 сек", "мин. имп.: 0,3 сек"}},
        {"actuator, separate direction", RegVersion(2, 1, 160), 2, true, true, true, {"режим: МЭО", "тип: закрыть"}},
        {"plain", RegVersion(2, 1, 160), 0, true, true, true, {"режим: дискретный"}},
        {"mode the device does not name", RegVersion(2, 1, 160), 5, true, true, true, {"режим: 5"}},
        {"pulse width named with its device", RegVersion(2, 1, 160, 50), 3, true, true, true,
         {"режим: ШИМ/хол", "период: 2,5 сек", "мин. имп.: 0,3 сек"}},
        {"actuator named with its direction", RegVersion(2, 1, 160, 50), 4, true, true, true, {"режим: МЭО/закр"}},
        {"without the mode line", RegVersion(2, 1, 160, 50), 4, false, true, true, {}},
        {"no polarity setting", RegVersion(2, 1, 150), 1, true, true, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeConfig(k.version);
        TRegDOConfig& d = c->DO[0];
        d.Mode = k.mode;
        // Pulse and actuator settings are filled in for every mode, so a line that does not belong
        // to the mode would show up in the comparison.
        d.PWMDeviceType = 1;
        d.ActuatorDirection = 1;
        d.Period = 25;
        d.MinPulse = 3;
        rtl::TStringList lines;
        EXPECT_EQ(d.AppendDescription(lines, k.withMode, k.withType), k.result);
        EXPECT_EQ(Lines(lines), k.lines);
    }

    auto c = MakeConfig();
    TRegDOConfig& d = c->DO[0];
    d.Mode = 1;
    d.Period = 25;
    d.MinPulse = 3;
    // GetModeText joins the same lines with semicolons and leaves out the mode. Device type 0,
    // untouched here, reads as нагреватель, and the false argument drops it.
    EXPECT_EQ(d.GetModeText(true), "тип: нагреватель; период: 2,5 сек; мин. имп.: 0,3 сек");
    EXPECT_EQ(d.GetModeText(false), "период: 2,5 сек; мин. имп.: 0,3 сек");
}

TEST(DOText, ControlTypeOnlyOnFirmwareThatKeepsItApart) {
    struct Case {
        std::uint32_t version;
        std::uint8_t mode;
        bool has;
    };
    const Case cases[] = {
        {RegVersion(2, 1, 160, 49), 1, true},  {RegVersion(2, 1, 160, 49), 4, true},
        {RegVersion(2, 1, 160, 49), 0, false}, {RegVersion(2, 1, 160, 49), 5, false},
        {RegVersion(2, 1, 160, 50), 2, false}, {RegVersion(2, 2, 1), 1, false},
    };
    for (const Case& k : cases) {
        auto c = MakeConfig(k.version);
        c->DO[0].Mode = k.mode;
        EXPECT_EQ(c->DO[0].HasControlType(), k.has) << k.version << " mode " << int(k.mode);
    }
}

// One field is changed on a copy and three comparisons are asked. ControlParamsEqual is the
// widest: it notices the pulse and actuator settings, the failure settings and the polarity. The
// other two look at their own group, and a different mode makes all three false.
TEST(DOText, ComparisonsPerMode) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::function<void(TRegDOConfig&)> change;
        bool control, pwm, alarm;
    };
    const Case cases[] = {
        {"period of a pulse output", 1, [](TRegDOConfig& d) { d.Period = 99; }, false, false, true},
        {"period of a plain output", 0, [](TRegDOConfig& d) { d.Period = 99; }, true, true, true},
        {"direction of an actuator", 4, [](TRegDOConfig& d) { d.ActuatorDirection = 1; }, false, false, true},
        {"duty of a pulse output", 3, [](TRegDOConfig& d) { d.AlarmDuty.Value = 9; }, false, true, false},
        {"state of a pulse output", 3, [](TRegDOConfig& d) { d.AlarmState = 2; }, true, true, true},
        {"state of a plain output", 5, [](TRegDOConfig& d) { d.AlarmState = 2; }, false, true, false},
        {"polarity", 0, [](TRegDOConfig& d) { d.Polarity = 1; }, false, true, true},
        {"mode", 0, [](TRegDOConfig& d) { d.Mode = 6; }, false, false, false},
        {"regulator of a set-point output", 0, [](TRegDOConfig& d) { d.RegulatorIndex = 1; }, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeConfig();
        c->DO[0].Mode = k.mode;
        // The copy is taken after the mode is set, so the change that follows is the difference
        // under test.
        c->DO[1].Assign(c->DO[0]);
        k.change(c->DO[1]);
        EXPECT_EQ(c->DO[0].ControlParamsEqual(c->DO[1]), k.control);
        EXPECT_EQ(c->DO[0].PWMParamsEqual(c->DO[1]), k.pwm);
        EXPECT_EQ(c->DO[0].AlarmParamsEqual(c->DO[1]), k.alarm);
    }

    auto c = MakeConfig();
    SetControl(*c, c->DO[0], doctRegulator);
    c->DO[1].Assign(c->DO[0]);
    // The regulator index was ignored for a set-point output in the table, but counts once the
    // regulator drives the output.
    c->DO[1].RegulatorIndex = 1;
    EXPECT_FALSE(c->DO[0].ControlParamsEqual(c->DO[1]));
    SetControl(*c, c->DO[1], doctManual);
    // The index is put back to 0, leaving the control type as the difference.
    c->DO[1].RegulatorIndex = 0;
    EXPECT_FALSE(c->DO[0].ControlParamsEqual(c->DO[1]));

    // A mode the device does not have is refused, each comparison with its own code.
    c->DO[0].Mode = c->DO[1].Mode = 7;
    // Equal control types let the comparison reach the mode; otherwise it could answer false
    // before the mode is refused.
    c->DO[1].ControlTypeIndex = c->DO[0].ControlTypeIndex;
    TRegDOConfig& a = c->DO[0];
    const TRegDOConfig& b = c->DO[1];
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { a.ControlParamsEqual(b); }), InvalidText(7894));
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { a.PWMParamsEqual(b); }), InvalidText(7954));
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { a.AlarmParamsEqual(b); }), InvalidText(7978));
}

TEST(DOText, ExternalTarget) {
    auto c = MakeConfig();
    TRegDOConfig& d = c->DO[1];
    // Serial and Ethernet targets are filled in side by side, and ExtInterface picks which one is
    // described. The device address is printed as stored, 3 as 3, whereas the description of an
    // input adds one.
    d.ExtSerialDeviceAddress = 3;
    d.ExtSerialRegisterAddress = 100;
    // The top byte is the first octet: 0x0A0A0A01 reads as 10.10.10.1.
    d.ExtEthIPAddress = 0x0A0A0A01;
    d.ExtEthRegisterAddress = 200;
    struct Case {
        std::uint8_t interface;
        std::string text;
    };
    const Case cases[] = {
        {0, "<выключено>"},
        {2, "интерфейс: RS-485 №2; протокол: Modbus RTU; адрес устройства: 3; адрес регистра: 100"},
        {3, "интерфейс: Ethernet; протокол: Modbus TCP; адрес устройства: 10.10.10.1; адрес регистра: 200"},
        {7, "<выключено>"},
    };
    for (const Case& k : cases) {
        d.ExtInterface = k.interface;
        // An interface code outside the list, such as 7, reads the same as 0, switched off.
        EXPECT_EQ(d.GetExternalTargetText(), k.text) << int(k.interface);
    }
    c->DO[0].ExtInterface = 2;
    // A relay has no external target, so the text is empty even with an interface set, and not the
    // wording for switched off.
    EXPECT_EQ(c->DO[0].GetExternalTargetText(), "");
    std::uint8_t code = 0;
    // Converts code 3 to its list index and back, which must give the same code.
    EXPECT_TRUE(d.GetInterfaceByIndex(d.GetInterfaceIndex(3), code));
    EXPECT_EQ(code, 3);
}

// Regulator index 1 is shown by name as Рег2, and index 9, beyond the two regulators, as a number
// in braces. The math output ignores its index. The set-point output without the type line has
// nothing to say, which DescribeDO reports as false.
TEST(DOText, Description) {
    struct Case {
        TDOControlType code;
        std::uint32_t regulator;
        bool withType, result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {doctRegulator, 1, true, true, {"тип: регулятор", "регулятор: Рег2"}},
        {doctRegulator, 9, false, true, {"регулятор: {9}"}},
        {doctMath, 1, true, true, {"тип: мат. выражение"}},
        {doctSetpoints, 1, false, false, {}},
    };
    for (const Case& k : cases) {
        auto c = MakeConfig();
        SetControl(*c, c->DO[0], k.code);
        c->DO[0].RegulatorIndex = k.regulator;
        rtl::TStringList lines;
        EXPECT_EQ(DescribeDO(*c, 0, lines, k.withType), k.result) << int(k.code);
        EXPECT_EQ(Lines(lines), k.lines);
        // The type text must come from the same position in the list of names as the index has in
        // the list of codes.
        EXPECT_EQ(c->DO[0].ControlTypeText(), c->Info.DOControlTypeNames.Strings(int(c->DO[0].ControlTypeIndex)));
    }
}

// Set-point and external outputs skip the check, so the broken "1 +" passes there and the type
// stays -1. A manual output may leave its expression empty: the result says so, yet the check
// succeeds.
TEST(DOText, CheckExpression) {
    auto c = MakeConfig();
    c->Info.MaxExpressionLength = 255;
    TRegDOConfig& d = c->DO[0];
    struct Case {
        TDOControlType code;
        std::string expression;
        bool ok;
        std::int32_t type;
    };
    const Case cases[] = {
        {doctSetpoints, "1 +", true, -1}, {doctExternal, "1 +", true, -1},  {doctMath, "1 +", false, ExprErrSyntax},
        {doctManual, "", true, ExprErrEmpty}, {doctRegulator, "a1 * 2", true, ExprOk},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.code));
        // The same output serves all cases, so both the control type and the expression are
        // replaced each time.
        SetControl(*c, d, k.code);
        d.Expression = k.expression;
        TRegInfo::TRegExprCheckResult result;
        // The -1 stays in place if no verdict is written.
        result.Type = -1;
        EXPECT_EQ(d.CheckExpression(result), k.ok);
        EXPECT_EQ(result.Type, k.type);
    }
}

}  // namespace
