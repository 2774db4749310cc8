#pragma once
// Tape size and the legacy tape file header. From firmware 1.9.0.0 the tape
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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Registratorinfo.h"

inline constexpr std::uint32_t TapeDirectorySizeFirmware = RegVersion(1, 9, 0, 0);
inline constexpr std::uint32_t LegacyTapeMagic = 0x46544C52;  // "RLTF"
inline constexpr std::uint32_t LegacyTapeHeaderSize = 40;

// Appends the 40-byte header (all numbers little-endian): magic, length,
// the device's firmware word and factory number, the entry's tape id and
// gmc, and its start and stop stamps as stored in the entry.
void AppendLegacyTapeHeader(std::vector<std::uint8_t>& buffer, std::uint32_t firmwareVersion,
                            std::uint32_t factoryNumber, std::uint32_t tapeId, std::uint32_t gmc,
                            std::span<const std::uint8_t, 8> start,
                            std::span<const std::uint8_t, 8> stop);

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
template <class TConversation, class TTransport, class TTape>
int GetTapeSize(TConversation& op, TTransport& transport, std::uint8_t slave, const TTape& tape,
                std::uint32_t& size) {
    if (op.FirmwareVersion >= TapeDirectorySizeFirmware) {
        size = tape.Size;
        return 0;
    }
    std::uint32_t read = 0;
    if (!op.ReadTapeSize(transport, slave, {}, read, tape.Tape)) return 1;
    size = read;
    return 0;
}

// Appends the header and the device information block for recorders below
// 1.9.0.0; nothing for newer ones. Reads the device information first when
// it is still empty. 0 on success or nothing to do, 1 when the device
// information cannot be read (the buffer is then untouched).
template <class TConversation, class TTransport, class TTape, class TInfo>
int WriteLegacyTapeHeader(TConversation& op, TTransport& transport, std::uint8_t slave,
                          std::vector<std::uint8_t>& buffer, const TTape& tape, TInfo& info) {
    if (op.FirmwareVersion >= TapeDirectorySizeFirmware) return 0;
    if (info.Empty && !op.ReadDeviceInfo(transport, slave, {}, &info)) return 1;
    // Built aside, so a failing information writer leaves the buffer as it was.
    std::vector<std::uint8_t> prefix;
    AppendLegacyTapeHeader(prefix, info.FirmwareVersion, info.FactoryNumber, tape.Tape, tape.gmc,
                           tape_detail::StampBytes(tape.Start), tape_detail::StampBytes(tape.Stop));
    // The block in the layout of the device's own firmware.
    info.SaveToBuffer(TRegVersionPair{info.FirmwareVersion, info.MeasuringFirmwareVersion}, prefix);
    buffer.insert(buffer.end(), prefix.begin(), prefix.end());
    return 0;
}
