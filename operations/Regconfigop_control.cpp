// Control records of record function 102: the reset that ends a
// configuration write, and the recorder's clock.

#include "base/Registratortime.h"
#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "operations/Regconfigop_shared.h"
#include "platform/DateTime.h"

namespace Registrator {

using namespace opshared;

namespace {

// Sends one-record writes that make the recorder act: a reset of chosen parts, or a new clock
// setting. Both go through SendControlRecord, which turns a refusal code within the reply into an
// exception, so returning normally means no such code came back. The reset picks its record and
// mask width by firmware.
constexpr std::uint8_t ControlFunction = 102;
constexpr std::uint8_t LegacyResetRecord = 1;
constexpr std::uint8_t ClockRecord = 2;
constexpr std::uint8_t ResetMaskRecord = 3;

// Sends one control record. A refusal inside the reply is the device's
// answer to this record, not a success.
void SendControlRecord(ModbusMaster::CBaseModbus& transport, std::uint8_t unit, std::uint8_t number,
                       std::vector<std::uint8_t> bytes) {
    ModbusMaster::TModbusWriteRecordCommand command(ControlFunction, number, 0, {std::move(bytes)});
    MBTransact(transport, unit, command);
    for (const auto code : command.ExceptionCodes())
        if (code != 0)
            throw ModbusMaster::EMBServerException(transport.GetDescription(unit), static_cast<int>(code));
}

}  // namespace

// Date in bytes 0 to 3 and time in 4 to 7, lowest byte first: a date of 0x01020304 becomes 04 03
// 02 01.
std::array<std::uint8_t, 8> RegClockRecord(double localTime) {
    const rdt_stamp stamp = DateTimeToRegTime(localTime);
    std::array<std::uint8_t, 8> out{};
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(stamp.date >> (8 * i));
        out[4 + i] = static_cast<std::uint8_t>(stamp.time >> (8 * i));
    }
    // Must follow the loop, which fills this lowest byte of the time.
    out[4] = 0;  // the clock is set to the whole second
    return out;
}

// For 1.5.0 up to 2.0.0 the mask relies on DeviceInfoRecord, which must be filled beforehand;
// config and info count only from 2.0.0 on.
bool TRegConfigOp::ResetAfterWrite(ModbusMaster::CBaseModbus& transport, std::uint8_t unit,
                                   const TRegConfig& config, const TRegInfo& info, TRegResetParts parts,
                                   const TRegProgressEvent& progress) {
    const std::uint32_t v = FirmwareVersion;
    if (v < V(1, 3, 0)) throw EMBUnsupportedOldVersion(transport.GetDescription(unit), V(1, 3, 0), v);

    // This form carries no mask, so the chosen parts make no difference.
    if (v <= V(1, 4, 255, 255)) {
        SendControlRecord(transport, unit, LegacyResetRecord, {0x00, 0x00});
    } else if (v < V(2, 0, 0)) {
        // Bytes 8 and 9 of the device-information record are its feature bytes.
        const std::uint8_t b8 = DeviceInfoRecord[8], b9 = DeviceInfoRecord[9];
        // A chosen part gets its bit only if the device has the feature: base and timers with b8 =
        // 0x08 give 0x09.
        std::uint8_t mask = 0;
        if (parts.Has(rpBase)) mask |= 0x01;
        if (parts.Has(rpTotalisers) && ((b8 & 0x02) || (b9 & 0x02))) mask |= 0x02;
        if (parts.Has(rpSchedule) && (b8 & 0x01)) mask |= 0x04;
        if (parts.Has(rpTimers) && (b8 & 0x08)) mask |= 0x08;
        if (parts.Has(rpPanels) && (b9 & 0x04)) mask |= 0x10;
        SendControlRecord(transport, unit, ResetMaskRecord, {mask});
    } else {
        const TRegInfo& c = config.Info;
        // Base and tags give 0x0801, sent as 01 08.
        std::uint16_t mask = 0;
        if (parts.Has(rpBase)) mask |= 1u << 0;
        if (parts.Has(rpTotalisers) && Has(c, capTotalisers)) mask |= 1u << 1;
        if (parts.Has(rpSchedule) && Has(c, capSchedule)) mask |= 1u << 2;
        if (parts.Has(rpTimers) && Has(c, capTimers)) mask |= 1u << 3;
        // Tags and panels must be present in both the written configuration and the device
        // information passed in; the parts above look at the configuration alone.
        if (parts.Has(rpTags) && InBoth(c, info, capTags)) mask |= 1u << 11;
        if (parts.Has(rpPanels) &&
            (InBoth(c, info, capCP) || InBoth(c, info, capKVD2v1) || InBoth(c, info, capKVD2v2)))
            mask |= 1u << 12;
        SendControlRecord(transport, unit, ResetMaskRecord,
                          {static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8)});
    }

    if (progress) {
        // Continues the caller's count instead of zeroing it, and steps before the call, unlike
        // TStepper.
        ++ProgressPosition;
        bool cancel = false;
        progress(ProgressPosition, ProgressMaximum, cancel);
        // The reset has already been sent, so a stop here does not undo it.
        if (cancel) return false;
    }
    return true;
}

bool TRegConfigOp::SetTime(ModbusMaster::CBaseModbus& transport, std::uint8_t unit) {
    // Clock, when set, replaces the system time.
    const auto record = RegClockRecord(Clock ? Clock() : rtl::Now());
    SendControlRecord(transport, unit, ClockRecord, {record.begin(), record.end()});
    return true;
}

}  // namespace Registrator
