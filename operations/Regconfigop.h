#pragma once
// One conversation with one recorder: identification, version gates,
// device information and the record machinery every other operation
// rests on (record lists packed to the reply size, configuration records
// in 248-byte pieces, blocks in 246-byte pieces, progress and cancel).
// Runs on the caller's thread; the caller opens and closes the transport.

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "ModbusMaster/MBErrors.h"
#include "ModbusMaster/ModbusMaster.h"
#include "base/Regexceptions.h"
#include "base/rdt.h"
#include "operations/Regopstrings.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "records/Tapedirectory.h"

class TRegInfo;
class TRegConfig;
class TRegEventLog;
class TRegistratorReport;
class TRegTags;

namespace ModbusMaster {

class TModbusCommandReadRegisters : public TBaseModbusMessage {
public:
    // rtl::Exception "Invalid Quantity of Registers" above 125.
    TModbusCommandReadRegisters(std::uint8_t function, std::uint16_t start, std::uint16_t count);
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return 2u * FCount + 3u; }

    std::uint16_t Count() const noexcept { return FCount; }
    std::uint16_t Value(std::uint16_t i) const noexcept { return PduGetWordBE(Reply(), 1 + 2u * i); }

private:
    std::uint16_t FCount;
};

class TModbusCommand3 : public TModbusCommandReadRegisters {
public:
    TModbusCommand3(std::uint16_t start, std::uint16_t count)
        : TModbusCommandReadRegisters(3, start, count) {}
};

class TModbusCommand4 : public TModbusCommandReadRegisters {
public:
    TModbusCommand4(std::uint16_t start, std::uint16_t count)
        : TModbusCommandReadRegisters(4, start, count) {}
};

// Functions 1 and 2: bits from a start address, packed eight to a byte,
// the first in the least significant place.
class TModbusCommandReadDiscreteRegisters : public TBaseModbusMessage {
public:
    // rtl::Exception "Invalid Quantity of Registers" above 2000.
    TModbusCommandReadDiscreteRegisters(std::uint8_t function, std::uint16_t start, std::uint16_t count);
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return (FCount + 7u) / 8u + 3u; }

    std::uint16_t Count() const noexcept { return FCount; }
    bool Bit(std::uint16_t i) const noexcept { return (ReplyData()[1 + i / 8] >> (i % 8)) & 1u; }

private:
    std::uint16_t FCount;
};

class TModbusCommand1 : public TModbusCommandReadDiscreteRegisters {
public:
    TModbusCommand1(std::uint16_t start, std::uint16_t count)
        : TModbusCommandReadDiscreteRegisters(1, start, count) {}
};

class TModbusCommand2 : public TModbusCommandReadDiscreteRegisters {
public:
    TModbusCommand2(std::uint16_t start, std::uint16_t count)
        : TModbusCommandReadDiscreteRegisters(2, start, count) {}
};

// Function 43, MEI type 14, basic identification from object 0.
class TModbusCommand43ReadDeviceID : public TBaseModbusMessage {
public:
    TModbusCommand43ReadDeviceID();
    bool ParseReply() override;

    // The number of objects the reply announces.
    std::uint8_t ObjectCount() const noexcept { return ReplyData()[5]; }
};

}  // namespace ModbusMaster

namespace Registrator {

// ---- Exceptions ----

class ERegConfigOp : public ModbusMaster::EMBDeviceError {
public:
    ERegConfigOp(std::string_view description, std::string_view text)
        : EMBDeviceError(description, text) {}
    template <class... A>
    ERegConfigOp(std::string_view description, rtl::ResString id, const A&... args)
        : EMBDeviceError(description, id.Id, args...) {}
};

class EMBInternalError : public ERegConfigOp {
public:
    EMBInternalError(std::string_view description, std::string_view code)
        : ERegConfigOp(description, rtl::ResString{sRegInternalError}, std::string(code)) {}
};

class EMBUnsupportedDevice : public ERegConfigOp {
public:
    EMBUnsupportedDevice(std::string_view description, std::string_view text)
        : ERegConfigOp(description, rtl::ResString{sRegUnsupportedDevice}, std::string(text)) {}
    template <class... A>
    EMBUnsupportedDevice(std::string_view description, rtl::ResString id, const A&... args)
        : ERegConfigOp(description, id, args...) {}
};

class EMBUnsupportedVersion : public EMBUnsupportedDevice {
public:
    EMBUnsupportedVersion(std::string_view description, std::uint32_t version)
        : EMBUnsupportedDevice(description, rtl::ResString{sRegUnsupportedVersion}, version >> 24,
                               (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF),
          FVersion(version) {}
    template <class... A>
    EMBUnsupportedVersion(std::uint32_t version, std::string_view description, rtl::ResString id,
                          const A&... args)
        : EMBUnsupportedDevice(description, id, args...), FVersion(version) {}

    std::uint32_t Version() const noexcept { return FVersion; }

private:
    std::uint32_t FVersion;
};

class EMBUnsupportedOldVersion : public EMBUnsupportedVersion {
public:
    EMBUnsupportedOldVersion(std::string_view description, std::uint32_t minimum, std::uint32_t version)
        : EMBUnsupportedVersion(version, description, rtl::ResString{sRegUnsupportedOldVersion},
                                version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                                minimum >> 24, (minimum >> 16) & 0xFF, (minimum >> 8) & 0xFF) {}
};

class EMBUnsupportedNewVersion : public EMBUnsupportedVersion {
public:
    EMBUnsupportedNewVersion(std::string_view description, std::uint32_t maximum, std::uint32_t version)
        : EMBUnsupportedVersion(version, description, rtl::ResString{sRegUnsupportedNewVersion},
                                version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                                maximum >> 24, (maximum >> 16) & 0xFF, (maximum >> 8) & 0xFF) {}
};

// Login failures; the code names the step that failed.
class EMBAuthGeneralError : public ERegConfigOp {
public:
    EMBAuthGeneralError(std::string_view description, std::string_view code)
        : ERegConfigOp(description, rtl::ResString{sRegAuthGeneralError}, std::string(code)) {}
};

// The recorder refuses the access level to this user.
class EMBAuthUserError : public ERegConfigOp {
public:
    explicit EMBAuthUserError(std::string_view description)
        : ERegConfigOp(description, rtl::ResString{sRegAuthUserError}) {}
};

class EMBAuthPasswordError : public ERegConfigOp {
public:
    explicit EMBAuthPasswordError(std::string_view description)
        : ERegConfigOp(description, rtl::ResString{sRegAuthPasswordError}) {}
};

// A failure inside a record list, named after the record. The failure it
// wraps stays reachable (std::rethrow_if_nested, Cause), so a caller can
// still tell a time-out from a device refusal or a bad record.
class ERegRecordError : public rtl::Exception, public std::nested_exception {
public:
    // Built inside the handler of the failure it wraps.
    explicit ERegRecordError(std::string message) : rtl::Exception(std::move(message)) {}

    std::exception_ptr Cause() const noexcept { return nested_ptr(); }
    // Whether the wrapped failure is of class E.
    template <class E>
    bool CauseIs() const {
        try {
            if (nested_ptr()) std::rethrow_exception(nested_ptr());
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// ---- Callbacks ----

// The callee sets cancel to stop the operation, which then returns false.
using TRegProgressEvent = std::function<void(std::int32_t position, std::int32_t maximum, bool& cancel)>;
// One record of a list that was read; may raise to refuse it.
using TRegRecordDecoder = std::function<void(std::uint32_t index, const std::uint8_t* bytes, std::uint32_t count)>;
// Fills record index of a list to be written.
using TRegRecordEncoder =
    std::function<void(std::uint32_t context, std::uint32_t index, std::vector<std::uint8_t>& out)>;

// ---- Command classes of this unit ----

class TModbusCommandReadInfo : public ModbusMaster::TModbusReadRecordCommand {
public:
    TModbusCommandReadInfo(std::uint8_t function, std::uint32_t first, std::uint32_t index, std::uint32_t count)
        : TModbusReadRecordCommand(function, first, index, count) {}
};

class TModbusReadGeneralInfo : public TModbusCommandReadInfo {
public:
    TModbusReadGeneralInfo() : TModbusCommandReadInfo(100, 0, 0, 1) {}
};

class TModbusReadDeviceInfo : public TModbusCommandReadInfo {
public:
    TModbusReadDeviceInfo() : TModbusCommandReadInfo(100, 1, 0, 1) {}
};

class TMBRegReadConfigCommand : public ModbusMaster::TModbusReadRecordCommand {
public:
    TMBRegReadConfigCommand(std::uint32_t first, std::uint32_t index, std::uint32_t count)
        : TModbusReadRecordCommand(101, first, index, count) {}
};

class TMBRegReadTTLConfigCommand : public TMBRegReadConfigCommand {
public:
    static constexpr std::uint32_t FirstRecord = 160;
    TMBRegReadTTLConfigCommand(std::uint32_t index, std::uint32_t count)
        : TMBRegReadConfigCommand(FirstRecord, index, count) {}
};

class TModbusReadArchiveDeviceInfoCommand : public ModbusMaster::TMBRegReadArchiveInfoCommand {
public:
    TModbusReadArchiveDeviceInfoCommand() : TMBRegReadArchiveInfoCommand(0) {}
};
class TMBRegReadReportInfoCommand : public ModbusMaster::TMBRegReadArchiveInfoCommand {
public:
    TMBRegReadReportInfoCommand() : TMBRegReadArchiveInfoCommand(16) {}
};
class TMBRegReadEventInfoCommand : public ModbusMaster::TMBRegReadArchiveInfoCommand {
public:
    TMBRegReadEventInfoCommand() : TMBRegReadArchiveInfoCommand(32) {}
};
class TMBRegReadTagsInfoCommand : public ModbusMaster::TMBRegReadArchiveInfoCommand {
public:
    TMBRegReadTagsInfoCommand() : TMBRegReadArchiveInfoCommand(48) {}
};

// A configuration block read at a 32-bit byte offset; the recorder chooses
// the piece size (at most PieceSize). Header is the block's header record,
// a trivially copyable layout of the configuration model.
template <class Response, class Header, std::uint32_t PieceSize>
class TRegReadConfigCommandT : public ModbusMaster::TRegReadConfigCommandBase {
public:
    explicit TRegReadConfigCommandT(std::uint8_t function) : TRegReadConfigCommandBase(function) {}
    virtual std::uint32_t MaxPieceSize() const { return PieceSize; }

    std::uint32_t Offset() const noexcept { return ModbusMaster::PduGetDWordLE(Request(), 0); }
    void SetOffset(std::uint32_t offset) noexcept { ModbusMaster::PduSetDWordLE(Request(), 0, offset); }

    bool ParseReply() override {
        if (ReplyDataLength() < 6) return false;
        const std::uint32_t count = ModbusMaster::PduGetWordLE(Reply(), 4);
        return ModbusMaster::PduGetDWordLE(Reply(), 0) == Offset() && count <= PieceSize &&
               ReplyLength() == count + 8;
    }

    // The bytes of the piece received.
    std::uint32_t DataCount() const noexcept { return ModbusMaster::PduGetWordLE(Reply(), 4); }
    const std::uint8_t* Data() const noexcept { return ReplyData() + 6; }
    // The piece read as the block's header; false when it is too short.
    virtual bool GetHeader(Header& header) const {
        static_assert(std::is_trivially_copyable_v<Header>);
        if (DataCount() < sizeof(Header)) return false;
        std::memcpy(&header, Data(), sizeof(Header));
        return true;
    }
};

// ---- Configuration block reads ----

// The 12-byte head of a program or scheme block: byte 0 the format (0 no
// block on the device, 1 the known layout), byte 1 the head's length, the
// u32 at bytes 8-11 the size of the data behind the head.
struct TRegConfigBlockHeader {
    std::uint8_t Format;
    std::uint8_t HeaderSize;
    std::uint8_t Reserved[6];
    std::uint8_t DataSize[4];
    std::uint32_t Size() const noexcept {
        return std::uint32_t{DataSize[0]} | std::uint32_t{DataSize[1]} << 8 | std::uint32_t{DataSize[2]} << 16 |
               std::uint32_t{DataSize[3]} << 24;
    }
};
static_assert(sizeof(TRegConfigBlockHeader) == 12);
struct TRegKSXConfigHeader : TRegConfigBlockHeader {};
struct TRegMSConfigHeader : TRegConfigBlockHeader {};
struct TRegMBReadMSConfigResponce {};
struct TRegMBReadKSXConfigResponce {};

class TRegReadMSConfigCommand : public TRegReadConfigCommandT<TRegMBReadMSConfigResponce, TRegMSConfigHeader, 246> {
public:
    TRegReadMSConfigCommand() : TRegReadConfigCommandT(105) {}
};

class TRegReadKSXConfigCommand
    : public TRegReadConfigCommandT<TRegMBReadKSXConfigResponce, TRegKSXConfigHeader, 246> {
public:
    // 107 below firmware 2.1.110.0, 111 from it; the caller chooses.
    explicit TRegReadKSXConfigCommand(std::uint8_t function) : TRegReadConfigCommandT(function) {}
};

// The reply of a block write: offset and count echoed.
struct TRegMBWriteMSConfigResponce {};
struct TRegMBWriteKSXConfigResponce {};

// A configuration block write (scheme or program image) at a 32-bit offset.
class TRegWriteConfigBlockCommand : public ModbusMaster::TRegWriteConfigCommandBase {
public:
    explicit TRegWriteConfigBlockCommand(std::uint8_t function) : TRegWriteConfigCommandBase(function) {}
    virtual std::uint32_t MaxPieceSize() const = 0;

    std::uint32_t Offset() const noexcept { return ModbusMaster::PduGetDWordLE(Request(), 0); }
    void SetOffset(std::uint32_t offset) noexcept { ModbusMaster::PduSetDWordLE(Request(), 0, offset); }

    bool ParseReply() override {
        return ReplyDataLength() == 6 &&
               ModbusMaster::PduGetDWordLE(Reply(), 0) == ModbusMaster::PduGetDWordLE(Request(), 0) &&
               ModbusMaster::PduGetWordLE(Reply(), 4) == ModbusMaster::PduGetWordLE(Request(), 4);
    }
    std::uint32_t ExpectedReplyLength() const override { return 2 + 6; }
};

template <class Response, std::uint32_t PieceSize>
class TRegWriteConfigCommandT : public TRegWriteConfigBlockCommand {
public:
    explicit TRegWriteConfigCommandT(std::uint8_t function) : TRegWriteConfigBlockCommand(function) {}
    std::uint32_t MaxPieceSize() const override { return PieceSize; }
};

class TRegWriteMSConfigCommand : public TRegWriteConfigCommandT<TRegMBWriteMSConfigResponce, 246> {
public:
    TRegWriteMSConfigCommand() : TRegWriteConfigCommandT(106) {}
};

class TRegWriteKSXConfigCommand : public TRegWriteConfigCommandT<TRegMBWriteKSXConfigResponce, 246> {
public:
    // 108 below firmware 2.1.110.0, 112 from it; the caller chooses.
    explicit TRegWriteKSXConfigCommand(std::uint8_t function) : TRegWriteConfigCommandT(function) {}
};

// ---- Tape directory ----

class TRegConfigOp;

// The tape-data read that the conversation's firmware understands; the
// caller owns it and fills its arguments per piece.
std::unique_ptr<ModbusMaster::TModbusReadTapeDataCommand2x> CreateTapeDataCommand(const TRegConfigOp& op);

// ---- Free routines ----

// One exchange; the transport retries, times out and raises the EMB family.
void MBTransact(ModbusMaster::CBaseModbus& transport, std::uint8_t unit,
                ModbusMaster::TBaseModbusMessage& message);
std::uint32_t RecordsPerRequest(std::uint32_t offset, std::uint32_t count, std::uint32_t recordSize);
std::string RecordNameText(const rtl::TStringList* names, std::uint32_t index);
// Writes zeros the compiler may not drop; returns the buffer.
void* SecureZeroBytes(void* buffer, std::size_t length);
void StoreCachedPassword(std::uint8_t (&buffer)[16], const std::string& password);
void LoadCachedPassword(const std::uint8_t (&buffer)[16], std::string& password);
// For tests: while set, every cached password fails to unprotect, as when
// the process has lost its protection key.
void SetCachedPasswordUnprotectFails(bool fails);
// The bytes of the first object with that id, empty when there is none.
std::string GetDeviceIdObject(const ModbusMaster::TModbusCommand43ReadDeviceID& reply, std::uint8_t id);

// ---- Login and reset callbacks ----

// Asks for the password of an access level: false cancels; true with the
// password filled (8-bit text) and remember set when it is to be kept for
// this run. The level may be changed for the exchange.
using TRegPasswordEvent = std::function<bool(TRegConfigOp& sender, const TRegInfo& info, bool& remember,
                                             std::string& password, std::uint32_t& level)>;

// The parts a reset after a write names; bit n set = part n present.
enum TRegResetPart : unsigned { rpBase, rpTotalisers, rpSchedule, rpTimers, rpTags, rpPanels };
struct TRegResetParts {
    std::uint8_t Bits = 0;
    static constexpr TRegResetParts All() noexcept { return {0x3F}; }
    constexpr bool Has(TRegResetPart part) const noexcept { return (Bits >> part) & 1u; }
    constexpr TRegResetParts& Include(TRegResetPart part) noexcept {
        Bits = static_cast<std::uint8_t>(Bits | 1u << part);
        return *this;
    }
};

// The recorder clock's record for a local date and time (0 hundredths).
std::array<std::uint8_t, 8> RegClockRecord(double localTime);

// ---- The conversation ----

class TRegConfigOp {
public:
    // Largest configuration record: 65 535 pieces of 248 bytes.
    static constexpr std::uint32_t MaxConfigRecordSize = 65535u * 248u;
    static constexpr std::uint32_t ConfigRecordPiece = 248;

    TRegConfigOp() = default;

    // ---- Identification and version gate ----
    void Identify(ModbusMaster::CBaseModbus& transport, std::uint8_t unit);
    void CheckVersion(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, TRegInfo* info);

    // ---- Device information ----
    bool ReadDeviceInfo(ModbusMaster::CBaseModbus& transport, std::uint8_t unit,
                        const TRegProgressEvent& progress, TRegInfo* info);
    // The step count a full read announces for this device.
    static std::int32_t DeviceInfoProgressMaximum(const TRegInfo& info);

    // ---- Record lists ----
    bool ReadRecordList(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, std::uint8_t function,
                        std::int32_t& maximum, std::int32_t& position, const TRegProgressEvent& progress,
                        const rtl::TStringList* names, const TRegRecordDecoder& decoder,
                        std::uint32_t recordSize, std::uint32_t count, std::uint32_t indexBase,
                        std::uint32_t first);
    bool ReadInfoRecords(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, std::uint32_t first,
                         std::int32_t& maximum, std::int32_t& position, const TRegProgressEvent& progress,
                         const rtl::TStringList* names, const TRegRecordDecoder& decoder,
                         std::uint32_t recordSize, std::uint32_t count);
    bool ReadConfigRecords(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, std::uint8_t function,
                           std::int32_t& maximum, std::int32_t& position, const TRegProgressEvent& progress,
                           const rtl::TStringList* names, const TRegRecordDecoder& decoder,
                           std::uint32_t recordSize, std::uint32_t count, std::uint32_t first);
    bool WriteRecordList(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, std::uint32_t context,
                         std::int32_t& maximum, std::int32_t& position, const TRegProgressEvent& progress,
                         const rtl::TStringList* names, const TRegRecordEncoder& encoder,
                         std::uint32_t count, std::uint32_t first, std::uint8_t function);

    // ---- Configuration records and blocks ----
    bool ReadConfigRecord(std::uint8_t record, ModbusMaster::CBaseModbus& transport, std::uint8_t unit,
                          std::int32_t& size, std::int32_t& position, const TRegProgressEvent& progress,
                          rtl::TStream& stream);
    bool WriteConfigRecord(std::uint8_t record, ModbusMaster::CBaseModbus& transport, std::uint8_t unit,
                           std::int32_t& size, std::int32_t& position, const TRegProgressEvent& progress,
                           rtl::TStream& stream);
    bool WriteConfigBlock(TRegWriteConfigBlockCommand& command, ModbusMaster::CBaseModbus& transport,
                          std::uint8_t unit, std::int32_t& size, std::int32_t& position,
                          const TRegProgressEvent& progress, rtl::TStream& stream);

    // ---- Configuration read ----

    // The whole configuration into config, whose Info must already describe
    // the connected recorder. False when cancelled through the progress.
    bool ReadConfig(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                    TRegConfig& config);
    // Identification, device information into config.Info, then ReadConfig.
    bool ReadAll(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                 TRegConfig& config);
    // The rest of a block whose first piece the command holds.
    bool ReadKSXBlock(const TRegKSXConfigHeader& header, TRegReadKSXConfigCommand& command,
                      ModbusMaster::CBaseModbus& transport, std::int32_t& maximum, std::int32_t& position,
                      const TRegProgressEvent& progress, rtl::TStream& stream, std::uint8_t unit);
    bool ReadMSBlock(const TRegMSConfigHeader& header, TRegReadMSConfigCommand& command,
                     ModbusMaster::CBaseModbus& transport, std::int32_t& maximum, std::int32_t& position,
                     const TRegProgressEvent& progress, rtl::TStream& stream, std::uint8_t unit);
    // A program block (head included) above this is refused.
    static constexpr std::uint32_t MaxProgramBlock = 0x40000;
    // The schemes move as configuration record 1 on newer firmware; the
    // block of older firmware gets the same bound before a buffer is sized.
    static constexpr std::uint32_t MaxSchemeBlock = MaxConfigRecordSize;
    // Empty pieces in a row before a block read gives up.
    static constexpr unsigned MaxEmptyBlockPieces = 3;

    // ---- Archives ----
    bool ReadTapeList(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                      TTapeList& list);
    bool ReadTapeListV1(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                        TTapeList& list);
    bool ReadTapeListV2(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                        TTapeList& list);
    bool ReadTapeSize(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                      std::uint32_t& size, std::uint32_t tape);
    bool ReadEventLog(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                      TRegEventLog& log, const TRegInfo* info);
    bool ReadReports(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                     TRegistratorReport& report, const TRegInfo* info);
    bool ReadTags(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                  TRegTags& tags, const TRegInfo* info);
    // Record numbers are one byte: field records past 255 cannot be asked for.
    static constexpr std::uint32_t FirstTagFieldRecord = 176;
    static constexpr std::uint32_t MaxTagFields = 256 - FirstTagFieldRecord;

    // A V2 directory longer than this is taken for one that never ends.
    static constexpr std::uint32_t MaxTapeDirectory = 0x10000;

    // The pauses between retries block the caller; tests put in their own.
    std::function<void(std::uint32_t ms)> Wait;

    // ---- Login ----

    // The credential cache's key: one recorder and one access level.
    struct TAuthKey {
        std::uint32_t Level = 0;
        std::int8_t Brand = 0;
        std::uint8_t Model = 0;
        std::int32_t FactoryNumber = 0;
        friend auto operator<=>(const TAuthKey&, const TAuthKey&) = default;
    };
    // A remembered password: at most 15 characters, zero-padded, kept
    // enciphered in place; wiped when the entry goes.
    struct TAuthData {
        std::uint8_t Block[16]{};
        TAuthData() = default;
        TAuthData(const TAuthData&) = default;
        TAuthData& operator=(const TAuthData&) = default;
        ~TAuthData() { SecureZeroBytes(Block, sizeof Block); }
    };
    // Opens an access level (1 configuration write, 2 outputs) when the
    // recorder protects it. False only when the password callback declined.
    bool Login(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegPasswordEvent& onPassword,
               const TRegInfo& info, std::uint32_t level);
    // Forgets every remembered password (the end of the unit).
    static void ClearCredentialCache();

    // ---- Configuration write ----

    // Sends every part the configuration holds and the recorder supports,
    // encoded for the recorder's firmware. The versions are checked before
    // any password is asked. False when the password prompt was declined or
    // the progress callback stopped it; the parts sent so far stay sent.
    bool WriteConfig(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegConfig& config,
                     const TRegInfo& info, const TRegProgressEvent& progress, const TRegPasswordEvent& onPassword);
    // Set by WriteConfig as its first record goes out, cleared as it
    // starts: a write that fails after that may have left the recorder with
    // part of the new configuration.
    bool ConfigWriteBegun = false;

    // ---- Reset after write, clock ----

    bool ResetAfterWrite(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, const TRegConfig& config,
                         const TRegInfo& info, TRegResetParts parts, const TRegProgressEvent& progress);
    bool SetTime(ModbusMaster::CBaseModbus& transport, std::uint8_t unit);
    // The local time SetTime sends; empty takes the computer's clock.
    std::function<double()> Clock;

    // ---- What the conversation has learnt ----
    std::string VendorName;
    std::string ProductCode;
    std::string Revision;
    std::int8_t Brand = 3;
    std::uint32_t FactoryNumber = 0;
    std::uint32_t FirmwareVersion = 0;
    std::int32_t ProgressPosition = 0;
    std::int32_t ProgressMaximum = 0;
    std::array<std::uint8_t, 44> DeviceInfoRecord{};
};

}  // namespace Registrator
