// Writers of the capability record tables of the information block.

#include <algorithm>

#include "base/Registratorutils.h"
#include "model/Registratorinfo.h"

namespace {

// The head's count is one byte: a longer table cannot be written whole.
void CheckRecordCount(std::size_t count) {
    if (count > MaxTableRecords) throw EMervaneInvalid(ErrTableTooManyRecords);
}

}  // namespace

void WriteSignalTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                      const std::vector<TRegInfo::TRegAIChannelSignalSupportInfo>& descriptors,
                      TRegVersionPair versions, std::uint16_t itemSize) {
    CheckRecordCount(descriptors.size());
    TByteVector items;
    for (const auto& descriptor : descriptors) descriptor.Encode(versions.Device, items);
    WriteVectorBlock(block, id, descriptors.size(), items, itemSize);
}

void WriteAIChannelTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                         const std::vector<TRegInfo::TRegAIChannelInfo>& records,
                         TRegVersionPair versions, std::uint16_t itemSize) {
    CheckRecordCount(records.size());
    TByteVector items;
    for (const auto& record : records) record.Encode(versions, items);
    WriteVectorBlock(block, id, records.size(), items, itemSize);
}

void WriteDIChannelTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                         const std::vector<TRegInfo::TRegDIChannelInfo>& records,
                         TRegVersionPair versions, std::uint16_t itemSize) {
    CheckRecordCount(records.size());
    TByteVector items;
    for (const auto& record : records) record.Encode(versions.Device, items);
    WriteVectorBlock(block, id, records.size(), items, itemSize);
}

void WriteDOChannelTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                         const std::vector<TRegInfo::TRegDOChannelInfo>& records, std::size_t n,
                         TRegVersionPair versions, std::uint16_t itemSize) {
    const std::size_t count = std::min(n, records.size());
    CheckRecordCount(count);
    TByteVector items;
    for (std::size_t i = 0; i < count; ++i) records[i].Encode(versions.Device, items);
    WriteVectorBlock(block, id, count, items, itemSize);
}
