#include "operations/Tapefile.h"

namespace {

void PutLE32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendU32(std::vector<std::uint8_t>& buffer, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        buffer.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

void AppendLegacyTapeHeader(std::vector<std::uint8_t>& buffer, std::uint32_t firmwareVersion,
                            std::uint32_t factoryNumber, std::uint32_t tapeId, std::uint32_t gmc,
                            std::span<const std::uint8_t, 8> start,
                            std::span<const std::uint8_t, 8> stop) {
    buffer.reserve(buffer.size() + LegacyTapeHeaderSize);
    AppendU32(buffer, LegacyTapeMagic);
    AppendU32(buffer, LegacyTapeHeaderSize);
    AppendU32(buffer, firmwareVersion);
    AppendU32(buffer, factoryNumber);
    AppendU32(buffer, tapeId);
    AppendU32(buffer, gmc);
    buffer.insert(buffer.end(), start.begin(), start.end());
    buffer.insert(buffer.end(), stop.begin(), stop.end());
}

// Request: sub-function, tape id (LE), offset (LE).
void SetTapeDataTape(ModbusMaster::TModbusReadTapeDataCommand2x& message, std::uint32_t tape) {
    PutLE32(message.RequestData() + 1, tape);
}

void SetTapeDataOffset(ModbusMaster::TModbusReadTapeDataCommand2x& message, std::uint32_t offset) {
    PutLE32(message.RequestData() + 5, offset);
}

const std::uint8_t* TapeDataBytes(const ModbusMaster::TModbusReadTapeDataCommand2x& message) {
    if (auto* v3 = dynamic_cast<const ModbusMaster::TModbusReadTapeDataCommand3*>(&message)) return v3->TapeData();
    return static_cast<const ModbusMaster::TModbusReadTapeDataCommand2&>(message).TapeData();
}

TTapeTransfer TapeTransferState(bool sizedDirectory, std::uint32_t lastCount, std::uint32_t blockSize,
                                std::uint64_t received, std::uint64_t expected) {
    if (sizedDirectory) {
        if (lastCount >= blockSize) return TTapeTransfer::More;
        return received >= expected ? TTapeTransfer::Complete : TTapeTransfer::Short;
    }
    return received >= expected ? TTapeTransfer::Complete : TTapeTransfer::More;
}
