/*
 * Wraps Modbus PDUs for the wire and takes them apart again: serial frames carry a unit and a CRC,
 * network frames a head with transaction, length and unit. The functions share no changing state,
 * only a CRC table fixed at compile time.
 */
#include "tools/recorder-emulator/EmulatorWire.h"

#include <array>

namespace emulator {

namespace {

// Built bit by bit at compile time, so the table cannot carry a typing slip.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    // Each entry is the CRC of one byte shifted out low bit first: 0x80 reaches 1 after seven
    // shifts, and the eighth gives 0xA001.
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t crc = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        table[byte] = crc;
    }
    return table;
}

constexpr auto CrcTable = MakeCrcTable();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data) crc = static_cast<std::uint16_t>(CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8));
    return crc;
}

Bytes BuildSerialFrame(std::uint8_t unit, std::span<const std::uint8_t> pdu) {
    Bytes frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    // Computed before its own bytes are added, so it covers unit and PDU. The low byte goes first:
    // 0x1234 is sent as 34 12.
    const std::uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool SerialFrameValid(std::span<const std::uint8_t> frame) {
    // Unit, function and CRC take four bytes; the test also keeps the subtractions below from
    // wrapping.
    if (frame.size() < 4) return false;
    const std::uint16_t crc = Crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// No value means either too few bytes or a function whose length is not known here.
std::optional<std::size_t> SerialRequestLength(std::span<const std::uint8_t> received) {
    if (received.size() < 2) return std::nullopt;
    switch (received[1]) {
        case 1: case 2: case 3: case 4: case 5: case 6:
            return 8;  // unit, function, address, count or value, CRC
        case 15: case 16:
            // unit, function, address, count, byte count, values, CRC
            if (received.size() < 7) return 7;
            // Two registers carry 4 value bytes, so the frame has 13. Until the byte count has
            // arrived, the 7 above is only a minimum.
            return 9 + std::size_t{received[6]};
        default:
            return std::nullopt;
    }
}

// The caller must supply at least seven bytes, as the size is not checked.
NetworkHead ParseNetworkHead(std::span<const std::uint8_t> bytes) {
    NetworkHead head;
    head.Transaction = GetWordBE(bytes, 0);
    head.Protocol = GetWordBE(bytes, 2);
    head.Length = GetWordBE(bytes, 4);
    head.Unit = bytes[6];
    return head;
}

Bytes BuildNetworkFrame(std::uint16_t transaction, std::uint8_t unit,
                        std::span<const std::uint8_t> pdu) {
    Bytes frame;
    frame.reserve(NetworkHeadSize + pdu.size());
    PutWordBE(frame, transaction);
    PutWordBE(frame, 0);
    // The length counts the unit byte too, so a 5-byte PDU gives 6.
    PutWordBE(frame, static_cast<std::uint16_t>(pdu.size() + 1));
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

}  // namespace emulator
