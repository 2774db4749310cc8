// Discrete inputs: description lines, the mode-specific comparison, the
// mode and sensor questions, event type repair and the expression check.

#include <gtest/gtest.h>

#include <functional>

#include "model/Regconfig.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "support/StringListLines.h"

using namespace testsupport;

namespace {

// Three inputs offering every mode code up to 12 under the names "m0".."m12".
std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version = RegVersion(2, 1, 160)) {
    auto c = ConfigBuilder(version).DI(3).Make();
    for (auto& channel : c->Info.DIChannels) {
        // Both lists are emptied together because they run in parallel: an entry left by the
        // builder would shift the positions of the codes and names pushed below.
        channel.ModeCodes.clear();
        channel.ModeNames.clear();
        // Codes are pushed in ascending order from 0, so a code equals its position in the list.
        // The tests rely on this when they assign a mode code straight to ModeIndex.
        for (std::uint8_t code = 0; code <= 12; ++code) {
            channel.ModeCodes.push_back(code);
            channel.ModeNames.push_back("m" + std::to_string(code));
        }
    }
    // Input 0 alone is renamed here, and the tests below expect this name where another input
    // refers to kind 1, number 0.
    c->Info.DIChannels[0].Name = "ДВ1";
    return c;
}

// Each case sets the mode of input 2, lets its setter fill in fields, and compares both the lines
// and the return value of DescribeDI. Fields a setter leaves alone keep the values the
// configuration was built with, which is why a line such as "адрес: 1" turns up in cases that set
// no address.
TEST(DIText, DescriptionFollowsTheMode) {
    rtl::ScopedFormatSettings pinned;
    // Filter times are printed with the current decimal separator, so it is fixed before the first
    // description; with a point, the expected 0,12/1,5 would not match.
    rtl::FormatSettings().DecimalSeparator = ',';
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint8_t mode;
        std::function<void(TRegDIConfig&, TRegInfo::TRegDIChannelInfo&)> set;
        std::vector<std::string> lines;
        // Cases that expect a refusal spell out false, the others rely on this default.
        bool result = true;
    };
    const Case cases[] = {
        {"frequency input with its filters and sensor", RegVersion(2, 1, 160), 1,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo& i) {
             // Kind 2 with number 2 gives ЧВ3: the number is stored from 0 and shown from 1.
             i.SetCounter(2, 2);
             // These filters hold hundredths of a second: 12 prints as 0,12 and 150 as 1,5, with
             // the trailing zero dropped.
             d.FilterOn.Value = 12;
             d.FilterOff.Value = 150;
             d.SensorType = 1;
         },
         {"вход: ЧВ3", "фильтр: 0,12/1,5 с", "тип сенсора: сухой контакт"}},
        {"sensor type outside the list", RegVersion(2, 1, 160), 1,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo& i) {
             i.SetCounter(2, 0);
             // Type 5 has no name. The sensor line still appears with nothing after its colon,
             // unlike an unlisted Ethernet protocol, which prints its number in braces.
             d.SensorType = 5;
         },
         {"вход: ЧВ1", "фильтр: 0/0 с", "тип сенсора: "}},
        {"input of another channel, filter in ms", RegVersion(2, 1, 158), 1,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo& i) {
             // Kind 1 refers to another discrete input, so the text is the name of channel 0. No
             // sensor line follows, although this version is past 2.1.128.80.
             i.SetCounter(1, 0);
             // The filter in ms is printed as stored, 120 as 120. Version 2.1.158 shows this
             // field, while 2.1.160 shows the on and off pair instead.
             d.FilterMs.Value = 120;
         },
         {"вход: ДВ1", "фильтр: 120 мс"}},
        {"no sensor choice before 2.1.128.80", RegVersion(2, 1, 128, 79), 1,
         [](TRegDIConfig&, TRegInfo::TRegDIChannelInfo& i) { i.SetCounter(2, 0); }, {"вход: ЧВ1", "фильтр: 0 мс"}},
        {"Modbus with a bit", RegVersion(2, 1, 160), 2,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             // Interface, device address and Modbus bit are stored from 0 and shown from 1:
             // interface 1 becomes №2, address 0 becomes 1 and bit 4 becomes 5. The register
             // address 40 is shown unchanged.
             d.SerialInterface = 1;
             d.SerialDeviceAddress = 0;
             d.ModbusRegisterType = 3;
             d.ModbusRegisterAddress = 40;
             d.ModbusBit = 4;
         },
         {"протокол: Modbus RTU", "интерфейс: RS-485 №2", "адрес: 1", "тип регистра: Holding register",
          "адрес регистра: 40", "номер бита: 5"}},
        {"Modbus coil has no bit", RegVersion(2, 1, 160), 2,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             d.ModbusRegisterType = 1;
             // A coil is itself a single bit, so the stored 4 must not produce a bit line.
             d.ModbusBit = 4;
         },
         {"протокол: Modbus RTU", "интерфейс: RS-485 №1", "адрес: 1", "тип регистра: Coil", "адрес регистра: 0"}},
        {"RNet over RS-485", RegVersion(2, 1, 160), 2,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             d.SerialProtocol = 1;
             d.RNetChannel = 2;
             d.RNetRegisterAddress = 33;
             // RNet bits are shown as stored, 6 as 6, whereas Modbus bits gain one.
             d.RNetBit = 6;
         },
         {"протокол: RNet", "интерфейс: RS-485 №1", "адрес: 1", "канал: 2", "адрес регистра: 33", "номер бита: 6"}},
        {"Owen", RegVersion(2, 1, 160), 2,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             d.SerialProtocol = 2;
             // The hash is printed in upper-case hexadecimal without a prefix.
             d.OwenHash = 0xBEEF;
             d.OwenValueType = 4;
         },
         {"протокол: Owen", "интерфейс: RS-485 №1", "адрес: 1", "Hash-код: BEEF", "тип значения: UInt8"}},
        {"RNet mode", RegVersion(2, 1, 160), 3,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             // Mode 3 gives the same lines as the RNet protocol of mode 2, minus the protocol
             // line. The device address still gains one, so 4 reads as 5.
             d.SerialDeviceAddress = 4;
             d.RNetChannel = 1;
         },
         {"интерфейс: RS-485 №1", "адрес: 5", "канал: 1", "адрес регистра: 0", "номер бита: 0"}},
        {"CAN", RegVersion(2, 1, 160), 4,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             // CAN numbers carry no offset: address 3 and channel 8 appear unchanged, in contrast
             // to the serial device address.
             d.CANDeviceAddress = 3;
             d.CANChannelType = 1;
             d.CANChannel = 8;
         },
         {"адрес: 3", "тип канала: Р", "канал: №8"}},
        {"manual", RegVersion(2, 1, 160), 5,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) { d.ManualControl = 1; }, {"управление: Modbus Slave"}},
        {"manual without state control", RegVersion(2, 1, 128, 0), 5,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) { d.ManualControl = 1; }, {}},
        {"Ethernet input register bit", RegVersion(2, 1, 160), 6,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             d.EthRegisterType = 2;
             d.EthRegisterAddress = 12;
         },
         {"протокол: Modbus TCP", "IP адрес: 192.168.1.1", "тип регистра: Input register", "адрес регистра: 12",
          "номер бита: 1"}},
        {"Ethernet protocol beyond the list", RegVersion(2, 1, 160), 6,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) { d.EthProtocol = 2; }, {"протокол: {2}"}},
        {"Modbus without a protocol field", RegVersion(2, 1, 160), 11,
         [](TRegDIConfig& d, TRegInfo::TRegDIChannelInfo&) {
             // Mode 11 prints the Modbus lines of mode 2 without the protocol. A discrete input,
             // type 0, has no bit line, just like a coil.
             d.ModbusRegisterType = 0;
             d.ModbusRegisterAddress = 5;
         },
         {"интерфейс: RS-485 №1", "адрес: 1", "тип регистра: Discrete input", "адрес регистра: 5"}},
        {"off", RegVersion(2, 1, 160), 0, [](TRegDIConfig&, TRegInfo::TRegDIChannelInfo&) {}, {}},
        {"math", RegVersion(2, 1, 160), 7, [](TRegDIConfig&, TRegInfo::TRegDIChannelInfo&) {}, {}},
        {"code 8", RegVersion(2, 1, 160), 8, [](TRegDIConfig&, TRegInfo::TRegDIChannelInfo&) {}, {}, false},
        {"code 12", RegVersion(2, 1, 160), 12, [](TRegDIConfig&, TRegInfo::TRegDIChannelInfo&) {}, {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The setters change the channel info as well as the input, so a shared configuration
        // would carry one case's values into the next.
        auto c = MakeConfig(k.version);
        TRegDIConfig& di = c->DI[2];
        di.ModeIndex = k.mode;
        k.set(di, c->Info.DIChannels[2]);
        rtl::TStringList lines;
        // With the first flag off no type line is expected; with the other two on, the input and
        // protocol lines are. Modes 0 and 7 return true with no lines while codes 8 and 12 return
        // false, so the return value has to be checked beside the list.
        EXPECT_EQ(DescribeDI(*c, 2, lines, false, true, true), k.result);
        EXPECT_EQ(Lines(lines), k.lines);
    }
}

TEST(DIText, DescriptionOptions) {
    auto c = MakeConfig();
    TRegDIConfig& di = c->DI[1];
    // The input does refer to ЧВ1, so the absence of an input line below is the work of the flags
    // and not of an unset source.
    c->Info.DIChannels[1].SetCounter(2, 0);
    di.ModeIndex = 1;
    rtl::TStringList lines;
    EXPECT_TRUE(DescribeDI(*c, 1, lines, true, false, false));
    // The type line uses the channel's own mode name, m1 from MakeConfig. Sensor type 0 reads as
    // NAMUR, and filters of zero still get their line.
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"тип: m1", "фильтр: 0/0 с", "тип сенсора: NAMUR"}));

    di.ModeIndex = 2;
    // A separate list makes Strings(0) the first line of this call. That is the interface line,
    // because the second flag, off here, removes the protocol line that would otherwise lead.
    rtl::TStringList serial;
    DescribeDI(*c, 1, serial, false, false, true);
    EXPECT_EQ(serial.Strings(0), "интерфейс: RS-485 №1");
}

// Two inputs are made identical, one of them is changed, and SignalParamsEqual must notice the
// change just when the current mode and version use the field. A field that belongs to another
// source may differ without making the inputs unequal.
TEST(DIText, SignalParamsCompareOnlyTheModeInUse) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint8_t mode;
        std::function<void(TRegDIConfig&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"filter in ms with input signal selection", RegVersion(2, 1, 160), 1,
         [](TRegDIConfig& d) { d.FilterMs.Value = 9; }, true},
        {"filter in s with input signal selection", RegVersion(2, 1, 160), 1,
         [](TRegDIConfig& d) { d.FilterOff.Value = 9; }, false},
        {"filter in ms without it", RegVersion(2, 1, 158), 1, [](TRegDIConfig& d) { d.FilterMs.Value = 9; }, false},
        {"filter in s without it", RegVersion(2, 1, 158), 1, [](TRegDIConfig& d) { d.FilterOn.Value = 9; }, true},
        {"sensor of a plain input", RegVersion(2, 1, 160), 1, [](TRegDIConfig& d) { d.SensorType = 1; }, true},
        {"bit of a coil", RegVersion(2, 1, 160), 2,
         [](TRegDIConfig& d) {
             d.ModbusRegisterType = 1;
             d.ModbusBit = 3;
         },
         false},
        {"register type", RegVersion(2, 1, 160), 2, [](TRegDIConfig& d) { d.ModbusRegisterType = 1; }, false},
        {"RNet bit of a Modbus source", RegVersion(2, 1, 160), 2, [](TRegDIConfig& d) { d.RNetBit = 3; }, true},
        {"CAN parameter, carried only", RegVersion(2, 1, 160), 4, [](TRegDIConfig& d) { d.CANParam = 3; }, true},
        {"CAN kind", RegVersion(2, 1, 160), 4, [](TRegDIConfig& d) { d.CANChannelType = 1; }, false},
        {"manual control", RegVersion(2, 1, 160), 5, [](TRegDIConfig& d) { d.ManualControl = 2; }, false},
        {"Ethernet address", RegVersion(2, 1, 160), 6, [](TRegDIConfig& d) { d.EthIPAddress = 7; }, false},
        {"Modbus 11 interface", RegVersion(2, 1, 160), 11, [](TRegDIConfig& d) { d.SerialInterface = 1; }, false},
        {"math mode ignores the sources", RegVersion(2, 1, 160), 7,
         [](TRegDIConfig& d) {
             // Mode 7 has no signal source, so neither a serial address nor a filter may count.
             d.SerialDeviceAddress = 3;
             d.FilterMs.Value = 4;
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeConfig(k.version);
        c->DI[0].ModeIndex = k.mode;
        // The mode is set before Assign so that both inputs share it. The change comes after,
        // which leaves it as the difference under test.
        c->DI[1].Assign(c->DI[0]);
        k.change(c->DI[1]);
        EXPECT_EQ(c->DI[0].SignalParamsEqual(c->DI[1]), k.equal);
    }

    // A NAMUR input compares its sensor; the bit of an input register counts.
    auto c = MakeConfig();
    // Kind 2 on channel 0 is enough to bring the sensor into the comparison when DI[0] is the left
    // side. In the table above the same sensor change was ignored.
    c->Info.DIChannels[0].SetCounter(2, 0);
    c->DI[0].ModeIndex = 1;
    c->DI[1].Assign(c->DI[0]);
    c->DI[1].SensorType = 1;
    EXPECT_FALSE(c->DI[0].SignalParamsEqual(c->DI[1]));
    c->DI[0].ModeIndex = 2;
    c->DI[0].ModbusRegisterType = 2;
    // Copying again brings the new mode and register type across, so the bit set next is what
    // separates the two inputs.
    c->DI[1].Assign(c->DI[0]);
    c->DI[1].ModbusBit = 1;
    EXPECT_FALSE(c->DI[0].SignalParamsEqual(c->DI[1]));
    c->DI[1].ModeIndex = 3;
    EXPECT_FALSE(c->DI[0].SignalParamsEqual(c->DI[1]));
}

TEST(DIText, SignalsAllowed) {
    const std::uint32_t withControl = RegVersion(2, 1, 128, 90), without = RegVersion(2, 1, 128, 89);
    for (const std::uint32_t v : {withControl, without}) {
        auto c = MakeConfig(v);
        std::vector<unsigned> allowed;
        // MakeConfig offers all of these codes, so a refused one, such as 0, 7 or 12, is turned
        // down by IsSignalAllowed and not for lack of an entry in the list.
        for (std::uint8_t code = 0; code <= 12; ++code)
            if (c->DI[0].IsSignalAllowed(code)) allowed.push_back(code);
        const std::vector<unsigned> expected =
            v == withControl ? std::vector<unsigned>{1, 2, 3, 4, 5, 6, 11} : std::vector<unsigned>{1, 2, 3, 4, 6, 11};
        EXPECT_EQ(allowed, expected) << v;
    }
}

TEST(DIText, NamurSensorAndManualSet) {
    struct Case {
        std::uint32_t version;
        std::uint8_t kind;
        bool namur;
    };
    const Case cases[] = {
        {RegVersion(2, 1, 128, 79), 2, false},
        {RegVersion(2, 1, 128, 80), 2, true},
        {RegVersion(2, 1, 128, 80), 1, false},
        {RegVersion(2, 2, 1), 2, false},
    };
    for (const Case& k : cases) {
        auto c = MakeConfig(k.version);
        c->Info.DIChannels[1].SetCounter(k.kind, 0);
        EXPECT_EQ(c->DI[1].IsNamurSensor(), k.namur) << k.version << " kind " << int(k.kind);
    }

    auto c = MakeConfig();
    TRegDIConfig& di = c->DI[0];
    // IsManualSet needs both mode 5 and control value 1. Value 2 fails in the right mode, and
    // value 1 left behind in mode 4 must not count.
    di.ModeIndex = 5;
    di.ManualControl = 1;
    EXPECT_TRUE(di.IsManualSet());
    di.ManualControl = 2;
    EXPECT_FALSE(di.IsManualSet());
    di.ModeIndex = 4;
    di.ManualControl = 1;
    EXPECT_FALSE(di.IsManualSet());
}

TEST(DIText, FixEventTypesFallsBackOnTheFirstOfferedType) {
    auto c = MakeConfig();
    rtl::TStringList& offered = c->Info.DIChannels[0].ConditionNames;
    // The builder's own offers are dropped so that the first entry, and with it the fallback, is
    // known.
    offered.Clear();
    // The number stored beside each name is the event type. Type 1 comes first, so it is the
    // fallback; swapping the two entries would change the expected result.
    offered.AddObject("Н", 1);
    offered.AddObject("обрыв", 5);
    TRegDIConfig& di = c->DI[0];
    di.Events[0].Flags = 0x97;  // type 7, logging 1, acknowledgement 2
    // Type 5 is offered, so this byte has to pass through untouched.
    di.Events[1].Flags = 0x25;
    di.FixEventTypes();
    // Type 7 is not offered and becomes 1, while the upper bits 0x90 survive: 0x97 turns into
    // 0x91.
    EXPECT_EQ(di.Events[0].Flags, 0x91);
    EXPECT_EQ(di.Events[1].Flags, 0x25);

    // Nothing offered: nothing to fall back on, the types stay.
    offered.Clear();
    di.Events[0].Flags = 0x07;
    di.FixEventTypes();
    EXPECT_EQ(di.Events[0].Flags, 0x07);
}

// Checks together whether an input is in use and whether its expression passes. An empty
// expression is reported as ExprErrEmpty yet accepted in mode 1, but refused in mode 7, which has
// nothing else to work from. In mode 0 at 2.1.130 even "1 +" passes, because an unused input is
// not examined.
TEST(DIText, UseAndExpressionCheck) {
    struct Case {
        std::uint32_t version;
        std::uint8_t mode;
        std::string expression;
        bool used, ok;
        std::int32_t type;
    };
    const Case cases[] = {
        {RegVersion(2, 1, 40), 0, "", false, true, -1},
        {RegVersion(2, 1, 100), 0, "", true, true, ExprErrEmpty},
        {RegVersion(2, 1, 130), 0, "1 +", false, true, -1},
        {RegVersion(2, 1, 130), 1, "", true, true, ExprErrEmpty},
        {RegVersion(2, 1, 130), 7, "", true, false, ExprErrEmpty},
        {RegVersion(2, 1, 130), 7, "d1 + 1", true, true, ExprOk},
        {RegVersion(2, 1, 130), 2, "1 +", true, false, ExprErrSyntax},
        {RegVersion(2, 2, 1), 7, "", true, true, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.version) + " mode " + std::to_string(k.mode) + " [" + k.expression + "]");
        auto c = MakeConfig(k.version);
        // The limit is set well above the length of these texts, so length plays no part in the
        // verdicts.
        c->Info.MaxExpressionLength = 255;
        TRegDIConfig& di = c->DI[0];
        di.ModeIndex = k.mode;
        di.Expression = k.expression;
        EXPECT_EQ(di.IsUsed(), k.used);
        TRegInfo::TRegExprCheckResult result;
        // A value of -1 that survives the call shows that the check was skipped and wrote no
        // verdict, as for 2.2.1.
        result.Type = -1;
        EXPECT_EQ(di.CheckExpression(result), k.ok);
        EXPECT_EQ(result.Type, k.type);
    }
}

// Kind 1 looks the number up among the three inputs, so 3 and -1 fail. Kind 2 builds its text from
// the number, 4 giving ЧВ5, and kind 0 refers to nothing.
TEST(DIText, PhysicalInputName) {
    struct Case {
        std::uint8_t kind;
        std::int32_t number;
        bool found;
        std::string name;
    };
    const Case cases[] = {
        {1, 0, true, "ДВ1"}, {1, 3, false, ""}, {1, -1, false, ""}, {2, 4, true, "ЧВ5"}, {0, 0, false, ""},
    };
    for (const Case& k : cases) {
        auto c = MakeConfig();
        c->Info.DIChannels[2].SetCounter(k.kind, k.number);
        std::string name;
        EXPECT_EQ(c->DI[2].GetPhysicalInputName(name), k.found) << int(k.kind) << "/" << k.number;
        // The string starts empty and must still be empty after a failed lookup.
        EXPECT_EQ(name, k.name);
    }
}

}  // namespace
