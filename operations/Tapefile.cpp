/*
 * Fills the tape id and offset of a tape-data request, finds the data bytes of its reply and
 * decides from byte counts whether the transfer goes on.
 */
#include "operations/Tapefile.h"

namespace {

// Shifting keeps the byte order independent of the host: 0x01020304 becomes 04 03 02 01.
void PutLE32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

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
        // A full block means more even when the expected size is already reached; only a shorter
        // one ends the tape.
        if (lastCount >= blockSize) return TTapeTransfer::More;
        return received >= expected ? TTapeTransfer::Complete : TTapeTransfer::Short;
    }
    return received >= expected ? TTapeTransfer::Complete : TTapeTransfer::More;
}
