/*
 * Sends raw Modbus requests to an emulated I/O module through its device and compares the replies
 * byte for byte. Values set through the module object are read over the protocol, and protocol
 * writes are read back through the module, so both views must agree. A second test picks the
 * module by kind name and tells its variants apart by their identification.
 */
#include <gtest/gtest.h>

#include <bit>

#include "tools/recorder-emulator/DeviceKinds.h"
#include "tools/recorder-emulator/IoModule.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using emulator::Bytes;

namespace {

Bytes Ask(emulator::Device& device, Bytes pdu)
{
    const emulator::Reply r = device.Serve(emulator::LinkKind::Tcp, 1, 1, device.Unit(), pdu);
    EXPECT_TRUE(r.Send);
    return r.Pdu;
}

} // namespace

TEST(IoModuleEmulator, RegisterMapAndItsBounds)
{
    emulator::Device device(4);
    auto module = emulator::InstallIoModule(device, {});
    module->SetAnalogInput(16, 1.5f);
    module->Bits().SetCoil(17, true);
    module->Bits().SetInput(1, true);
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    // The order matters: holding 15 must be read as 0 before the later write to 14-15 puts 0x4020
    // there. Channels count from 1 and floats go low word first, so analog input 16 starts at (16
    // - 1) x 2 = 30.
    const Case cases[] = {
        {"analog input 16", {4, 0, 30, 0, 2}, {4, 4, 0x00, 0x00, 0x3F, 0xC0}},
        {"identity and counts", {4, 0, 80, 0, 9}, {4, 18, 0x13, 0x89, 0, 0, 0, 0, 0x01, 0x02, 0, 3, 0, 16, 0, 8, 0, 24, 0, 17}},
        {"last config word", {4, 0, 93, 0, 1}, {4, 2, 0, 0}},
        {"past the config words", {4, 0, 93, 0, 2}, {0x84, 2}},
        {"between the blocks", {4, 0, 31, 0, 2}, {0x84, 2}},
        {"holding 15", {3, 0, 15, 0, 1}, {3, 2, 0, 0}},
        {"holding 16", {3, 0, 16, 0, 1}, {0x83, 2}},
        {"coil 17", {1, 0, 17, 0, 1}, {1, 1, 1}},
        {"coil 0", {1, 0, 0, 0, 1}, {0x81, 2}},
        {"coils 1-18", {1, 0, 1, 0, 18}, {0x81, 2}},
        {"input 1", {2, 0, 1, 0, 24}, {2, 3, 1, 0, 0}},
        {"input 25", {2, 0, 25, 0, 1}, {0x82, 2}},
        {"write coil 18", {5, 0, 18, 0xFF, 0}, {0x85, 2}},
        {"write coil 3", {5, 0, 3, 0xFF, 0}, {5, 0, 3, 0xFF, 0}},
        {"write holding 14-15", {16, 0, 14, 0, 2, 4, 0, 0, 0x40, 0x20}, {16, 0, 14, 0, 2}},
        {"write holding 15-16", {16, 0, 15, 0, 2, 4, 0, 0, 0x40, 0x20}, {0x90, 2}},
        {"identification", {43, 14, 1, 0},
         {43, 14, 1, 1, 0, 0, 3, 0, 7, 'V', 'a', 'r', 'n', 'o', 'k', 'o', 1, 14, 'V', 'a', 'r', 'n', 'o', 'k', 'o', '-',
          'L', 'D', 'N', '-', '2', '4', 2, 6, 'v', '1', '.', '2', '.', '0'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(device, c.request), c.reply) << c.what;
    EXPECT_TRUE(module->Bits().Coil(3));
    // The refused write of 15-16 carried 0 for register 15, so a half-done write would show here
    // as a lost 0x4020.
    EXPECT_EQ(module->AnalogOutputBits(8), std::bit_cast<std::uint32_t>(2.5f));
}

TEST(IoModuleEmulator, KindsOfTheProgram)
{
    emulator::Device a(1), b(2), c(3);
    emulator::InstallDeviceKind(a, "io-module", "", emulator::MaxReplyPdu);
    emulator::InstallDeviceKind(b, "io-module", "other", emulator::MaxReplyPdu);
    EXPECT_THROW(emulator::InstallDeviceKind(c, "io-module", "x", emulator::MaxReplyPdu), std::invalid_argument);
    const Bytes vendorA = Ask(a, {43, 14, 1, 0});
    const Bytes vendorB = Ask(b, {43, 14, 1, 0});
    // The text follows seven header bytes, an object id and a length, hence from byte 9.
    EXPECT_EQ(std::string(vendorA.begin() + 9, vendorA.begin() + 16), "Varnoko");
    EXPECT_EQ(std::string(vendorB.begin() + 9, vendorB.begin() + 15), "Dorvel");
}
