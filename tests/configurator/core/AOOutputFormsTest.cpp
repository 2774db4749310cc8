// The analog output source and control-interface forms: what each source
// kind loads and writes, the refusals, and the firmware gates.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configurator/core/Aooutputforms.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {

// Positions in the output source list of a recorder with every source.
constexpr int SerialSource = 3, EthernetSource = 4, CANSource = 5, RegulatorSource = 6;

constexpr std::uint32_t AllSources = 1u << 6 | 1u << 7 | 1u << 17 | 1u << 25 | 1u << 30;

// Builds a device with two outputs and two regulators whose source list reaches position 6 on any
// firmware tried here, so one set of source constants serves every test.
std::unique_ptr<TRegConfig> Outputs(std::uint32_t firmware) {
    ConfigBuilder builder(firmware);
    builder.AO(2).Regulators(2);
    builder.Device().Options(AllSources).SerialPorts(2, 0x0E);
    auto config = builder.Make();
    // The 2.2.0 to 2.2.3 line offers no further sources; its rules are
    // looked at over the same list all the same.
    TRegInfo& info = config->Info;
    // A kind's value is also its position, so a list no longer than that value still lacks it. The
    // kinds must come in ascending order: each append makes room for the next, and a gap would
    // shift the later ones.
    for (const TAOControlType kind : {aoctManual, aoctRS485, aoctEthernet, aoctCAN, aoctRegulator})
        if (info.AOControlTypes.size() <= kind) {
            // Names and kinds grow together, because one position is used to look into both lists.
            info.AOControlTypes.push_back(kind);
            info.AOControlTypeNames.AddObject("источник", kind);
        }
    return config;
}

// Loads channel 0, the one the signal form tests store to.
TAOSignalForm Loaded(const TRegConfig& config, const TAOSignalChoice& choice) {
    return LoadAOSignalForm(config, 0, choice);
}

}  // namespace

TEST(AOSignalForm, TheSourceListHoldsEverySourceKind) {
    const auto config = Outputs(RegVersion(2, 1, 160, 60));
    const TRegInfo& info = config->Info;
    // Stops the test before the lookups below could run past the end of a shorter list.
    ASSERT_GT(info.AOControlTypes.size(), std::size_t(RegulatorSource));
    EXPECT_EQ(info.AOControlTypes[SerialSource], aoctRS485);
    EXPECT_EQ(info.AOControlTypes[EthernetSource], aoctEthernet);
    EXPECT_EQ(info.AOControlTypes[CANSource], aoctCAN);
    EXPECT_EQ(info.AOControlTypes[RegulatorSource], aoctRegulator);
    EXPECT_EQ(info.AOControlTypeNames.Strings(RegulatorSource), "Регулятор");  // the device's own list
}

TEST(AOSignalForm, SerialDeviceAddressIsStoredOneBelowWhatIsShown) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    // The choice holds the source position, the serial protocol and the Ethernet protocol; the
    // last one has no bearing on a serial source.
    const TAOSignalChoice choice{SerialSource, 0, 0};
    TAOSignalForm form = Loaded(*config, choice);
    form.Interface = 1;
    form.DeviceAddress = 5;
    form.RegisterType = 1;
    form.RegisterAddress = 40001;
    form.ValueType = 7;
    // Store returns an optional refusal, so an empty result means the form was accepted and
    // written.
    EXPECT_FALSE(StoreAOSignalForm(*config, 0, choice, form));
    const TRegAOConfig& ao = config->AO[0];
    EXPECT_EQ(ao.SerialInterface, 1u);
    // The shown address 5 is stored as 4, and loading adds the one back. The register address
    // 40001 is stored as typed.
    EXPECT_EQ(ao.SerialDeviceAddress, 4u);
    EXPECT_EQ(ao.ModbusRegisterType, 1u);
    EXPECT_EQ(ao.ModbusRegisterAddress, 40001u);
    EXPECT_EQ(ao.ModbusValueType, 7);
    const TAOSignalForm again = Loaded(*config, choice);
    EXPECT_EQ(again.DeviceAddress, 5);
    EXPECT_EQ(again.RegisterAddress, 40001);
    EXPECT_EQ(again.ValueType, 7);
}

TEST(AOSignalForm, OwenHashIsReadAsHexadecimal) {
    // The accepted rows show the 16-bit limit: 12345 is read as 0x12345 and its low 16 bits,
    // 0x2345, are kept. Short values come back padded to four digits, so 7 is shown as 0007. Nine
    // digits are refused, not cut.
    struct Case {
        const char* typed;
        bool accepted;
        std::uint16_t stored;
        const char* shown;
    } cases[] = {
        {"1A2B", true, 0x1A2B, "1A2B"},
        {"1a2b", true, 0x1A2B, "1A2B"},
        {"12345", true, 0x2345, "2345"},
        {"7", true, 0x0007, "0007"},
        {"XYZ", false, 0, nullptr},
        {"", false, 0, nullptr},
        {"-1", false, 0, nullptr},
        {"123456789", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto config = Outputs(RegVersion(2, 1, 160, 60));
        // Values that differ from the form's input, so that a partial write before a refusal would
        // show.
        config->AO[0].OwenHash = 0xBEEF;
        config->AO[0].SerialDeviceAddress = 9;
        // Serial protocol 2 is Owen, the one whose layout shows the hash.
        const TAOSignalChoice choice{SerialSource, 2, 0};
        TAOSignalForm form = Loaded(*config, choice);
        EXPECT_EQ(form.Hash, "BEEF");
        form.Hash = c.typed;
        form.DeviceAddress = 3;
        form.OwenValueType = 5;
        // The hash is parsed before any field is written, which is why a bad one also leaves the
        // device address at 9 and the value type at 0.
        const auto refusal = StoreAOSignalForm(*config, 0, choice, form);
        if (c.accepted) {
            ASSERT_FALSE(refusal);
            EXPECT_EQ(config->AO[0].OwenHash, c.stored);
            EXPECT_EQ(config->AO[0].OwenValueType, 5u);
            EXPECT_EQ(Loaded(*config, choice).Hash, c.shown);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->Field, TAOSignalField::Hash);
            EXPECT_EQ(refusal->Message, std::string("Ошибка. Некорректное значение hash-кода (") + c.typed + ")");
            // Nothing before the hash was written either.
            EXPECT_EQ(config->AO[0].OwenHash, 0xBEEF);
            EXPECT_EQ(config->AO[0].SerialDeviceAddress, 9u);
            EXPECT_EQ(config->AO[0].OwenValueType, 0u);
        }
    }
}

TEST(AOSignalForm, SerialLayoutFollowsTheProtocol) {
    const auto config = Outputs(RegVersion(2, 1, 160, 60));
    const struct {
        std::uint8_t protocol;
        const char* text;
        bool modbus, rnet, owen, elemer;
    } cases[] = {{0, "RS-485: Modbus RTU", true, false, false, false},
                 {1, "RS-485: RNet", false, true, false, false},
                 {2, "RS-485: Owen", false, false, true, false},
                 {3, "RS-485: Элемер", false, false, false, true}};
    for (const auto& c : cases) {
        // Only the protocol changes between the rows. The serial group stays on, and exactly one
        // of the four protocol groups is on with it.
        const TAOSignalLayout layout = AOSignalLayout(*config, {SerialSource, c.protocol, 0});
        EXPECT_EQ(layout.SignalText, c.text);
        EXPECT_TRUE(layout.Serial);
        EXPECT_EQ(layout.ModbusRegister, c.modbus);
        EXPECT_EQ(layout.RNet, c.rnet);
        EXPECT_EQ(layout.Owen, c.owen);
        EXPECT_EQ(layout.Elemer, c.elemer);
        EXPECT_FALSE(layout.IP || layout.CAN || layout.Regulator);
    }
    // Position 2 is the manual source, which has no signal to describe, so none of the groups
    // checked is shown.
    const TAOSignalLayout manual = AOSignalLayout(*config, {2, 0, 0});
    EXPECT_EQ(manual.SignalText, "вручную");
    EXPECT_FALSE(manual.Serial || manual.ModbusRegister || manual.IP || manual.CAN || manual.Regulator);
}

TEST(AOSignalForm, EthernetSourceWritesAValidAddressOnly) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    // A reference into the configuration, so the checks below read what Store wrote.
    TRegAOConfig& ao = config->AO[0];
    // The address is kept with its first octet in the highest byte: 0x0A000001 is 10.0.0.1.
    ao.EthIPAddress = 0x0A000001;
    ao.EthRegisterAddress = 12;
    const TAOSignalChoice udp{EthernetSource, 0, 1};
    EXPECT_EQ(AOSignalLayout(*config, udp).SignalText, "Ethernet: Modbus UDP");
    TAOSignalForm form = Loaded(*config, udp);
    EXPECT_EQ(form.IPAddress, "10.0.0.1");
    EXPECT_EQ(form.RegisterAddress, 12);

    // The last octet is above 255. A new register address goes in with it to show that the refusal
    // holds back the whole form: the channel keeps 12.
    form.IPAddress = "192.168.1.300";
    form.RegisterAddress = 99;
    const auto refusal = StoreAOSignalForm(*config, 0, udp, form);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, TAOSignalField::IPAddress);
    EXPECT_EQ(refusal->Message, "Ошибка. Некорректный IP адрес");
    EXPECT_EQ(ao.EthRegisterAddress, 12u);

    // The same form is corrected and stored again, so the register address 99 from the refused try
    // is now written.
    form.IPAddress = "192.168.1.30";
    form.ValueType = 4;
    EXPECT_FALSE(StoreAOSignalForm(*config, 0, udp, form));
    // 192, 168, 1 and 30 are C0, A8, 01 and 1E.
    EXPECT_EQ(ao.EthIPAddress, 0xC0A8011Eu);
    EXPECT_EQ(ao.EthRegisterAddress, 99u);
    EXPECT_EQ(ao.EthValueType, 4);
}

TEST(AOSignalForm, EthernetProtocolBeyondModbusShowsControlsButKeepsTheChannel) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    config->AO[0].EthRegisterAddress = 12;
    const TRegAOConfig before(config->AO[0]);
    // Ethernet protocol 2 has no fields of its own in the channel. The layout still shows the
    // address and register controls, but the form loads them empty and Store skips them.
    const TAOSignalChoice other{EthernetSource, 0, 2};
    const TAOSignalLayout layout = AOSignalLayout(*config, other);
    EXPECT_TRUE(layout.IP);
    EXPECT_TRUE(layout.ModbusRegister);
    EXPECT_EQ(layout.SignalText, "Ethernet");
    TAOSignalForm form = Loaded(*config, other);
    EXPECT_EQ(form.IPAddress, "");
    EXPECT_EQ(form.RegisterAddress, 0);
    // An address that would be refused under Modbus UDP is accepted here, because it is neither
    // checked nor written.
    form.IPAddress = "not an address";
    form.RegisterAddress = 77;
    EXPECT_FALSE(StoreAOSignalForm(*config, 0, other, form));
    EXPECT_TRUE(config->AO[0] == before);
}

TEST(AOSignalForm, CANLimitsFollowTheFirmware) {
    // The wide limits begin at 2.1.110, but 2.2.0 to 2.2.3 have the narrow ones again and 2.2.4
    // returns to the wide. A single comparison with 2.1.110 would therefore be wrong for the early
    // 2.2 versions.
    const struct {
        std::uint32_t firmware;
        int types, address, channel;
    } cases[] = {{RegVersion(2, 1, 109, 255), 1, 31, 31},
                 {RegVersion(2, 1, 110, 0), 2, 127, 63},
                 {RegVersion(2, 2, 0, 0), 1, 31, 31},
                 {RegVersion(2, 2, 3, 9), 1, 31, 31},
                 {RegVersion(2, 2, 4, 0), 2, 127, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        const auto config = Outputs(c.firmware);
        const TAOCANLimits limits = AOCANLimits(config->Info);
        EXPECT_EQ(limits.ChannelTypes, c.types);
        EXPECT_EQ(limits.MaxAddress, c.address);
        EXPECT_EQ(limits.MaxChannel, c.channel);
    }
}

TEST(AOSignalForm, CANNodeIsHeldToTheDeviceLimits) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    const TAOSignalChoice can{CANSource, 0, 0};
    TAOSignalForm form = Loaded(*config, can);
    // 127 is the highest address this firmware takes and passes unchanged.
    form.CANAddress = 127;
    form.CANChannelType = 1;
    // Above the limit of 63. Store lowers it to 63 without a refusal, unlike a bad hash or IP
    // address.
    form.CANChannel = 80;
    EXPECT_FALSE(StoreAOSignalForm(*config, 0, can, form));
    EXPECT_EQ(config->AO[0].CANDeviceAddress, 127u);
    EXPECT_EQ(config->AO[0].CANChannelType, 1u);
    EXPECT_EQ(config->AO[0].CANChannel, 63u);
}

TEST(AOSignalForm, RegulatorOutputRangeChecks) {
    const struct {
        std::uint32_t firmware;
        double low, high;
        bool accepted;
        TAOSignalField field;
    } cases[] = {
        {RegVersion(2, 1, 150), 20.0, 20.0, false, TAOSignalField::PIDLow},
        {RegVersion(2, 1, 160, 50), 20.0, 20.0, false, TAOSignalField::PIDLow},
        {RegVersion(2, 2, 1), 20.0, 20.0, false, TAOSignalField::PIDLow},
        {RegVersion(2, 1, 150), -10.0, 50.0, false, TAOSignalField::PIDLow},
        {RegVersion(2, 1, 150), 10.0, -50.0, false, TAOSignalField::PIDHigh},
        {RegVersion(2, 1, 160, 50), -10.0, 50.0, true, TAOSignalField::None},
        {RegVersion(2, 2, 1), -10.0, 50.0, true, TAOSignalField::None},
        {RegVersion(2, 1, 150), 0.0, 100.0, true, TAOSignalField::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " " << c.low << ".." << c.high);
        auto config = Outputs(c.firmware);
        const TAOSignalChoice regulator{RegulatorSource, 0, 0};
        // A copy of the channel, to show that a refusal leaves it as it was, including the
        // regulator number and output value set in the form.
        const TRegAOConfig before(config->AO[0]);
        TAOSignalForm form = Loaded(*config, regulator);
        form.Regulator = 1;
        form.PIDLow = c.low;
        form.PIDHigh = c.high;
        form.OutputHigh = 16.0;
        const auto refusal = StoreAOSignalForm(*config, 0, regulator, form);
        if (c.accepted) {
            ASSERT_FALSE(refusal);
            // The ends are stored in tenths of a percent: -10.0 becomes -100 and 50.0 becomes 500.
            EXPECT_EQ(config->AO[0].PIDLow.Value, static_cast<int>(c.low * 10));
            EXPECT_EQ(config->AO[0].PIDHigh.Value, static_cast<int>(c.high * 10));
            EXPECT_EQ(config->AO[0].RegulatorIndex, 1u);
            EXPECT_DOUBLE_EQ(config->AO[0].OutputHigh.AsDouble(), 16.0);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->Field, c.field);
            EXPECT_TRUE(config->AO[0] == before);
        }
    }
}

TEST(AOSignalForm, RegulatorMessagesAndDeviceTypeGate) {
    auto config = Outputs(RegVersion(2, 1, 150));
    const TAOSignalChoice regulator{RegulatorSource, 0, 0};
    TAOSignalForm form = Loaded(*config, regulator);
    EXPECT_EQ(form.PIDLowSetup.DisplayFormat, "0.0");
    // The control itself accepts values down to -100, so a negative low end can be typed and it
    // falls to Store to refuse it on this firmware.
    EXPECT_DOUBLE_EQ(form.PIDLowSetup.Min, -100.0);
    EXPECT_DOUBLE_EQ(form.PIDHighSetup.Value, 100.0);
    form.PIDLow = form.PIDHigh = 20.0;
    EXPECT_EQ(StoreAOSignalForm(*config, 0, regulator, form)->Message,
              "Ошибка. Параметр выход регулятора: <низ> и <верх> не должны совпадать");
    // The high end is still 20, so the ends differ now and the range check is the one that
    // answers.
    form.PIDLow = -10.0;
    EXPECT_EQ(StoreAOSignalForm(*config, 0, regulator, form)->Message,
              "Ошибка. Параметр <выход регулятора: низ> должен находиться в диапазоне от 0 до 100%");

    // 0 to 20 passes both checks, which lets the store go through to the device type.
    form.PIDLow = 0.0;
    form.OutputDeviceType = 1;
    EXPECT_FALSE(StoreAOSignalForm(*config, 0, regulator, form));
    EXPECT_EQ(config->AO[0].RegulatorDeviceType, 1);
    EXPECT_TRUE(AOSignalLayout(*config, regulator).OutputDeviceType);

    // Here the device type control is hidden, and Store ignores the field as well: the 1 set below
    // is dropped and the channel keeps 0.
    auto newer = Outputs(RegVersion(2, 1, 160, 50));
    EXPECT_FALSE(AOSignalLayout(*newer, regulator).OutputDeviceType);
    EXPECT_FALSE(AOSignalLayout(*Outputs(RegVersion(2, 2, 2)), regulator).OutputDeviceType);
    TAOSignalForm newerForm = Loaded(*newer, regulator);
    newerForm.OutputDeviceType = 1;
    EXPECT_FALSE(StoreAOSignalForm(*newer, 0, regulator, newerForm));
    EXPECT_EQ(newer->AO[0].RegulatorDeviceType, 0);
}

TEST(AOControlForm, InterfaceDecidesTheTargetControls) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    TRegAOConfig& ao = config->AO[0];
    // The positions below depend on this list of four; with another count the expected table would
    // not fit.
    ASSERT_EQ(config->Info.InterfaceNames.Count(), 4);  // нет, RS-485 №1, №2, Ethernet
    // Just the two RS-485 ports have a target device to set.
    const bool expected[] = {false, true, true, false};
    for (int position = 0; position < 4; ++position)
        EXPECT_EQ(ShowsAOControlTarget(ao, position), expected[position]) << position;
    // No selection and a position one past the end both count as having no target.
    EXPECT_FALSE(ShowsAOControlTarget(ao, -1));
    EXPECT_FALSE(ShowsAOControlTarget(ao, 4));
}

TEST(AOControlForm, HiddenTargetIsStillWrittenHeldToItsRanges) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    TRegAOConfig& ao = config->AO[0];
    // Ethernet is chosen, so the target controls are hidden, and the address 0 and value type 12
    // are outside what Store will write.
    ao.ExtInterface = 3;
    ao.ExtSerialDeviceAddress = 0;
    ao.ExtSerialRegisterAddress = 500;
    ao.ExtSerialValueType = 12;
    TAOControlForm form = LoadAOControlForm(ao);
    EXPECT_EQ(form.Interface, 3);
    // Loading passes the stored 0 on as it is; the ranges are applied when the form is stored.
    EXPECT_EQ(form.DeviceAddress, 0);
    EXPECT_FALSE(ShowsAOControlTarget(ao, form.Interface));
    form.ValueType = -1;  // the list of 8 holds no selection for 12
    EXPECT_FALSE(StoreAOControlForm(ao, form));
    EXPECT_EQ(ao.ExtInterface, 3);
    // The address is raised to 1 and the missing value type becomes 0, even though the user could
    // not see either control. The register address 500 is within range and stays.
    EXPECT_EQ(ao.ExtSerialDeviceAddress, 1);
    EXPECT_EQ(ao.ExtSerialRegisterAddress, 500);
    EXPECT_EQ(ao.ExtSerialValueType, 0);

    form.Interface = 2;
    // Too high this time: the address comes down to 247, the top Modbus unit address on a serial
    // line. Value type 7 is the last of the eight and is kept.
    form.DeviceAddress = 300;
    form.ValueType = 7;
    EXPECT_FALSE(StoreAOControlForm(ao, form));
    EXPECT_EQ(ao.ExtInterface, 2);
    EXPECT_EQ(ao.ExtSerialDeviceAddress, 247);
    EXPECT_EQ(ao.ExtSerialValueType, 7);
}

TEST(AOControlForm, NoInterfaceCodeIsRefused) {
    auto config = Outputs(RegVersion(2, 1, 160, 60));
    TRegAOConfig& ao = config->AO[0];
    ao.ExtInterface = 1;
    TAOControlForm form = LoadAOControlForm(ao);
    // A combo box without a selection. It is refused before any write, so the address 9 doesn't
    // reach the channel either.
    form.Interface = -1;
    form.DeviceAddress = 9;
    EXPECT_EQ(StoreAOControlForm(ao, form), std::optional<std::string>("Выберите интерфейс"));
    EXPECT_EQ(ao.ExtInterface, 1);
    EXPECT_EQ(ao.ExtSerialDeviceAddress, 0);
}

TEST(AOControlForm, ChannelNameComesFromTheDeviceList) {
    const auto config = Outputs(RegVersion(2, 1, 160, 60));
    // The second channel is used so that a lookup stuck at the first name would be noticed. The
    // next check rules out two empty names matching each other.
    EXPECT_EQ(config->AO[1].NameText(), config->Info.AONames.Strings(1));
    EXPECT_FALSE(config->AO[1].NameText().empty());
}
