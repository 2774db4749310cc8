#pragma once
// The controllers' own short frames on a serial line: a 4-byte header
// (address, two selector bytes, read or write), an optional typed value
// and a CRC-8.

#include <cstddef>
#include <cstdint>

namespace opcserver {

struct TControllerValue {
    std::uint8_t Type = 0;
    std::uint32_t Data = 0;
};

// Data bytes of a value type (0 for types 8-15, which carry none).
std::size_t ControllerValueSize(std::uint8_t type) noexcept;

// Reflected CRC-8 of x^8 + x^5 + x^4 + 1 from 0xFF, no final XOR.
std::uint8_t CalcCRC8(const std::uint8_t* bytes, std::size_t n) noexcept;

class TControllerFrame {
public:
    static constexpr std::size_t RequestRoom = 40;
    static constexpr std::size_t AnswerRoom = 38;
    static constexpr std::size_t MinAnswer = 5;

    enum Kind : std::uint32_t { Read = 0, Write = 1 };

    void BuildRead(std::uint8_t address, std::uint8_t second, std::uint8_t third) noexcept;
    void BuildWrite(std::uint8_t address, std::uint8_t second, std::uint8_t third, TControllerValue value) noexcept;

    // The answer's last byte is the CRC-8 of the n - 1 before it.
    bool CheckAnswerCRC(std::size_t n) const noexcept;
    // Whether the answer fits the request; one matching header byte suffices.
    bool CheckAnswer() const noexcept;
    TControllerValue GetValue() const noexcept;

    std::uint32_t FrameKind = Read;
    std::uint8_t RequestBytes[RequestRoom] {};
    std::uint32_t RequestLength = 0;
    std::uint8_t AnswerBytes[AnswerRoom] {};
    std::uint32_t AnswerLength = 0;
};

}  // namespace opcserver
