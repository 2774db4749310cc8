// Writers of the capability record tables of the information block.

#include <algorithm>

#include "base/Registratorutils.h"
#include "model/Registratorinfo.h"

namespace {

// The head's count is one byte: a longer table cannot be written whole.
void CheckRecordCount(std::size_t count) {
    if (count > MaxTableRecords) throw EMervaneInvalid(ErrTableTooManyRecords);
}

// The analog input records encode for both versions, the others for the
// device's alone.
template <class Record>
void WriteRecordTable(std::vector<std::uint8_t>& block, std::uint8_t id, const std::vector<Record>& records,
                      std::size_t count, TRegVersionPair versions, std::uint16_t itemSize) {
    CheckRecordCount(count);
    TByteVector items;
    for (std::size_t i = 0; i < count; ++i) {
        if constexpr (requires { records[i].Encode(versions, items); })
            records[i].Encode(versions, items);
        else
            records[i].Encode(versions.Device, items);
    }
    WriteVectorBlock(block, id, count, items, itemSize);
}

}  // namespace

void WriteSignalTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                      const std::vector<TRegInfo::TRegAIChannelSignalSupportInfo>& descriptors,
                      TRegVersionPair versions, std::uint16_t itemSize) {
    WriteRecordTable(block, id, descriptors, descriptors.size(), versions, itemSize);
}

void WriteAIChannelTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                         const std::vector<TRegInfo::TRegAIChannelInfo>& records,
                         TRegVersionPair versions, std::uint16_t itemSize) {
    WriteRecordTable(block, id, records, records.size(), versions, itemSize);
}

void WriteDIChannelTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                         const std::vector<TRegInfo::TRegDIChannelInfo>& records,
                         TRegVersionPair versions, std::uint16_t itemSize) {
    WriteRecordTable(block, id, records, records.size(), versions, itemSize);
}

void WriteDOChannelTable(std::vector<std::uint8_t>& block, std::uint8_t id,
                         const std::vector<TRegInfo::TRegDOChannelInfo>& records, std::size_t n,
                         TRegVersionPair versions, std::uint16_t itemSize) {
    WriteRecordTable(block, id, records, std::min(n, records.size()), versions, itemSize);
}
