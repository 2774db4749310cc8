#pragma once
// The recorder's own functions on an emulated device: identification
// (43/14), numbered records (read 100, 101, 107; write 102, 108),
// configuration records in 248-byte pieces (105, 106) and the program and
// scheme blocks at a byte offset (105 to 108 on older firmware, 111, 112). Every reply fits a serial frame of
// 256 bytes; a request whose reply would not is refused with an
// exception reply, as the device does.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace emulator {

// The largest reply PDU a serial frame carries: 256 less unit and CRC.
inline constexpr std::size_t MaxReplyPdu = MaxSerialFrame - 3;
// Data bytes of one configuration-record piece.
inline constexpr std::size_t ConfigPiece = 248;

// The two configuration blocks of older firmware.
enum class BlockKind { Program, Scheme };

class RecorderStore {
public:
    // The firmware decides the layouts of 105 to 108: scheme block or
    // configuration records, program block or record lists. Without one
    // (0) the records serve.
    void SetFirmware(std::uint32_t firmware);
    // Data bytes of the successive block-read replies from offset 0; the
    // last size repeats (0 included). Empty: 246.
    void SetBlockPieces(std::vector<std::size_t> sizes);
    void SetBlock(BlockKind kind, Bytes bytes);
    Bytes GetBlock(BlockKind kind) const;

    void SetIdentification(std::vector<std::pair<std::uint8_t, std::string>> objects);
    std::vector<std::pair<std::uint8_t, std::string>> Identification() const;

    // Records of a read function (100, 101, 107); writes of 102 and 108
    // land in 101 and 107.
    void SetRecord(std::uint8_t function, std::uint8_t number, Bytes bytes);
    std::optional<Bytes> GetRecord(std::uint8_t function, std::uint8_t number) const;
    void SetConfigRecord(std::uint8_t number, Bytes bytes);
    Bytes GetConfigRecord(std::uint8_t number) const;
    // The block a function reads or writes (105 to 108, 111, 112).
    Bytes Block(std::uint8_t function) const;

    // Serves one request PDU of the functions above.
    Bytes Serve(const Bytes& request);
    // Firmware before 2.1.127 takes the scheme block on 106 and, before
    // 2.1.110, the program block on 108: those functions become block writes.
    void SetBlockWriteFunctions(std::vector<std::uint8_t> functions);

private:
    Bytes Identify(const Bytes& request) const;
    Bytes ReadRecords(const Bytes& request) const;
    Bytes WriteRecords(const Bytes& request);
    Bytes ReadConfigRecord(const Bytes& request) const;
    Bytes WriteConfigRecord(const Bytes& request);
    Bytes WriteBlock(const Bytes& request);
    Bytes ReadBlock(const Bytes& request);
    static BlockKind BlockOf(std::uint8_t function);

    mutable std::mutex FLock;
    std::vector<std::pair<std::uint8_t, std::string>> FObjects;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> FRecords;
    std::map<std::uint8_t, Bytes> FConfigRecords;
    std::map<BlockKind, Bytes> FBlocks;
    std::uint32_t FFirmware = 0;
    std::vector<std::size_t> FBlockPieces;
    std::size_t FBlockReads = 0;  // block-read replies since the last from offset 0
    std::vector<std::uint8_t> FBlockWriteFunctions{112};
};

class ControlRecordLog;

// Puts the store's handlers on the device for every function it serves;
// the log of the control records function 102 carries.
std::shared_ptr<ControlRecordLog> InstallRecorder(Device& device, const std::shared_ptr<RecorderStore>& store);
// A store filled from the profile: identification, information records,
// totaliser records and the configuration it holds.
std::shared_ptr<RecorderStore> MakeProfileStore(const RecorderProfile& profile);
// Such a store, installed on the device.
std::shared_ptr<RecorderStore> InstallRecorderProfile(Device& device, const RecorderProfile& profile);
// The profile's archive on function 0x67, answering within the reply size
// of the link (MaxReplyPdu serial, MaxNetworkPdu over TCP and UDP).
std::shared_ptr<ArchiveStore> InstallArchiveProfile(Device& device, const RecorderProfile& profile,
                                                    std::size_t maxReplyPdu);

}  // namespace emulator
