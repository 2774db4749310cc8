// The information block every recorder file carries: the fixed layout of
// firmware before 1.9 and the run of record tables from 1.9 on.

#include <cstring>
#include <utility>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Registratorinfo.h"
#include "platform/Stream.h"

namespace {


// Reads the information block of a recorder file into a TRegInfo and writes it back as bytes.
// Before 1.9 it is a run of bare records whose sizes follow from the version; from 1.9 on it is a
// run of tables that carry their own item size. Loading decodes the general record before the
// channels, because the channel loops run on the counts it leaves, and works on a scratch object
// that replaces the caller's at the end. Saving works for a target version that may differ from
// the device's own. Reader and writer repeat the same version bounds, so these must change
// together.
enum : std::uint8_t {
    TableGeneral = 16,
    TableDevice = 17,
    TableSignals = 18,
    TableAI = 19,
    TableDI = 21,
    TableDO = 22,
};

bool InRecordTableBands(std::uint32_t v) {
    // The 2.2 line has its own test, so it passes wherever MaxVersion2x lies.
    return (v >= RegVersion(1, 9, 0) && v <= MaxVersion1x) || (v >= RegVersion(2, 0, 0) && v <= MaxVersion2x) ||
           IsFirmwareLine22(v);
}

// Refuses a version outside the record-table bands the way every reader of
// them does.
void CheckRecordTableVersion(std::uint32_t v) {
    if (v < RegVersion(1, 9, 0)) throw EMervaneUnsupportedOldVer(v);
    // A version in the gap between the last known 1.x and 2.0.0 is reported against the 1.x limit.
    // What fails after this can only lie above the 2.x limit.
    if (v > MaxVersion1x && v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    if (!InRecordTableBands(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

TByteVector ReadRaw(rtl::TStream& stream, std::size_t n) {
    TByteVector bytes(n);
    // With nothing to read the stream is not touched and the result is an empty vector.
    if (n) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(n));
    return bytes;
}

// ---- Record builders for the writer ----

void Put16(std::uint8_t* p, std::uint32_t v) {
    // Low byte first, so 0x1234 is stored as 34 12; anything above 16 bits is dropped.
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// High byte first. It serves the id words of the oldest device record, which later forms store
// with Put32.
void Put32BE(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Copying bytes lets the target sit at an odd alignment, as the 18-byte signal entries do: the
// second one starts at offset 30.
void PutF32(std::uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// A count that goes into one byte: a larger one would be cut and read back
// as another device.
std::uint8_t CountByte(std::size_t n) {
    if (n > 255) throw EMervaneInvalid(ErrTableTooManyRecords);
    return static_cast<std::uint8_t>(n);
}

// The caller must have checked the signal count, 9 for the 188-byte form and 10 for the 207-byte
// one, because the loop writes one 18-byte entry per signal without looking at the record's end.
TByteVector LongGeneralRecord(const TRegInfo& info, std::uint32_t t) {
    const bool form188 = t < RegVersion(1, 6, 0);
    TByteVector r(form188 ? 188 : 207, 0);
    r[0] = info.MeasuringFlags;
    Put32(&r[1], info.MeasuringWord);
    Put32(&r[5], info.MeasuringFirmwareVersion);
    Put16(&r[9], info.TimeStepMs);
    r[11] = CountByte(info.Signals.size());
    for (std::size_t i = 0; i < info.Signals.size(); ++i) {
        const auto& s = info.Signals[i];
        std::uint8_t* d = &r[12 + 18 * i];
        PutF32(d + 0, s.GetSignalMin());
        PutF32(d + 4, s.GetSignalMax());
        PutF32(d + 8, s.GetRangeMin());
        PutF32(d + 12, s.GetRangeMax());
        d[16] = static_cast<std::uint8_t>(s.Aux);
        d[17] = static_cast<std::uint8_t>(s.Decimals);
    }
    // The fields after the signals start where the last entry ends: 12 + 9 * 18 = 174, or 12 + 10
    // * 18 = 192.
    const std::size_t p = form188 ? 174 : 192;
    // The longer form has a PyrometerMask byte, which moves the fields after it by one. The last
    // byte is then 174 + 13 = 187 or 192 + 14 = 206, exactly filling the record.
    const std::size_t k = form188 ? 0 : 1;
    r[p] = info.WiringMask;
    Put16(&r[p + 1], info.ThermocoupleMask);
    r[p + 3] = info.ColdJunctionMask;
    r[p + 4] = info.RTDTypeMask;
    r[p + 5] = info.RTDNominalMask;
    if (!form188) r[p + 6] = info.PyrometerMask;
    r[p + 6 + k] = info.MaxExpressionLength;
    r[p + 7 + k] = CountByte(info.AIChannels.size());
    r[p + 8 + k] = CountByte(info.PhysicalAICount);
    r[p + 9 + k] = 10;
    r[p + 10 + k] = CountByte(info.DIChannels.size());
    r[p + 11 + k] = 1;
    r[p + 12 + k] = info.DOCount;
    r[p + 13 + k] = 1;
    return r;
}

// Serves 1.8 and the 1.x releases from 1.10 on, which share the 28 bytes but differ in byte 8 and
// in bytes 22 to 27. The 1.9 releases use the long record instead.
TByteVector ShortGeneralRecord(const TRegInfo& info, std::uint32_t t) {
    const bool v18 = t < RegVersion(1, 9, 0);
    TByteVector r(28, 0);
    Put32(&r[0], info.MeasuringWord);
    Put32(&r[4], info.MeasuringFirmwareVersion);
    r[8] = static_cast<std::uint8_t>(v18 ? info.ModelCode : info.MeasuringModelCode);
    r[9] = info.MeasuringFlags;
    r[10] = static_cast<std::uint8_t>(info.TimeStepMs);
    r[11] = CountByte(info.Signals.size());
    r[12] = info.WiringMask;
    r[13] = info.ColdJunctionMask;
    Put16(&r[14], info.ThermocoupleMask);
    r[16] = info.RTDTypeMask;
    r[17] = info.RTDNominalMask;
    r[18] = info.PyrometerMask;
    r[19] = info.MaxExpressionLength;
    r[20] = CountByte(info.AIChannels.size());
    r[21] = CountByte(info.PhysicalAICount);
    r[23] = CountByte(info.DIChannels.size());
    r[25] = info.DOCount;
    if (v18) {
        // The values 12, 1 and 1 equal the AI, DI and DO record sizes that SaveToBuffer uses for
        // 1.8. Later targets leave these bytes zero.
        r[22] = 12;
        r[24] = 1;
        r[26] = 1;
    } else {
        r[27] = info.GeneralByte11;
    }
    return r;
}

// One form for all 2.x targets, so no target is passed. Bytes 21, 23 and 47 are not filled and
// stay zero. The order of the masks differs from the short 1.x record, so offsets cannot be
// carried over.
TByteVector General2xRecord(const TRegInfo& info) {
    TByteVector r(48, 0);
    Put32(&r[0], info.MeasuringWord);
    Put32(&r[4], info.MeasuringFirmwareVersion);
    r[8] = static_cast<std::uint8_t>(info.ModelCode);
    r[9] = info.MeasuringFlags;
    r[10] = static_cast<std::uint8_t>(info.TimeStepMs);
    r[11] = info.GeneralByte11;
    r[12] = CountByte(info.Signals.size());
    r[13] = info.WiringMask;
    Put16(&r[14], info.ThermocoupleMask);
    r[16] = info.ColdJunctionMask;
    r[17] = info.PyrometerMask;
    Put16(&r[18], info.RTDTypeMask);
    r[20] = info.RTDNominalMask;
    r[22] = info.MaxExpressionLength;
    PutF32(&r[24], info.GeneralValue24);
    PutF32(&r[28], info.GeneralValue28);
    // The slots start at byte 32 and the next field sits at 38, which leaves room for six.
    for (std::size_t i = 0; i < info.ModuleSlots.size(); ++i) r[32 + i] = info.ModuleSlots[i];
    r[38] = CountByte(info.PhysicalAICount);
    r[39] = info.DICount;
    r[40] = CountByte(info.AIChannels.size());
    r[41] = info.GeneralByte41;
    r[42] = info.GeneralByte42;
    r[43] = info.AOCount;
    r[44] = CountByte(info.DIChannels.size());
    r[45] = info.DOCount;
    r[46] = CountByte(info.PowerSupplyCount);
    return r;
}

// Device-info forms A to D of firmware 1.x, chosen by the target.
TByteVector DeviceRecord1x(const TRegInfo& info, std::uint32_t t) {
    const bool formA = t < RegVersion(1, 5, 0);
    const bool formB = !formA && t < RegVersion(1, 6, 0);
    const bool formD = t >= RegVersion(1, 9, 0);
    // The sizes come from where the factory number sits, plus 4 bytes for it and 16 for the four
    // id words: 14 + 20 = 34, 20 + 20 = 40 and 24 + 20 = 44.
    TByteVector r(formA ? 34 : formB ? 40 : 44, 0);
    Put32(&r[0], info.HardwareVersion);
    Put32(&r[4], info.FirmwareVersion);
    Put32(&r[8], info.Options);
    // The oldest form has no DeviceWord and none of the summator, counter or timer counts, so its
    // page counts already start at byte 12.
    if (formA) {
        r[12] = CountByte(info.DisplayPageCount);
        r[13] = CountByte(info.TrendsPerPage);
        Put32(&r[14], info.FactoryNumber);
        for (std::size_t i = 0; i < 4; ++i) Put32BE(&r[18 + 4 * i], info.IdWords[i]);
        return r;
    }
    Put32(&r[12], info.DeviceWord);
    r[16] = CountByte(info.DisplayPageCount);
    r[17] = CountByte(info.TrendsPerPage);
    r[18] = CountByte(info.SummatorCount);
    r[19] = CountByte(info.CounterCount);
    std::size_t numberAt = 20;
    if (!formB) {
        r[20] = CountByte(info.TimerCount);
        if (formD) {
            r[21] = CountByte(info.ScheduleItemCount);
            r[22] = CountByte(info.ModelCode);
            r[23] = CountByte(info.TotaliserCount);
        } else if (t >= RegVersion(1, 8, 0)) {
            r[21] = CountByte(info.SerialPortCount);
        }
        numberAt = 24;
    }
    Put32(&r[numberAt], info.FactoryNumber);
    for (std::size_t i = 0; i < 4; ++i) Put32(&r[numberAt + 4 + 4 * i], info.IdWords[i]);
    return r;
}

// Device-info forms E to H of firmware 2.x, chosen by the target; which
// optional fields are filled depends on the device's own firmware.
TByteVector DeviceRecord2x(const TRegInfo& info, std::uint32_t t) {
    const bool line22 = IsFirmwareLine22(t);
    std::size_t size = 64;
    // The forms grow with the target: 28, 32, 44 and 64 bytes. The 2.2 line is held at 32 by name,
    // since by its number it would get the 64-byte form.
    if (t < RegVersion(2, 1, 25))
        size = 28;
    else if (t < RegVersion(2, 1, 100) || line22)
        size = 32;
    else if (t < RegVersion(2, 1, 150))
        size = 44;
    TByteVector r(size, 0);
    // Size and layout follow the target, but the optional groups below ask the device's own
    // firmware and options. If a group does not apply, its bytes stay zero and the fields after it
    // keep their places.
    const std::uint32_t own = info.FirmwareVersion;
    Put32(&r[0], info.HardwareVersion);
    Put32(&r[4], info.FirmwareVersion);
    Put32(&r[8], info.Options);
    Put32(&r[12], info.DeviceWord);
    r[16] = CountByte(info.DisplayPageCount);
    r[17] = CountByte(info.TrendsPerPage);
    r[18] = CountByte(info.SummatorCount);
    r[19] = CountByte(info.CounterCount);
    r[20] = CountByte(info.TimerCount);
    r[21] = CountByte(info.SerialPortCount);
    r[22] = CountByte(info.MaxFilterSeconds);
    r[23] = info.Brand;
    Put32(&r[24], info.FactoryNumber);
    // Each form is the beginning of the next longer one, so a shorter record simply stops here;
    // writing on would run past its end.
    if (size < 32) return r;
    r[28] = CountByte(info.TotaliserCount);
    if (own >= RegVersion(2, 1, 53) && (info.Options & 0x2000)) {
        r[29] = CountByte(info.TagCount);
        Put16(&r[30], info.TagWord);
    }
    if (size < 44) return r;
    r[32] = CountByte(info.ModelCode);
    r[33] = CountByte(info.ModelVariant);
    // The extra outputs go in whatever the device's firmware: the reader
    // takes them from every form G and H record, and the output tables of
    // the file are sized with them.
    r[34] = CountByte(info.ExtraAOCount);
    r[35] = CountByte(info.ExtraDOCount);
    if (own >= RegVersion(2, 1, 127) && (info.Options & 0x80000)) {
        Put16(&r[36], info.UserTablePointTotal);
        Put16(&r[38], info.UserTablePointsPerTable);
        r[40] = CountByte(info.UserTableCount);
    }
    r[41] = CountByte(info.MaxSchemeElements);
    Put16(&r[42], info.SchemeWord);
    // In the 64-byte form byte 45 and bytes 51 to 63 are left zero.
    if (size < 64) return r;
    r[44] = CountByte(info.RegulatorCount);
    Put16(&r[46], info.SchemeWidth);
    Put16(&r[48], info.SchemeHeight);
    r[50] = info.InterfaceMask;
    return r;
}

void RequireDOEntries(const TRegInfo& info) {
    // The list may be longer than DOCount, since it can also hold the extra outputs. A shorter one
    // would make the writer index past its end.
    if (info.DOChannels.size() < info.DOCount) throw EMervaneInvalid(ErrDOEntriesMissing);
}

// Appends one encoded record and checks it has the fixed layout's size.
template <class Encode>
void AppendFixed(TByteVector& out, std::size_t expected, Encode encode) {
    const std::size_t before = out.size();
    encode(out);
    // The fixed layout stores no item size, so a record one byte too long or short would shift
    // everything behind it for the reader.
    if (out.size() - before != expected) throw EMervaneInvalid(ErrLegacyRecordSize);
}

}  // namespace

// ---- Reading ----

void TRegInfo::LoadFromStream(rtl::TStream& stream, std::uint32_t version) {
    if (version < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(version);
    // A fresh device information: nothing of an earlier device survives a
    // load, and a failed load leaves this one as it was.
    TRegInfo work;
    // Must be set before either loader runs, since both take their layout from this field.
    work.FirmwareVersion = version;
    if (version < RegVersion(1, 9, 0))
        work.LoadLegacyInPlace(stream);
    else if (InRecordTableBands(version))
        work.LoadBlocksInPlace(stream);
    else
        throw EMervaneUnsupportedNewVer(version, version < RegVersion(2, 0, 0) ? MaxVersion1x : MaxVersion2x);
    // Done after the last record has been decoded and before the result is handed over.
    // LoadLegacyInfo and LoadInfoBlocks do not take this step.
    work.BuildDerivedTables();
    Assign(std::move(work));
}

// Starts from a copy of this object, so FirmwareVersion must already be set; it selects the
// layout. If decoding throws, the copy is dropped and this object keeps its state.
void TRegInfo::LoadLegacyInfo(rtl::TStream& stream) {
    TRegInfo work;
    work.Assign(*this);
    work.LoadLegacyInPlace(stream);
    Assign(std::move(work));
}

// The counterpart for 1.9 and later, with the same need for a FirmwareVersion set beforehand and
// the same protection against a failed read.
void TRegInfo::LoadInfoBlocks(rtl::TStream& stream) {
    TRegInfo work;
    work.Assign(*this);
    work.LoadBlocksInPlace(stream);
    Assign(std::move(work));
}

void TRegInfo::LoadLegacyInPlace(rtl::TStream& stream) {
    const std::uint32_t v = FirmwareVersion;
    if (v < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v >= RegVersion(1, 9, 0)) throw EMervaneUnsupportedNewVer(v);
    const bool v18 = v >= RegVersion(1, 8, 0);
    // The sizes must match what SaveToBuffer writes: 188, 207 or 28 bytes for the general record,
    // then 10 or 12 per analog input and 34, 40 or 44 for the device record.
    const std::size_t generalSize = v < RegVersion(1, 6, 0) ? 188 : (v18 ? 28 : 207);
    const std::size_t aiSize = v18 ? 12 : 10;
    const std::size_t deviceSize = v < RegVersion(1, 5, 0) ? 34 : (v < RegVersion(1, 6, 0) ? 40 : 44);

    // These bytes are read past and not compared with anything; the record sizes come from the
    // version and the counts alone.
    ReadRaw(stream, v18 ? 4 : 2);  // length word, and on 1.8 the zero word

    const TByteVector general = ReadRaw(stream, generalSize);
    DecodeGeneralInfoInPlace(general.data(), general.size());

    // Only 1.8 keeps the signal descriptors apart, 14 bytes each. Earlier releases have them
    // inside the general record.
    if (v18) {
        const std::size_t n = Signals.size();
        // Checked before the multiplication and the read, so at most 16 * 14 = 224 bytes are asked
        // for.
        if (n < 1 || n > 16) throw EMervaneInvalid(6542u);
        const TByteVector descriptors = ReadRaw(stream, n * 14);
        for (std::size_t i = 0; i < n; ++i) DecodeSignalInfo(i, descriptors.data() + 14 * i, 14);
    }
    for (std::size_t i = 0; i < AIChannels.size(); ++i) {
        const TByteVector record = ReadRaw(stream, aiSize);
        DecodeAIChannelInfoInPlace(i, record.data(), record.size());
    }
    for (std::size_t i = 0; i < DIChannels.size(); ++i) {
        const TByteVector record = ReadRaw(stream, 1);
        DecodeDIChannelInfoInPlace(i, record.data(), 1);
    }
    for (std::size_t i = 0; i < DOCount; ++i) {
        const TByteVector record = ReadRaw(stream, 1);
        DecodeDOChannelInfoInPlace(i, record.data(), 1);
    }
    // The writer puts one of two values here, depending on the target, but the reader accepts any.
    if (!v18) ReadRaw(stream, 2);  // marker word

    const TByteVector device = ReadRaw(stream, deviceSize);
    DecodeDeviceInfoInPlace(device.data(), device.size());
}

void TRegInfo::LoadBlocksInPlace(rtl::TStream& stream) {
    CheckRecordTableVersion(FirmwareVersion);

    std::uint8_t first = 0;
    // Looks at the type byte of the first table and steps back, so the stream must be able to
    // seek. Either order of the general and device tables is accepted for any version handled
    // here; anything else is refused.
    stream.ReadBuffer(&first, 1);
    if (first != TableGeneral && first != TableDevice) throw EMervaneInvalid(6628u);
    stream.Seek(-1, rtl::soCurrent);

    TByteVector bytes;
    std::span<const std::uint8_t> items;
    // The buffer, the span and the head are shared by all the tables below, so each table is
    // decoded before the next one is read.
    TRecordTableHead head{};
    auto readDevice = [&] {
        items = ReadBlockItems(stream, TableDevice, 1, bytes, head);
        DecodeDeviceInfoInPlace(items.data(), head.ItemSize);
    };
    // Record i of a table just read; the decoders get the stored size.
    auto record = [&](std::size_t i) { return items.data() + i * head.ItemSize; };

    if (first == TableDevice) readDevice();

    // Has to come before the signal and channel tables, whose expected item counts are taken from
    // the lists and DOCount it leaves behind.
    items = ReadBlockItems(stream, TableGeneral, 1, bytes, head);
    DecodeGeneralInfoInPlace(items.data(), head.ItemSize);

    // A 1.9 file has no signal table; its general table is the long record with the descriptors
    // inside.
    if (FirmwareVersion >= RegVersion(1, 10, 0)) {
        items = ReadBlockItems(stream, TableSignals, static_cast<std::uint32_t>(Signals.size()), bytes, head);
        for (std::size_t i = 0; i < Signals.size(); ++i) DecodeSignalInfo(i, record(i), head.ItemSize);
    }
    items = ReadBlockItems(stream, TableAI, static_cast<std::uint32_t>(AIChannels.size()), bytes, head);
    for (std::size_t i = 0; i < AIChannels.size(); ++i) DecodeAIChannelInfoInPlace(i, record(i), head.ItemSize);
    items = ReadBlockItems(stream, TableDI, static_cast<std::uint32_t>(DIChannels.size()), bytes, head);
    for (std::size_t i = 0; i < DIChannels.size(); ++i) DecodeDIChannelInfoInPlace(i, record(i), head.ItemSize);
    items = ReadBlockItems(stream, TableDO, DOCount, bytes, head);
    for (std::size_t i = 0; i < DOCount; ++i) DecodeDOChannelInfoInPlace(i, record(i), head.ItemSize);

    // When the general table came first, the device table is the last one in the block.
    if (first == TableGeneral) readDevice();
    // The extra outputs are known only from the device-info record; give
    // the list the size it gets when that record comes first, so both
    // orders of the tables read as the same device.
    if (FirmwareVersion >= RegVersion(2, 0, 0))
        DOChannels.resize(std::size_t(DOCount) + ExtraDOCount, TRegDOChannelInfo(2));
}

// ---- Writing ----

void TRegInfo::SaveWord(std::vector<std::uint8_t>& block, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    AppendBytes(block, bytes, 2);
}

namespace {

// A count the decoder refuses (trends per page above the line's limit, say)
// is refused on the way out too, so no file is written that cannot be read
// back. Only for the device's own version: the decoder takes the form from
// the record's firmware field, the writer from the target.
TByteVector Readable(const TRegInfo& info, std::uint32_t t, TByteVector record) {
    // The record is decoded into a throwaway copy just to see whether the decoder objects; its
    // exception then stops the save.
    if (t == info.FirmwareVersion) {
        TRegInfo scratch;
        scratch.Assign(info);
        scratch.DecodeDeviceInfo(record.data(), record.size());
    }
    return record;
}

}  // namespace

void TRegInfo::SaveDeviceInfoV1(TRegVersionPair target, std::vector<std::uint8_t>& block) const {
    const std::uint32_t t = target.Device;
    if (t < RegVersion(1, 10, 0)) throw EMervaneUnsupportedOldVer(t);
    // For a 2.x target this returns without writing anything and without an error, whereas
    // SaveDeviceInfoV2 throws for a target below 2.0.0.
    if (t >= RegVersion(2, 0, 0)) return;
    if (t > MaxVersion1x) throw EMervaneUnsupportedNewVer(t, MaxVersion1x);
    WriteBytesBlock(block, TableDevice, Readable(*this, t, DeviceRecord1x(*this, t)));
}

void TRegInfo::SaveDeviceInfoV2(TRegVersionPair target, std::vector<std::uint8_t>& block) const {
    const std::uint32_t t = target.Device;
    if (t < RegVersion(2, 0, 0)) throw EMervaneUnsupportedOldVer(t);
    WriteBytesBlock(block, TableDevice, Readable(*this, t, DeviceRecord2x(*this, t)));
}

void TRegInfo::SaveToBuffer(TRegVersionPair target, std::vector<std::uint8_t>& block) const {
    const std::uint32_t t = target.Device;
    // Both halves of the target are needed, because the analog input records are encoded from the
    // pair and not from the device version alone.
    if (t == 0 || target.Measuring == 0) throw EMervaneInvalid(5493u);
    if (t < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(t);
    if (t > MaxVersion1x && t < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(t, MaxVersion1x);
    if (t >= RegVersion(2, 0, 0) && t > MaxVersion2x && !IsFirmwareLine22(t))
        throw EMervaneUnsupportedNewVer(t, MaxVersion2x);
    // Checked before anything is built, because the legacy loop below indexes DOChannels up to
    // DOCount.
    RequireDOEntries(*this);

    // Built apart and appended whole, so a refusal leaves the vector as it was.
    TByteVector out;
    const std::size_t ai = AIChannels.size();
    const std::size_t di = DIChannels.size();
    const std::size_t dos = DOCount;

    // Writes bare records with no table head, in the order AI, DI, DO that LoadLegacyInPlace reads
    // them in.
    auto appendLegacyItems = [&](std::size_t aiSize) {
        for (const auto& record : AIChannels)
            AppendFixed(out, aiSize, [&](TByteVector& o) { record.Encode(target, o); });
        for (const auto& record : DIChannels)
            AppendFixed(out, 1, [&](TByteVector& o) { record.Encode(t, o); });
        for (std::size_t i = 0; i < dos; ++i)
            AppendFixed(out, 1, [&](TByteVector& o) { DOChannels[i].Encode(t, o); });
    };
    // The table form of the same run. DOCount is passed beside the list so that extra outputs held
    // in it are not counted.
    auto appendItemTables = [&](bool withSignals) {
        if (withSignals)
            WriteSignalTable(out, TableSignals, Signals, target,
                             static_cast<std::uint16_t>(GetAIInfoRecordSize(t)));
        WriteAIChannelTable(out, TableAI, AIChannels, target,
                            static_cast<std::uint16_t>(SelectInfoLayout(target)));
        WriteDIChannelTable(out, TableDI, DIChannels, target, 1);
        WriteDOChannelTable(out, TableDO, DOChannels, dos, target, 1);
    };

    if (t < RegVersion(1, 8, 0)) {
        // 1.7 is written in the 1.6 sizes, which is how the reader takes it.
        const bool form188 = t < RegVersion(1, 6, 0);
        const std::size_t n = form188 ? 9 : 10;
        // The general record has a fixed number of signal places, so any other count is refused.
        // The error number tells which range of targets was asked for.
        if (Signals.size() != n)
            throw EMervaneInvalid(t < RegVersion(1, 5, 0) ? 5520u : (form188 ? 5621u : 5705u));
        // Counts everything before the device record: the general record, the items, and two bytes
        // each for this word and the marker. For a 1.5 target with 8 AI, 4 DI and 4 DO that is 192
        // + 80 + 4 + 4 = 280.
        SaveWord(out, static_cast<std::uint16_t>((form188 ? 192 : 211) + 10 * ai + di + dos));
        const TByteVector general = LongGeneralRecord(*this, t);
        AppendBytes(out, general.data(), general.size());
        appendLegacyItems(10);
        SaveWord(out, t < RegVersion(1, 5, 0) ? 0xD0B9 : 0x2E1A);
        const TByteVector device = Readable(*this, t, DeviceRecord1x(*this, t));
        AppendBytes(out, device.data(), device.size());
    } else if (t < RegVersion(1, 9, 0)) {
        // Again all bytes before the device record, here 28 for the general record plus this word
        // and the zero word. With 10 signals, 8 AI, 4 DI and 4 DO it is 32 + 140 + 96 + 8 = 276.
        SaveWord(out, static_cast<std::uint16_t>(32 + 14 * Signals.size() + 12 * ai + di + dos));
        SaveWord(out, 0);
        const TByteVector general = ShortGeneralRecord(*this, t);
        AppendBytes(out, general.data(), general.size());
        for (const auto& signal : Signals)
            AppendFixed(out, 14, [&](TByteVector& o) { signal.Encode(t, o); });
        appendLegacyItems(12);
        const TByteVector device = Readable(*this, t, DeviceRecord1x(*this, t));
        AppendBytes(out, device.data(), device.size());
    } else if (t < RegVersion(1, 10, 0)) {
        // 1.9 puts the long general record into a table, so it needs exactly the 10 signals that
        // record has places for.
        if (Signals.size() != 10) throw EMervaneInvalid(5861u);
        WriteBytesBlock(out, TableGeneral, LongGeneralRecord(*this, t));
        appendItemTables(false);
        WriteBytesBlock(out, TableDevice, Readable(*this, t, DeviceRecord1x(*this, t)));
    } else if (t < RegVersion(2, 0, 0)) {
        // Exactly one of the two calls below runs. The reader does not repeat this bound, since it
        // goes by the first type byte.
        const bool deviceFirst = t >= RegVersion(1, 10, 16);
        if (deviceFirst) SaveDeviceInfoV1(target, out);
        WriteBytesBlock(out, TableGeneral, ShortGeneralRecord(*this, t));
        appendItemTables(true);
        if (!deviceFirst) SaveDeviceInfoV1(target, out);
    } else {
        // The 2.2 line sorts above 2.1.131 but keeps the device table last, so it is excluded by
        // name.
        const bool deviceFirst = t >= RegVersion(2, 1, 131) && !IsFirmwareLine22(t);
        if (deviceFirst) SaveDeviceInfoV2(target, out);
        WriteBytesBlock(out, TableGeneral, General2xRecord(*this));
        appendItemTables(true);
        if (!deviceFirst) SaveDeviceInfoV2(target, out);
    }
    block.insert(block.end(), out.begin(), out.end());
}
