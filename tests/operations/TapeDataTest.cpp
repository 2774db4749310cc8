// Tape data read piece by piece over TCP, UDP and a serial line with each
// tape-data message: the bytes must be what the recorder holds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "operations/ArchiveFixture.h"
#include "operations/Regconfigop.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

using namespace testsupport;

namespace {

void SetArgument(ModbusMaster::TBaseModbusMessage& command, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) command.RequestData()[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads a tape to its end status; the piece count is bounded by the size.
Bytes DownloadTape(ModbusMaster::CBaseModbus& transport, ModbusMaster::TModbusReadTapeDataCommand2x& command,
                   std::uint32_t tape, std::size_t expectedSize) {
    Bytes out;
    for (std::size_t pieces = 0; pieces <= expectedSize + 1; ++pieces) {
        SetArgument(command, 1, tape);
        SetArgument(command, 5, static_cast<std::uint32_t>(out.size()));
        MBTransact(transport, Unit, command);
        if (command.Status() == emulator::TapeEndStatus) return out;
        EXPECT_EQ(command.Status(), 0);
        EXPECT_GT(command.ByteCount(), 0u);
        const std::uint8_t* data = dynamic_cast<ModbusMaster::TModbusReadTapeDataCommand3*>(&command)
                                       ? static_cast<ModbusMaster::TModbusReadTapeDataCommand3&>(command).TapeData()
                                       : static_cast<ModbusMaster::TModbusReadTapeDataCommand2&>(command).TapeData();
        out.insert(out.end(), data, data + command.ByteCount());
    }
    ADD_FAILURE() << "tape " << tape << " does not end";
    return out;
}

class TapeData : public ::testing::TestWithParam<std::tuple<Link, std::uint32_t>> {};

}  // namespace

TEST_P(TapeData, EqualsWhatTheRecorderHolds) {
    const auto& [link, firmware] = GetParam();
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    profile.Archive.Tapes.resize(4);
    profile.Archive.Tapes[0].Data.clear();  // a tape without data ends at once
    ArchiveRecorder rec(profile, link);
    TRegConfigOp op;
    op.FirmwareVersion = firmware;
    const auto command = CreateTapeDataCommand(op);
    std::size_t largestPiece = 0;
    for (const auto& tape : profile.Archive.Tapes) {
        EXPECT_EQ(DownloadTape(rec.Transport(), *command, tape.Id, tape.Data.size()), tape.Data) << tape.Id;
        largestPiece = std::max<std::size_t>(largestPiece, command->ByteCount());
    }
    // Past the end and for an unknown tape the recorder answers with a status.
    SetArgument(*command, 1, profile.Archive.Tapes[1].Id);
    SetArgument(*command, 5, 1u << 20);
    MBTransact(rec.Transport(), Unit, *command);
    EXPECT_EQ(command->Status(), emulator::TapeEndStatus);
    EXPECT_EQ(command->ByteCount(), 0u);
    SetArgument(*command, 1, 1);
    SetArgument(*command, 5, 0);
    MBTransact(rec.Transport(), Unit, *command);
    EXPECT_EQ(command->Status(), emulator::TapeUnknownStatus);

    // Serial replies stay within a frame; the wide message uses the network buffer.
    std::size_t pieceLimit = 0;
    const bool wide = command->RequestData()[0] == 8;
    if (link == Link::Pty)
        pieceLimit = emulator::MaxReplyPdu - (wide ? 4 : 3);
    else
        pieceLimit = wide ? emulator::MaxNetworkPdu - 4 : 255;
    std::size_t largest = 0;
    for (const auto& tape : profile.Archive.Tapes) largest = std::max(largest, tape.Data.size());
    EXPECT_LE(largestPiece, pieceLimit);
    EXPECT_GT(largest, pieceLimit);  // the fixture does make the download piece-wise
}

INSTANTIATE_TEST_SUITE_P(Links, TapeData,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Udp, Link::Pty),
                                            ::testing::Values(V(1, 8, 0), V(2, 1, 0), V(2, 1, 160))),
                         [](const auto& info) {
                             const Link link = std::get<0>(info.param);
                             const std::uint32_t v = std::get<1>(info.param);
                             return std::string(link == Link::Tcp ? "Tcp" : link == Link::Udp ? "Udp" : "Pty") +
                                    "_" + std::to_string(v >> 24) + "_" + std::to_string((v >> 16) & 0xFF) + "_" +
                                    std::to_string((v >> 8) & 0xFF);
                         });
