// The standard reads of registers and bits against the emulator: their
// limits, the values and bits they take from a reply, and a reply of the
// wrong length refused.

#include <gtest/gtest.h>

#include "ModbusMaster/MBErrors.h"
#include "operations/Regconfigop.h"
#include "platform/Exception.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/CoilFunctions.h"

using testsupport::EmulatorSession;
using testsupport::Link;

TEST(StandardReads, LimitsBitsAndWrongLengths) {
    EXPECT_THROW(ModbusMaster::TModbusCommand4(0, 126), rtl::Exception);
    EXPECT_THROW(ModbusMaster::TModbusCommand2(0, 2001), rtl::Exception);
    EXPECT_NO_THROW(ModbusMaster::TModbusCommand1(0, 2000));

    EmulatorSession session(Link::Tcp, 1, "reads");
    auto bits = std::make_shared<emulator::CoilStore>();
    emulator::InstallCoils(session.Dev(), bits);
    for (std::uint16_t i : {196, 199, 206}) bits->SetInput(i, true);
    bits->SetCoil(3, true);
    session.Dev().SetInputRegister(301, 0xBEEF);
    auto& link = session.Connect(Link::Tcp, 200);

    ModbusMaster::TModbusCommand2 inputs(196, 11);
    link.Transact(1, inputs);
    for (std::uint16_t i = 0; i < 11; ++i) EXPECT_EQ(inputs.Bit(i), i == 0 || i == 3 || i == 10) << i;
    ModbusMaster::TModbusCommand1 coils(0, 4);
    link.Transact(1, coils);
    EXPECT_TRUE(coils.Bit(3));
    EXPECT_FALSE(coils.Bit(2));
    ModbusMaster::TModbusCommand4 registers(300, 2);
    link.Transact(1, registers);
    EXPECT_EQ(registers.Value(1), 0xBEEF);

    // One byte too many on every attempt: the read fails, never taken.
    session.Dev().AddFault({emulator::FaultKind::LongReply, 2, 1, 0, 1});
    ModbusMaster::TModbusCommand2 longer(196, 11);
    EXPECT_THROW(link.Transact(1, longer), ModbusMaster::EMBError);
}
