// The recorder's tags archive over function 0x67: its header, the tag
// field records and the ring of tag records, fed to the tags archive.

#include <vector>

#include "records/Regtags.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "operations/Regconfigop_shared.h"

using ModbusMaster::CBaseModbus;

namespace Registrator {

using namespace opshared;

namespace {

// A device refusing the tag data this many passes in a row gives up.
constexpr int TagsPasses = 4;

// Firmware whose tags need the device information to decode.
bool TagsNeedInfo(std::uint32_t v) {
    return v >= V(2, 1, 123) && !IsFirmwareLine22(v);
}

}  // namespace

bool TRegConfigOp::ReadTags(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                            TRegTags& tags, const TRegInfo* info) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    const std::string description = transport.GetDescription(unit);
    const std::uint32_t v = FirmwareVersion;
    if (v < V(2, 1, 53)) throw EMBUnsupportedVersion(description, v);
    auto step = [&] {
        if (!progress) return false;
        bool cancel = false;
        progress(ProgressPosition++, ProgressMaximum, cancel);
        return cancel;
    };

    tags.Clear();
    tags.SetVersion(v);
    if (info) {
        if (TagsNeedInfo(v) && info->Empty) throw EMBInternalError(description, "rt 3");
        tags.SetInfo(info);
    } else if (TagsNeedInfo(v)) {
        TRegInfo own;
        CheckVersion(transport, unit, &own);
        tags.SetInfo(&own);
    }

    std::vector<std::uint8_t> buffer;
    for (int pass = 0; pass < TagsPasses; ++pass) {
        TMBRegReadTagsInfoCommand header;
        MBTransact(transport, unit, header);
        if (step()) return false;
        tags.ReadHeader(header.InfoData(), static_cast<int>(header.InfoLength()));

        // Past the last one-byte record number a request would wrap onto
        // other records and feed them in as tag fields.
        if (tags.FieldCount > MaxTagFields) throw EMBInternalError(description, "rt 4");
        for (std::uint32_t k = 0; k < tags.FieldCount; ++k) {
            TMBRegReadConfigCommand command(FirstTagFieldRecord, k, 1);
            MBTransact(transport, unit, command);
            if (step()) return false;
            const auto& records = command.Records();
            for (std::size_t i = 0; i < records.size(); ++i)
                tags.ReadFieldRecord(static_cast<unsigned>(k + i), records[i].data(),
                                     static_cast<int>(records[i].size()));
        }

        // At most 65535 records of 104 bytes: the header's field is 16 bits.
        const std::uint32_t size = tags.RingSize;
        buffer.clear();
        buffer.reserve(size);
        while (buffer.size() < size) {
            ModbusMaster::TMBRegReadTagsDataCommand command(static_cast<std::uint32_t>(buffer.size()));
            try {
                MBTransact(transport, unit, command);
            } catch (const ModbusMaster::EMBServerException&) {
                break;
            }
            if (step()) return false;
            if (command.ByteCount() == 0) throw EMBInternalError(description, "rt 1");
            buffer.insert(buffer.end(), command.TagData(), command.TagData() + command.ByteCount());
        }
        if (buffer.size() >= size) {
            tags.DecodeItems(buffer.data(), static_cast<int>(buffer.size()));
            return true;
        }
    }
    throw EMBInternalError(description, "rt 2");
}

}  // namespace Registrator
