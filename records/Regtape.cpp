/*
 * Reads everything of a tape that comes before its sample area. The leading magic picks one of two
 * header layouts, and both readers fill the same identity, time span and version members before
 * ConvertTimes turns the stamps into dates. LoadHeader then lets Config read the information and
 * channel blocks, and tests the measured tick length against the device's own. ReadEventItems
 * comes after it in the stream and relies on the firmware version the header left in Config.Info.
 * Input that is refused ends in an exception, with the members read so far already overwritten.
 */
#include "records/Regtape.h"

#include <cstdlib>
#include <cstring>

#include "base/Regdevroutines.h"
#include "base/Regexceptions.h"
#include "base/Registratortime.h"
#include "base/Registratorutils.h"
#include "model/Registratorinfo.h"
#include "platform/Stream.h"

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Bytes 12 34 56 78 (hex) give 0x12345678 here, where U32 gives 0x78563412.
std::uint32_t U32Reversed(const std::uint8_t* p) {
    return p[3] | p[2] << 8 | p[1] << 16 | static_cast<std::uint32_t>(p[0]) << 24;
}

rdt_stamp StampAt(const std::uint8_t* p) { return {U32(p), U32(p + 4)}; }

std::uint32_t ReadU32(rtl::TStream& stream) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    return U32(b);
}

constexpr std::uint32_t V13 = RegVersion(1, 3, 0, 0);
constexpr std::uint32_t V136 = RegVersion(1, 3, 6, 0);
constexpr std::uint32_t V15 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V19 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t MaxV2 = RegVersion(2, 1, 160, 255);

constexpr std::uint16_t EventItemSize = 14;
constexpr std::uint16_t MaxEventItems = 1024;

}  // namespace

void TRegViewTape::Clear() {
    Loaded = false;
    AIData.clear();
    AOData.clear();
    DISamples.clear();
    DOSamples.clear();
}

std::string TapeHeadFailureText(const rtl::Exception& e) {
    return e.Message().empty() ? rtl::LoadStr(TapeErrDamaged) : e.Message();
}

void TRegViewTape::ReadHeader(rtl::TStream& stream) {
    const std::uint32_t magic = ReadU32(stream);
    if (magic == TapeMagicLegacy)
        ReadLegacyHeader(stream);
    else if (magic == TapeMagicV2)
        ReadHeaderV2(stream);
    else
        throw ERTapeException(TapeErrUnsupported);
}

void TRegViewTape::ReadLegacyHeader(rtl::TStream& stream) {
    const std::uint32_t size = ReadU32(stream);
    std::uint8_t b[32];
    // The stored size counts the eight bytes of magic and size already read, so 28 bytes remain of
    // 36 and 32 of 40.
    if (size == 36) {
        stream.ReadBuffer(b, 28);
        Vendor = 0;
        SerialNumber = U32(b);
        TapeId = U32(b + 4);
        SampleCount = U32(b + 8);
        // The short form stores no version, so a fixed one is set; being below 1.5, it also makes
        // ReadEventItems look for an event block.
        Config.Info.FirmwareVersion = V136;
        // This form stores each half of a stamp with its bytes reversed.
        Start = {U32Reversed(b + 12), U32Reversed(b + 16)};
        Stop = {U32Reversed(b + 20), U32Reversed(b + 24)};
    } else if (size == 40) {
        stream.ReadBuffer(b, 32);
        const std::uint32_t version = U32(b);
        if (version < V13) throw EMervaneUnsupportedOldVer(version, RegVersion(1, 3, 0));
        if (version >= V19) throw EMervaneUnsupportedNewVer(version, RegVersion(1, 8, 255));
        Vendor = 2;
        Config.Info.FirmwareVersion = version;
        SerialNumber = U32(b + 4);
        TapeId = U32(b + 8);
        SampleCount = U32(b + 12);
        Start = StampAt(b + 16);
        Stop = StampAt(b + 24);
    } else {
        throw ERTapeException(TapeErrDamaged);
    }
    // SampleCount must be set by now, because ConvertTimes consults it when the stop stamp is
    // invalid.
    ConvertTimes();
}

void TRegViewTape::ReadHeaderV2(rtl::TStream& stream) {
    // A shorter stored record, an empty one included, reads as zero-padded.
    TTapeHeaderRecordV2 record;
    std::memset(&record, 0, sizeof record);
    ReadBlock(stream, 1, 1, sizeof record, &record);
    const std::uint32_t version = record.Version;
    // An empty record has version 0 after the padding and is refused here as too old.
    if (version < V19) throw EMervaneUnsupportedOldVer(version, RegVersion(1, 9, 0));
    if (version > MaxV2 && !IsFirmwareLine22(version))
        throw EMervaneUnsupportedNewVer(version, RegVersion(2, 1, 160));
    // The top byte is the vendor and the lower 24 bits the number: 0x02000123 gives vendor 2 and
    // serial 291.
    Vendor = static_cast<std::uint8_t>(record.KindAndNumber >> 24);
    SerialNumber = record.KindAndNumber & 0xFFFFFF;
    Config.Info.FirmwareVersion = version;
    // The adjustment works on the record, so it has to run before the stamps are copied out of it.
    AdjustTapeHeaderTimes(record);
    std::memcpy(&Start, record.Start, sizeof Start);
    std::memcpy(&Stop, record.Stop, sizeof Stop);
    TapeId = record.TapeId;
    SampleCount = record.SampleCount;
    ConvertTimes();
}

// An invalid start stamp raises in every case; an invalid stop is replaced by the start, but only
// on a tape without samples.
void TRegViewTape::ConvertTimes() {
    StartTime = RegTimeToDateTime(Start);
    StartTimeDst = AddDaylightSaving(StartTime);
    try {
        StopTime = RegTimeToDateTime(Stop);
    } catch (const rtl::EConvertError&) {
        // A tape closed before its first sample may carry no stop time.
        if (SampleCount != 0) throw;
        Stop = Start;
        StopTime = StartTime;
    }
    // Taken after the fallback above, so a replaced stop time gets its matching daylight saving
    // time.
    StopTimeDst = AddDaylightSaving(StopTime);
}

void TRegViewTape::LoadHeader(rtl::TStream& stream) {
    ReadHeader(stream);
    Config.LoadInfoBlock(stream, Config.Info.FirmwareVersion);
    Config.LoadChannelBlock(stream);
    if (SampleCount == 0) {
        Period = 0.0;
        return;
    }
    const std::int64_t span = std::llabs(rtl::MilliSecondsBetween(StopTime, StartTime));
    // SampleCount is the number of the last tick, so it equals the number of intervals: 10 s with
    // a count of 10 gives 1000 ms.
    Period = static_cast<double>(span) / SampleCount;
    const std::int64_t base = Config.Info.TimeStepMs;
    // A tick without a length is a damaged information block, and it would
    // be divided by below.
    if (base == 0) throw ERTapeException(TapeErrDamaged);
    // |span / n - base| / base > 5 %, kept in integers so that exactly 5 %
    // passes whatever the rounding.
    const std::int64_t expected = base * SampleCount;
    // With a base of 1000 ms and 100 ticks, 100000 ms are expected: a span of 105000 gives 5000 *
    // 20 = 100000 and passes, 105001 fails. One or two ticks are too few to judge and are exempt.
    if (SampleCount > 2 && std::llabs(span - expected) * 20 > expected) throw ERTapeException(TapeErrDamaged);
}

void TRegViewTape::ReadEventItems(rtl::TStream& stream) {
    if (Config.Info.FirmwareVersion >= V15) return;
    std::uint8_t b[8];
    stream.ReadBuffer(b, sizeof b);
    const unsigned itemSize = b[0] | b[1] << 8;
    const unsigned count = b[2] | b[3] << 8;
    const std::uint32_t bytes = U32(b + 4);
    // All three numbers must agree, as in item size 14, count 3 and 42 bytes; otherwise the eight
    // bytes are given back to the stream.
    if (count > MaxEventItems || itemSize != EventItemSize || count * EventItemSize != bytes) {
        // No event block: the bytes belong to what follows.
        stream.Seek(-static_cast<std::int64_t>(sizeof b), rtl::soCurrent);
        return;
    }
    // The items themselves are stepped over, not decoded.
    if (count > 0) stream.Seek(bytes, rtl::soCurrent);
    std::uint8_t end[2];
    stream.ReadBuffer(end, sizeof end);
    // Two bytes close the block in both cases, but their value is tested only when it holds no
    // items.
    if (count == 0 && (end[0] != 0xFF || end[1] != 0xFF)) throw ERTapeException(TapeErrDamaged);
}
