// Analog outputs: description lines, range and value texts, error texts,
// the external target and the comparisons of the source settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "support/StringListLines.h"

using namespace testsupport;

namespace {

// Every AO source (Ethernet 6+17, CAN 7, regulators 25) and the output
// interfaces (30 with RS-485 1 and 2 and Ethernet in the mask).
constexpr std::uint32_t AllSources = 1u << 6 | 1u << 17 | 1u << 7 | 1u << 25 | 1u << 30;

// Output 0 is a current output, 1 a scaled one, 2 of another kind.
std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version = RegVersion(2, 1, 160)) {
    ConfigBuilder b(version);
    b.AO(3).Regulators(2);
    // 0x0E sets bits 1, 2 and 3, the interface codes of the two serial ports and Ethernet. Code 4
    // is left out, which the external target test relies on.
    b.Device().Options(AllSources).SerialPorts(2, 0x0E);
    auto c = b.Make();
    c->Info.AOChannels[1].Kind = 1;
    c->Info.AOChannels[2].Kind = 2;
    return c;
}

// ControlTypeIndex is a position in the device's list, so the code has to be looked up. A failed
// ASSERT_NE leaves only this helper; the calling test goes on with the index unchanged.
void SetControl(TRegConfig& c, TRegAOConfig& ao, TAOControlType code) {
    const auto& list = c.Info.AOControlTypes;
    const auto it = std::find(list.begin(), list.end(), code);
    ASSERT_NE(it, list.end()) << int(code);
    ao.ControlTypeIndex = static_cast<std::uint32_t>(it - list.begin());
}

using Lines_t = std::vector<std::string>;

TEST(AOText, DescriptionFollowsTheControlType) {
    // The expected texts use a comma, for example raw 2050 with 2 decimals prints as "20,5", so
    // the separator must be set before any text is built. The guard is declared first and lives
    // until the test ends.
    rtl::ScopedFormatSettings pinned;
    rtl::FormatSettings().DecimalSeparator = ',';
    struct Case {
        const char* name;
        std::uint32_t version;
        TAOControlType code;
        // Applied to a fresh output after its control type is set, so fields a row does not
        // mention show their defaults, such as 20 for the upper regulator output.
        std::function<void(TRegAOConfig&)> set;
        Lines_t lines;
    };
    const Case cases[] = {
        {"Modbus RTU", RegVersion(2, 1, 160), aoctRS485,
         [](TRegAOConfig& a) {
             // Interface and device address are stored from zero and shown from one: 1 becomes №2
             // and 0 becomes 1. The register address is shown as stored.
             a.SerialInterface = 1;
             a.SerialDeviceAddress = 0;
             a.ModbusRegisterType = 1;
             a.ModbusRegisterAddress = 300;
             a.ModbusValueType = 5;
         },
         {"тип: RS-485", "протокол: Modbus RTU", "интерфейс: RS-485 №2", "адрес: 1",
          "тип регистра: Holding register", "адрес регистра: 300", "тип значения: float 32bit:b"}},
        {"RNet", RegVersion(2, 1, 160), aoctRS485,
         [](TRegAOConfig& a) {
             a.SerialProtocol = 1;
             a.SerialDeviceAddress = 9;
             a.RNetChannel = 3;
             a.RNetRegisterAddress = 17;
             a.RNetDecimals = 2;
         },
         {"тип: RS-485", "протокол: RNet", "интерфейс: RS-485 №1", "адрес: 10", "канал: 3",
          "адрес регистра: 17", "дес. точка: 2"}},
        {"Owen", RegVersion(2, 1, 160), aoctRS485,
         [](TRegAOConfig& a) {
             a.SerialProtocol = 2;
             // Printed as four hex digits, padded with zeros: 0x1A gives 001A.
             a.OwenHash = 0x1A;
             a.OwenValueType = 6;
         },
         {"тип: RS-485", "протокол: Owen", "интерфейс: RS-485 №1", "адрес: 1", "Hash-код: 001A",
          "тип значения: UInt32"}},
        {"Elemer", RegVersion(2, 1, 160), aoctRS485,
         [](TRegAOConfig& a) {
             a.SerialProtocol = 3;
             a.ElemerChannel = 4;
         },
         {"тип: RS-485", "протокол: Элемер", "интерфейс: RS-485 №1", "адрес: 1", "канал: 4"}},
        {"Ethernet", RegVersion(2, 1, 160), aoctEthernet,
         [](TRegAOConfig& a) {
             // Protocol 1 is the last one with a text. The next row sets 2 and gets the type line
             // alone, with no address or register lines.
             a.EthProtocol = 1;
             a.EthIPAddress = 0x0A000105;
             a.EthRegisterAddress = 7;
             a.EthValueType = 14;
         },
         {"тип: Ethernet", "протокол: Modbus UDP", "IP адрес: 10.0.1.5", "тип регистра: Input register",
          "адрес регистра: 7", "тип значения: unsigned 32bit:d"}},
        {"Ethernet protocol beyond the list", RegVersion(2, 1, 160), aoctEthernet,
         [](TRegAOConfig& a) { a.EthProtocol = 2; }, {"тип: Ethernet"}},
        {"CAN", RegVersion(2, 1, 160), aoctCAN,
         [](TRegAOConfig& a) {
             // Unlike the serial address, the CAN address and channel are shown as stored, without
             // adding one.
             a.CANDeviceAddress = 12;
             a.CANChannelType = 1;
             a.CANChannel = 3;
         },
         {"тип: CAN", "адрес: 12", "тип канала: АЕ", "канал: №3"}},
        {"regulator with its output device", RegVersion(2, 1, 160, 49), aoctRegulator,
         [](TRegAOConfig& a) {
             a.RegulatorIndex = 1;
             a.RegulatorDeviceType = 1;
             // Tenths of a percent: -500 reads -50 %, and the untouched upper limit reads 100 %.
             a.PIDLow.Value = -500;
             a.OutputHigh.SetRaw(2050, 2);
         },
         {"тип: Регулятор", "регулятор: Рег2", "тип: холодильник", "ПИД, низ: -50 %", "ПИД, верх: 100 %",
          "выход низ: 0", "выход верх: 20,5"}},
        {"regulator, firmware without the output device", RegVersion(2, 1, 160, 50), aoctRegulator,
         [](TRegAOConfig& a) { a.RegulatorIndex = 7; },
         {"тип: Регулятор", "регулятор: {7}", "ПИД, низ: -100 %", "ПИД, верх: 100 %", "выход низ: 0",
          "выход верх: 20"}},
        {"math", RegVersion(2, 1, 160), aoctMath, [](TRegAOConfig&) {}, {"тип: матем."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeConfig(k.version);
        TRegAOConfig& ao = c->AO[0];
        SetControl(*c, ao, k.code);
        k.set(ao);
        rtl::TStringList lines;
        EXPECT_TRUE(DescribeAO(*c, 0, lines, true, true));
        EXPECT_EQ(Lines(lines), k.lines);
    }
}

TEST(AOText, DescriptionOptions) {
    auto c = MakeConfig();
    SetControl(*c, c->AO[0], aoctRS485);
    rtl::TStringList lines;
    // With both flags off, the type and protocol lines are left out and the list starts at the
    // interface.
    EXPECT_TRUE(DescribeAO(*c, 0, lines, false, false));
    EXPECT_EQ(Lines(lines)[0], "интерфейс: RS-485 №1");

    // No source lines: the answer is whether anything is in the list.
    SetControl(*c, c->AO[0], aoctManual);
    rtl::TStringList none;
    EXPECT_FALSE(DescribeAO(*c, 0, none, false, true));
    EXPECT_EQ(none.Count(), 0);
    // The list is not cleared first, so a line from before makes the answer true although this
    // call adds nothing.
    rtl::TStringList earlier;
    earlier.Add("earlier line");
    EXPECT_TRUE(DescribeAO(*c, 0, earlier, false, true));
    EXPECT_EQ(earlier.Count(), 1);
}

TEST(AOText, RangeDigitsAndUnitsFollowTheKind) {
    auto c = MakeConfig();
    for (TRegAOConfig& ao : c->AO) {
        ao.ScaleLow.SetRaw(-125, 2);
        ao.ScaleHigh.SetRaw(5005, 1);
        ao.Digits.Value = 3;
        ao.Units = "м3/ч";
    }
    struct Case {
        unsigned output;
        float low, high, secondHigh;
        // digits is the output's display setting, while lowDigits and highDigits are the decimals
        // each limit is stored with. For output 1 they are 3, 2 and 1: from Digits, from -125 with
        // 2 decimals and from 5005 with 1.
        int digits, lowDigits, highDigits;
        std::string units;
    };
    // A kind without a range leaves the caller's values alone (-7, -8, -9).
    const Case cases[] = {
        {0, 4.0f, 20.0f, 20.0f, 2, 2, 2, "мА"},
        {1, -1.25f, 500.5f, 500.5f, 3, 2, 1, "м3/ч"},
        {2, -7.0f, -8.0f, -8.0f, 0, -9, -9, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.output);
        const TRegAOConfig& ao = c->AO[k.output];
        // Markers that are none of the expected limits, so an output that writes nothing can be
        // told from one that writes a range.
        float low = -7.0f, high = -8.0f;
        ao.GetRange(low, high);
        EXPECT_FLOAT_EQ(low, k.low);
        EXPECT_FLOAT_EQ(high, k.high);
        float low2 = -7.0f, high2 = -8.0f;
        int lowDigits = -9, highDigits = -9;
        ao.GetRangeAndDigits(low2, high2, lowDigits, highDigits);
        EXPECT_FLOAT_EQ(low2, k.low);
        EXPECT_FLOAT_EQ(high2, k.secondHigh);
        EXPECT_EQ(lowDigits, k.lowDigits);
        EXPECT_EQ(highDigits, k.highDigits);
        EXPECT_EQ(ao.GetDigits(), k.digits);
        EXPECT_EQ(ao.GetUnitsText(), k.units);
        EXPECT_EQ(ao.IsScaled(), k.output == 1);
    }
}

TEST(AOText, FormatValue) {
    rtl::ScopedFormatSettings pinned;
    rtl::FormatSettings().DecimalSeparator = ',';
    auto c = MakeConfig();
    c->AO[1].ScaleLow.SetRaw(100, 1);  // a scale running downwards: 10 .. -10
    c->AO[1].ScaleHigh.SetRaw(-100, 1);
    c->AO[1].Digits.Value = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        unsigned output;
        float value;
        std::string text;
    };
    // The limits belong to the range: 20.0 passes and 3.99 does not. Rounding follows the output's
    // digits, so 12.345 gives 12,35 with two and 0.26 gives 0,3 with one. Output 2 has no range
    // and 0 digits, so 12.6 is accepted and becomes 13.
    const Case cases[] = {
        {0, nan, "нет"},       {0, 12.345f, "12,35"}, {0, 3.99f, "вне"},  {0, 20.0f, "20,00"},
        {1, -10.0f, "-10,0"},  {1, 10.5f, "вне"},     {1, 0.26f, "0,3"}, {2, 12.6f, "13"},
        {2, nan, "нет"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.output) + " " + std::to_string(k.value));
        // The second argument is the text for NaN, the third the text for a value outside the
        // range.
        EXPECT_EQ(c->AO[k.output].FormatValue(k.value, "нет", "вне"), k.text);
    }
}

TEST(AOText, ErrorTexts) {
    rtl::ScopedFormatSettings pinned;
    rtl::FormatSettings().DecimalSeparator = ',';
    auto c = MakeConfig();
    c->AO[1].Units = "%";
    struct Case {
        unsigned output;
        std::uint8_t mode;
        std::int32_t raw, decimals;
        std::string value, withUnits, full;
    };
    // The value is printed with the decimals it needs, not with the output's digits: 250 with 2
    // decimals is 2,5 on an output that shows two digits. The sign survives a zero whole part in
    // -0,3, and an empty unit adds no trailing space. Mode 1 changes only the full text, and an
    // unnamed mode appears as its number in braces.
    const Case cases[] = {
        {0, 0, 250, 2, "2,5", "2,5 мА", "фикс. значение: 2,5 мА"},
        {1, 0, -3, 1, "-0,3", "-0,3 %", "фикс. значение: -0,3 %"},
        {2, 0, 40, 1, "4", "4", "фикс. значение: 4"},
        {0, 1, 250, 2, "2,5", "2,5 мА", "сохр. текущее"},
        {0, 5, 0, 1, "0", "0 мА", "{5}"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.full);
        TRegAOConfig& ao = c->AO[k.output];
        ao.ErrorMode = k.mode;
        ao.ErrorValue.SetRaw(k.raw, k.decimals);
        EXPECT_EQ(ao.GetErrorValueText(), k.value);
        EXPECT_EQ(ao.GetErrorValueWithUnitsText(), k.withUnits);
        EXPECT_EQ(ao.GetErrorText(), k.full);
    }
}

TEST(AOText, ExternalTargetAndInterfaces) {
    auto c = MakeConfig();
    TRegAOConfig& scaled = c->AO[1];
    // A current output has no external target and gives an empty text, not the one for switched
    // off.
    EXPECT_EQ(c->AO[0].GetExternalTargetText(), "");
    struct Case {
        std::uint8_t interface, protocol;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, "<выключено>"},
        {1, 0, "интерфейс: RS-485 №1; протокол: Modbus RTU; адрес устройства: 17; адрес регистра: 1025"},
        {2, 3, "интерфейс: RS-485 №2; протокол: {3}; адрес устройства: 17; адрес регистра: 1025"},
        {3, 1, "интерфейс: Ethernet; протокол: Modbus UDP; адрес устройства: 192.168.0.40; адрес регистра: 502"},
        // The device's list never offers CAN as an output interface.
        {4, 1, "<выключено>"},
    };
    // Both the serial and the Ethernet settings are filled, so the text shows which set
    // ExtInterface picked: serial for 1 and 2, Ethernet for 3, where the IP address is printed as
    // the device address.
    scaled.ExtSerialDeviceAddress = 17;
    scaled.ExtSerialRegisterAddress = 1025;
    scaled.ExtEthIPAddress = 0xC0A80028;
    scaled.ExtEthRegisterAddress = 502;
    for (const Case& k : cases) {
        scaled.ExtInterface = k.interface;
        // Each set has its own protocol field, so both get the row's value. Protocol 3 has a name
        // as a source but none as a serial target, hence {3}.
        scaled.ExtSerialProtocol = scaled.ExtEthProtocol = k.protocol;
        EXPECT_EQ(scaled.GetExternalTargetText(), k.text) << int(k.interface);
    }

    // The list here holds switched off, the two serial ports and Ethernet, so position and code
    // are equal. Code 4 is not in it and gives -1.
    EXPECT_EQ(scaled.GetInterfaceIndex(3), 3);
    EXPECT_EQ(scaled.GetInterfaceIndex(4), -1);
    std::uint8_t code = 0xFF;
    EXPECT_TRUE(scaled.GetInterfaceByIndex(2, code));
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(scaled.GetInterfaceByIndex(4, code));
    EXPECT_FALSE(scaled.GetInterfaceByIndex(-1, code));
}

TEST(AOText, ControlParamsCompareOnlyTheSourceInUse) {
    struct Case {
        const char* name;
        // Matters to the regulator rows: build 49 still compares the output device and build 50
        // ignores it, in step with the description, which drops its line.
        std::uint32_t version;
        TAOControlType code;
        std::function<void(TRegAOConfig&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"Modbus register", RegVersion(2, 1, 160), aoctRS485, [](TRegAOConfig& a) { a.ModbusRegisterAddress = 9; }, false},
        {"Modbus value type", RegVersion(2, 1, 160), aoctRS485, [](TRegAOConfig& a) { a.ModbusValueType = 2; }, false},
        {"RNet field of a Modbus source", RegVersion(2, 1, 160), aoctRS485, [](TRegAOConfig& a) { a.RNetChannel = 2; }, true},
        {"interface", RegVersion(2, 1, 160), aoctRS485, [](TRegAOConfig& a) { a.SerialInterface = 1; }, false},
        {"Ethernet address", RegVersion(2, 1, 160), aoctEthernet, [](TRegAOConfig& a) { a.EthIPAddress = 1; }, false},
        {"Ethernet protocol", RegVersion(2, 1, 160), aoctEthernet,
         [](TRegAOConfig& a) {
             a.EthProtocol = 2;
             a.EthIPAddress = 1;
         },
         false},
        {"CAN parameter, carried only", RegVersion(2, 1, 160), aoctCAN, [](TRegAOConfig& a) { a.CANParam = 5; }, true},
        {"CAN channel", RegVersion(2, 1, 160), aoctCAN, [](TRegAOConfig& a) { a.CANChannel = 5; }, false},
        {"regulator output device, old firmware", RegVersion(2, 1, 160, 49), aoctRegulator,
         [](TRegAOConfig& a) { a.RegulatorDeviceType = 1; }, false},
        {"regulator output device, new firmware", RegVersion(2, 1, 160, 50), aoctRegulator,
         [](TRegAOConfig& a) { a.RegulatorDeviceType = 1; }, true},
        {"regulator output at the same number", RegVersion(2, 1, 160), aoctRegulator,
         [](TRegAOConfig& a) { a.OutputHigh.SetRaw(2000, 2); }, true},
        {"regulator output", RegVersion(2, 1, 160), aoctRegulator, [](TRegAOConfig& a) { a.PIDHigh.Value = 900; }, false},
        {"math source ignores every source field", RegVersion(2, 1, 160), aoctMath,
         [](TRegAOConfig& a) {
             a.SerialDeviceAddress = 4;
             a.EthIPAddress = 4;
             a.RegulatorIndex = 1;
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeConfig(k.version);
        SetControl(*c, c->AO[0], k.code);
        // Assign copies the control type and the source fields, so the row's change is what sets
        // the two sources apart. The kind stays with the device, so a current and a scaled output
        // are compared here, and that must not affect the answer.
        c->AO[1].Assign(c->AO[0]);
        k.change(c->AO[1]);
        EXPECT_EQ(c->AO[0].ControlParamsEqual(c->AO[1]), k.equal);
        EXPECT_EQ(c->AO[1].ControlParamsEqual(c->AO[0]), k.equal);
    }

    // Protocol 2 and above on Ethernet compares the protocol alone.
    auto c = MakeConfig();
    SetControl(*c, c->AO[0], aoctEthernet);
    c->AO[0].EthProtocol = 2;
    c->AO[1].Assign(c->AO[0]);
    c->AO[1].EthIPAddress = 1;
    EXPECT_TRUE(c->AO[0].ControlParamsEqual(c->AO[1]));
    SetControl(*c, c->AO[1], aoctCAN);
    EXPECT_FALSE(c->AO[0].ControlParamsEqual(c->AO[1]));
}

TEST(AOText, ErrorValueEquals) {
    auto c = MakeConfig();
    TRegAOConfig& a = c->AO[0];
    TRegAOConfig& b = c->AO[1];
    // Both are 2.5, as 25 with 1 decimal and as 250 with 2: the numbers are compared, not their
    // stored forms.
    a.ErrorValue.SetRaw(25, 1);
    b.ErrorValue.SetRaw(250, 2);
    EXPECT_TRUE(a.ErrorValueEquals(b));
    b.ErrorValue.SetRaw(26, 1);
    EXPECT_FALSE(a.ErrorValueEquals(b));
    a.ErrorMode = b.ErrorMode = 1;  // the value is not output in this mode
    EXPECT_TRUE(a.ErrorValueEquals(b));
    // Only one side is still in mode 1, so the shortcut above no longer applies and the pair is
    // unequal.
    b.ErrorMode = 0;
    EXPECT_FALSE(a.ErrorValueEquals(b));
}

TEST(AOText, CheckExpression) {
    auto c = MakeConfig();
    c->Info.MaxExpressionLength = 255;
    TRegAOConfig& ao = c->AO[0];
    struct Case {
        TAOControlType code;
        std::string expression;
        // ok and type are separate answers: an empty math expression passes but still reports
        // ExprErrEmpty, while a syntax error or an unknown name fails.
        bool ok;
        std::int32_t type;
    };
    const Case cases[] = {
        {aoctExternal, "1 +", true, -1},  // no expression to check: the result is not written
        {aoctMath, "a1 * 2", true, ExprOk},
        {aoctMath, "", true, ExprErrEmpty},
        {aoctRS485, "1 +", false, ExprErrSyntax},
        {aoctMath, "a1 + nosuch", false, ExprErrUnknownIdent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expression);
        SetControl(*c, ao, k.code);
        ao.Expression = k.expression;
        TRegInfo::TRegExprCheckResult result;
        // A marker set before the call shows whether the result was written. The external row
        // leaves it at -1, although the same text, 1 +, is a syntax error for RS-485.
        result.Type = -1;
        EXPECT_EQ(ao.CheckExpression(result), k.ok);
        EXPECT_EQ(result.Type, k.type);
    }
}

}  // namespace
