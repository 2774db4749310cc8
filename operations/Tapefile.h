#pragma once
// What every download of recorder tapes shares: the tape size, the legacy
// tape file header and its CRC trailer, the tape-data request fields and
// the rule that ends a transfer. From firmware 1.9.0.0 the tape
// directory carries each tape's size and the recorder sends whole tape
// files; older recorders take one more request per tape, and their tape
// files get an "RLTF" header (40 bytes) and the device information block
// in front of the data.
//
// The two steps are written against the conversation's interface and take
// the conversation, directory entry and device information types as
// template parameters, so they bind to whatever the download hands them.
// What they use:
//   conversation: FirmwareVersion (u32);
//                 ReadTapeSize(transport, slave, progress, size&, tapeId) -> bool;
//                 ReadDeviceInfo(transport, slave, progress, info*) -> bool
//   entry:        Tape, gmc, Size (u32); Start, Stop (8-byte time stamps)
//   information:  Empty, FirmwareVersion, MeasuringFirmwareVersion,
//                 FactoryNumber; SaveToBuffer(TRegVersionPair, byte vector&)

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "base/Legacytapeheader.h"
#include "model/Registratorinfo.h"

inline constexpr std::uint32_t TapeDirectorySizeFirmware = RegVersion(1, 9, 0, 0);
// Attempts per tape, and replies of status 0 without data in a row that an
// old recorder may send before the transfer counts as failed: such replies
// would otherwise never end a tape.
inline constexpr int TapeAttempts = 4;
inline constexpr int MaxEmptyTapeReplies = 4;

// The request's tape id and byte offset; the data bytes of the reply.
void SetTapeDataTape(ModbusMaster::TModbusReadTapeDataCommand2x& message, std::uint32_t tape);
void SetTapeDataOffset(ModbusMaster::TModbusReadTapeDataCommand2x& message, std::uint32_t offset);
const std::uint8_t* TapeDataBytes(const ModbusMaster::TModbusReadTapeDataCommand2x& message);

// Where a transfer stands after a reply of status 0. From 1.9.0.0 the tape
// ends with the first reply shorter than the first block, and is whole
// only when all expected bytes came; older recorders send until the size
// they reported is reached.
enum class TTapeTransfer { More, Complete, Short };
TTapeTransfer TapeTransferState(bool sizedDirectory, std::uint32_t lastCount, std::uint32_t blockSize,
                                std::uint64_t received, std::uint64_t expected);

namespace tape_detail {

// The stamp's bytes as the entry holds them: two 32-bit words in order,
// which on a little-endian host are the file's bytes.
template <class TStamp>
std::span<const std::uint8_t, 8> StampBytes(const TStamp& stamp) {
    static_assert(sizeof(TStamp) == 8, "a recorder time stamp has 8 bytes");
    static_assert(std::endian::native == std::endian::little,
                  "the stamp words are written in host order");
    return std::span<const std::uint8_t, 8>(reinterpret_cast<const std::uint8_t*>(&stamp), 8);
}

}  // namespace tape_detail

// 0 with size set, 1 when the recorder's size read fails. Exceptions of the
// conversation pass to the caller.
// The progress callback, when given, goes to the recorder operations.
template <class TConversation, class TTransport, class TTape, class... TProgress>
int GetTapeSize(TConversation& op, TTransport& transport, std::uint8_t slave, const TTape& tape,
                std::uint32_t& size, const TProgress&... progress) {
    if (op.FirmwareVersion >= TapeDirectorySizeFirmware) {
        size = tape.Size;
        return 0;
    }
    std::uint32_t read = 0;
    bool read_ok = false;
    if constexpr (sizeof...(TProgress) == 0) read_ok = op.ReadTapeSize(transport, slave, {}, read, tape.Tape);
    else read_ok = op.ReadTapeSize(transport, slave, progress..., read, tape.Tape);
    if (!read_ok) return 1;
    size = read;
    return 0;
}

// Appends the header and the device information block for recorders below
// 1.9.0.0; nothing for newer ones. Reads the device information first when
// it is still empty. 0 on success or nothing to do, 1 when the device
// information cannot be read (the buffer is then untouched).
template <class TConversation, class TTransport, class TTape, class TInfo, class... TProgress>
int WriteLegacyTapeHeader(TConversation& op, TTransport& transport, std::uint8_t slave,
                          std::vector<std::uint8_t>& buffer, const TTape& tape, TInfo& info,
                          const TProgress&... progress) {
    if (op.FirmwareVersion >= TapeDirectorySizeFirmware) return 0;
    if (info.Empty) {
        bool read = false;
        if constexpr (sizeof...(TProgress) == 0) read = op.ReadDeviceInfo(transport, slave, {}, &info);
        else read = op.ReadDeviceInfo(transport, slave, progress..., &info);
        if (!read) return 1;
    }
    // Built aside, so a failing information writer leaves the buffer as it was.
    std::vector<std::uint8_t> prefix;
    AppendLegacyTapeHeader(prefix, info.FirmwareVersion, info.FactoryNumber, tape.Tape, tape.gmc,
                           tape_detail::StampBytes(tape.Start), tape_detail::StampBytes(tape.Stop));
    // The block in the layout of the device's own firmware.
    info.SaveToBuffer(TRegVersionPair{info.FirmwareVersion, info.MeasuringFirmwareVersion}, prefix);
    buffer.insert(buffer.end(), prefix.begin(), prefix.end());
    return 0;
}
