// The transports against a Modbus server written by others, over loopback
// TCP and a serial line: functions 1 to 5 and 16, and an exception reply.

#include <gtest/gtest.h>

#include "opc/server/ModbusTransport.h"
#include "support/LibmodbusServers.h"

using namespace opcserver;
using testsupport::LibmodbusRegisters;
using testsupport::LibmodbusServer;
using testsupport::LibmodbusUnit;

namespace {

void Exercise(CBaseModbus& master, const LibmodbusServer& server) {
    constexpr std::uint8_t unit = LibmodbusUnit;
    TModbusCommand3 holding(10, 3);
    ASSERT_EQ(master.Transact(unit, holding, 500, 0), S_OK);
    EXPECT_EQ(holding.GetWord(0), 0x100A);
    EXPECT_EQ(holding.GetWord(2), 0x100C);

    TModbusCommand4 input(98, 2);
    ASSERT_EQ(master.Transact(unit, input, 500, 0), S_OK);
    EXPECT_EQ(input.GetDWord(0), 0xA063A062u);

    TModbusCommand1 coils(1, 10);
    ASSERT_EQ(master.Transact(unit, coils, 500, 0), S_OK);
    ASSERT_EQ(coils.Reply.Data()[0], 2);
    for (int i = 0; i < 10; ++i) {
        const bool bit = coils.Reply.Data()[1 + i / 8] >> (i % 8) & 1;
        EXPECT_EQ(bit, LibmodbusServer::InitialCoil(1 + i)) << i;
    }

    TModbusCommand2 inputs(0, 8);
    ASSERT_EQ(master.Transact(unit, inputs, 500, 0), S_OK);
    EXPECT_EQ(inputs.Reply.Data()[1], 0b01010101);

    TModbusCommand5WriteCoil coil(7);
    coil.SetValue(true);
    ASSERT_EQ(master.Transact(unit, coil, 500, 0), S_OK);
    EXPECT_TRUE(server.Coil(7));
    coil.SetValue(false);
    ASSERT_EQ(master.Transact(unit, coil, 500, 0), S_OK);
    EXPECT_FALSE(server.Coil(7));

    TModbusCommand16WriteRegisters write(20, 3);
    write.SetRegister(0, 1);
    write.SetRegister(1, 0x8000);
    write.SetRegister(2, 0xFFFF);
    ASSERT_EQ(master.Transact(unit, write, 500, 0), S_OK);
    EXPECT_EQ(server.Holding(21), 0x8000);
    EXPECT_EQ(server.Holding(22), 0xFFFF);

    TModbusCommand3 outside(LibmodbusRegisters - 1, 2);
    EXPECT_EQ(master.Transact(unit, outside, 500, 0), MB_E_EXCEPTION);
    EXPECT_EQ(outside.GetExceptionCode(), 2);  // illegal data address

    TModbusCommand4 again(0, 1);
    ASSERT_EQ(master.Transact(unit, again, 500, 0), S_OK);
    EXPECT_EQ(again.GetWord(0), 0xA000);
}

}  // namespace

TEST(LibmodbusCross, OverTcp) {
    testsupport::LibmodbusTcpServer server;
    CModbusEth master;
    ASSERT_EQ(master.SetUrl(server.Url()), S_OK);
    Exercise(master, server);
    master.Close();
}

TEST(LibmodbusCross, OverSerialLine) {
    testsupport::LibmodbusRtuServer server;
    ASSERT_TRUE(server.Connected());
    CModbusRTU master;
    master.SetParams(server.MasterPath(), 115200, 0, 0);
    Exercise(master, server);
}
