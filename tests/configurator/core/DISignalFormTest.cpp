// The discrete input signal form: the groups each mode shows, what OK
// writes, the refusals, and that a refused OK writes nothing.

#include <gtest/gtest.h>

#include "ChannelFixtures.h"
#include "configurator/core/Disignalform.h"

using namespace frametest;

namespace {

// Builds the choice the form is opened with. The mode is given by code and converted to its
// position in that input's list, so a test need not know which modes the input offers. The
// protocols matter only in modes 2 and 6.
TDISignalChoice DIChoice(const TRegConfig& config, unsigned channel, std::uint8_t mode, std::uint8_t protocol = 0,
                         std::uint8_t eth = 0) {
    return {channel, config.Info.DIChannels[channel].IndexOfMode(mode), protocol, eth};
}

}  // namespace

TEST(DISignalForm, GroupsByMode) {
    auto config = ChannelPlant(RegVersion(2, 1, 160, 60));
    config->Info.MeasuringFirmwareVersion = RegVersion(2, 1, 140);  // the millisecond filter
    struct Case {
        std::uint8_t mode, protocol, eth;
        unsigned channel;
        std::string signal;
        std::vector<bool> groups;  // filter1, filter2, sensor, serial, register, rnet, hash, module, control, ethernet
    };
    // Inputs 0 and 9 differ in mode 1: only input 0 has the sensor group and an input kind in its
    // text. In mode 2 the protocol picks the register, RNet or hash group, and mode 3 shows the
    // same groups as mode 2 with RNet. Ethernet reuses the register group.
    const std::vector<Case> cases = {
        {1, 0, 0, 0, "дискретный (вход: ЧВ1)", {true, false, true, false, false, false, false, false, false, false}},
        {1, 0, 0, 9, "дискретный", {true, false, false, false, false, false, false, false, false, false}},
        {2, 0, 0, 9, "RS-485: Modbus RTU", {false, false, false, true, true, false, false, false, false, false}},
        {2, 1, 0, 9, "RS-485: RNet", {false, false, false, true, false, true, false, false, false, false}},
        {2, 2, 0, 9, "RS-485: Owen", {false, false, false, true, false, false, true, false, false, false}},
        {3, 0, 0, 9, "RNet", {false, false, false, true, false, true, false, false, false, false}},
        {4, 0, 0, 9, "CAN", {false, false, false, false, false, false, false, true, false, false}},
        {5, 0, 0, 9, "внешний", {false, false, false, false, false, false, false, false, true, false}},
        {6, 0, 1, 9, "Ethernet: Modbus UDP", {false, false, false, false, true, false, false, false, false, true}},
        {7, 0, 0, 9, "математический", {false, false, false, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        const TDISignalLayout l = DISignalLayout(*config, DIChoice(*config, c.channel, c.mode, c.protocol, c.eth));
        EXPECT_EQ(l.Mode, c.mode);
        EXPECT_EQ(l.SignalText, c.signal);
        // The order must match the groups comment in Case, since the two lists are compared by
        // position.
        EXPECT_EQ((std::vector<bool>{l.Filter1, l.Filter2, l.Sensor, l.Serial, l.Register, l.RNet, l.Hash, l.Module,
                                     l.Control, l.Ethernet}),
                  c.groups);
    }
    // The seconds filters from measuring firmware 2.1.159, none before 2.1.20.
    config->Info.MeasuringFirmwareVersion = RegVersion(2, 1, 159);
    // Same input and mode as the second case above; only the measuring firmware moved from 2.1.140
    // to 2.1.159. One filter replaces the other, so the two are not shown together.
    const TDISignalLayout seconds = DISignalLayout(*config, DIChoice(*config, 9, 1));
    EXPECT_TRUE(seconds.Filter2);
    EXPECT_FALSE(seconds.Filter1);
    auto old = ChannelPlant(RegVersion(2, 1, 19), 2, 2, 10, 0xFF, false);
    const TDISignalLayout none = DISignalLayout(*old, DIChoice(*old, 9, 1));
    EXPECT_FALSE(none.Filter1 || none.Filter2);
}

TEST(DISignalForm, RangesByDevice) {
    auto early = ChannelPlant(RegVersion(2, 1, 100));
    auto late = ChannelPlant(RegVersion(2, 1, 140));
    // The limits come from the firmware version: module addresses grow from 31 to 127 and module
    // channels from 31 to 63 between these two devices.
    EXPECT_EQ(DISignalLimits(*early).MaxModuleAddress, 31);
    EXPECT_EQ(DISignalLimits(*early).MaxModuleChannel, 31);
    EXPECT_EQ(DISignalLimits(*late).MaxModuleAddress, 127);
    EXPECT_EQ(DISignalLimits(*late).MaxModuleChannel, 63);
    EXPECT_EQ(DISignalLimits(*late).Interfaces, 2);
}

TEST(DISignalForm, SerialAddressIsStoredOneBelowAndHeldToItsRange) {
    auto config = ChannelPlant();
    const TDISignalChoice choice = DIChoice(*config, 9, 2, 0);
    TDISignalForm form = LoadDISignalForm(*config, choice);
    // The form counts addresses from 1 and the configuration from 0, so loading adds one and
    // storing takes it off.
    EXPECT_EQ(form.DeviceAddress, 1) << "stored 0";
    form.Interface = 1;
    form.DeviceAddress = 1;
    form.RegisterType = 1;  // "Coil": the bit row is hidden, its value still written
    form.RegisterAddress = 300;
    form.BitNumber = 5;
    EXPECT_FALSE(DIRegisterHasBit(form.RegisterType));
    EXPECT_TRUE(DIRegisterHasBit(3));
    // The store returns a refusal or nothing, so a false result means the form was accepted and
    // written.
    ASSERT_FALSE(StoreDISignalForm(*config, choice, form));
    const TRegDIConfig& di = config->DI[9];
    EXPECT_EQ(di.SerialInterface, 1u);
    EXPECT_EQ(di.SerialDeviceAddress, 0u);
    EXPECT_EQ(di.ModbusRegisterType, 1u);
    EXPECT_EQ(di.ModbusRegisterAddress, 300u);
    // The bit number is shifted like the address: 5 in the form is stored as 4, and loading gives
    // 5 again.
    EXPECT_EQ(di.ModbusBit, 4u);
    EXPECT_EQ(LoadDISignalForm(*config, choice).DeviceAddress, 1);
    EXPECT_EQ(LoadDISignalForm(*config, choice).BitNumber, 5);

    // Taking one off 0 would fall below the stored range. The value is raised to the first address
    // instead of being refused, so 0 is stored once more.
    form.DeviceAddress = 0;  // never below the first address
    ASSERT_FALSE(StoreDISignalForm(*config, choice, form));
    EXPECT_EQ(di.SerialDeviceAddress, 0u);
}

TEST(DISignalForm, OwenHashIsFourHexadecimalDigits) {
    auto config = ChannelPlant();
    config->DI[9].OwenHash = 0xAB;
    const TDISignalChoice choice = DIChoice(*config, 9, 2, 2);
    TDISignalForm form = LoadDISignalForm(*config, choice);
    // The hash is shown padded to four upper-case digits, whatever the size of the stored number.
    EXPECT_EQ(form.Hash, "00AB");
    form.Hash = "1A2B";
    form.ValueType = 3;
    ASSERT_FALSE(StoreDISignalForm(*config, choice, form));
    EXPECT_EQ(config->DI[9].OwenHash, 0x1A2B);
    EXPECT_EQ(config->DI[9].OwenValueType, 3u);

    for (const char* bad : {"1G", ""}) {
        SCOPED_TRACE(bad);
        // The snapshot is taken after the valid store above, so it holds 0x1A2B and has to survive
        // each refusal.
        const TRegDIConfig before = config->DI[9];
        form.Hash = bad;
        form.Interface = 0;
        // Address 17 would be stored as 16. A store that wrote the address before checking the
        // hash would therefore break the comparison with the snapshot.
        form.DeviceAddress = 17;
        const auto refusal = StoreDISignalForm(*config, choice, form);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->Field, TDISignalField::Hash);
        EXPECT_EQ(refusal->Message, std::string("Ошибка. Некорректное значение hash-кода (") + bad + ")");
        EXPECT_TRUE(config->DI[9] == before) << "interface and address are not written either";
    }
}

TEST(DISignalForm, RefusedOKWritesNothing) {
    auto config = ChannelPlant(RegVersion(2, 1, 160, 60));
    config->Info.MeasuringFirmwareVersion = RegVersion(2, 1, 140);
    // A NAMUR input without a sensor type: the filter stays.
    const TDISignalChoice namur = DIChoice(*config, 0, 1);
    TDISignalForm form = LoadDISignalForm(*config, namur);
    // A sensor type of -1 means that nothing is selected, which is refused for an input that shows
    // the sensor group.
    form.SensorType = -1;
    // The filter value is valid and differs from the stored one, so it would expose a partial
    // write.
    form.Filter.Value = 40;
    const TRegDIConfig before = config->DI[0];
    const auto missing = StoreDISignalForm(*config, namur, form);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Field, TDISignalField::SensorType);
    EXPECT_EQ(missing->Message, "Выберите тип сенсора");
    EXPECT_TRUE(config->DI[0] == before);
    // The same form is stored again with only the sensor type corrected; the filter value entered
    // earlier now goes through with it.
    form.SensorType = 1;
    ASSERT_FALSE(StoreDISignalForm(*config, namur, form));
    EXPECT_EQ(config->DI[0].FilterMs.Value, 40);
    EXPECT_EQ(config->DI[0].SensorType, 1);

    // A malformed IP address: neither the address nor the register.
    const TDISignalChoice tcp = DIChoice(*config, 9, 6, 0, 0);
    form = LoadDISignalForm(*config, tcp);
    EXPECT_EQ(form.IPAddress, "192.168.1.1");
    // Three octets instead of four. The register address set next is valid, yet it must be held
    // back together with the IP address.
    form.IPAddress = "192.168.1";
    form.RegisterAddress = 77;
    const TRegDIConfig ethBefore = config->DI[9];
    const auto ip = StoreDISignalForm(*config, tcp, form);
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->Message, "Ошибка. Некорректный IP адрес");
    EXPECT_TRUE(config->DI[9] == ethBefore);
    form.IPAddress = "10.0.0.7";
    form.RegisterType = 3;
    form.BitNumber = 16;
    ASSERT_FALSE(StoreDISignalForm(*config, tcp, form));
    EXPECT_EQ(config->DI[9].EthIPAddress, 0x0A000007u);
    EXPECT_EQ(config->DI[9].EthRegisterAddress, 77u);
    EXPECT_EQ(config->DI[9].EthRegisterType, 3u);
    EXPECT_EQ(config->DI[9].EthBit, 15u);
    // The form has one register address for serial and Ethernet, and the mode decides which stored
    // field receives it.
    EXPECT_EQ(config->DI[9].ModbusRegisterAddress, 0u) << "the serial register is apart";
}

TEST(DISignalForm, RNetAndModuleWrites) {
    auto config = ChannelPlant();
    const TDISignalChoice rnet = DIChoice(*config, 9, 2, 1);
    TDISignalForm form = LoadDISignalForm(*config, rnet);
    // RNet values are stored as entered. Unlike the Modbus bit, bit 31 stays 31.
    form.RNetChannel = 15;
    form.RNetRegister = 9999;
    form.RNetBit = 31;
    // The register group is not part of RNet, so this 55 must not reach the configuration.
    form.RegisterAddress = 55;
    ASSERT_FALSE(StoreDISignalForm(*config, rnet, form));
    const TRegDIConfig& di = config->DI[9];
    EXPECT_EQ(di.RNetChannel, 15u);
    EXPECT_EQ(di.RNetRegisterAddress, 9999u);
    EXPECT_EQ(di.RNetBit, 31u);
    EXPECT_EQ(di.ModbusRegisterAddress, 0u) << "RNet leaves the Modbus register";

    const TDISignalChoice module = DIChoice(*config, 9, 4);
    form = LoadDISignalForm(*config, module);
    // Numbers above the range are lowered to the limit and not refused: 200 becomes 127, while
    // channel 63 is exactly at its limit and stays.
    form.ModuleAddress = 200;  // above the device's 127
    form.ModuleChannelType = 1;
    form.ModuleChannel = 63;
    ASSERT_FALSE(StoreDISignalForm(*config, module, form));
    EXPECT_EQ(di.CANDeviceAddress, 127u);
    EXPECT_EQ(di.CANChannel, 63u);
    // The expected type is the last one the device offers, taken from its limits so that the test
    // doesn't fix their number.
    EXPECT_EQ(di.CANChannelType, std::uint32_t(DISignalLimits(*config).ModuleChannelTypes - 1));
}
