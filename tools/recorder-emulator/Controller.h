#pragma once
// The multi-channel controllers as devices of the serial line. They do not
// speak Modbus: a frame is the address, the channel, the parameter, 0 for a
// read or 1 for a write with a typed value (a type nibble and 1, 2 or 4
// data bytes, low byte first), and a CRC-8. Each channel keeps a measured
// value (parameter 1) and its line's set points; written set points are
// kept as written.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

// Reflected polynomial 0x8C (x^8 + x^5 + x^4 + 1), register from 0xFF, no final XOR.
std::uint8_t Crc8(std::span<const std::uint8_t> bytes);

// Data bytes a value type carries: 1 for 0-2, 2 for 3-4, 4 for 5-7, none above.
std::size_t ControllerDataSize(std::uint8_t type);

struct ControllerLine {
    std::string Name;                      // the device kind: "controller-5x2", "controller-5x4"
    std::vector<std::uint8_t> SetPoints;   // parameters of a channel's set points
    std::vector<unsigned> ChannelCounts;   // the models of the line
};
const ControllerLine& Controller5x2();
const ControllerLine& Controller5x4();

// What an answer goes out with, until cleared.
enum class AnswerFault {
    None,
    BadCrc,         // the check byte is spoilt
    ForeignHeader,  // none of the four header bytes is the request's
};

class Controller : public FrameProtocol {
public:
    static constexpr std::uint8_t MeasuredParameter = 1;

    struct Stored {
        std::uint8_t Type = 3;
        std::uint32_t Data = 0;
    };

    // std::invalid_argument for a channel count the line has no model of.
    Controller(const ControllerLine& line, unsigned channels);

    unsigned Channels() const { return FChannels; }
    const ControllerLine& Line() const { return FLine; }
    // Channels count from 0; std::out_of_range for a channel or parameter it lacks.
    void Set(unsigned channel, std::uint8_t parameter, Stored value);
    Stored Get(unsigned channel, std::uint8_t parameter) const;
    // A silent channel answers nothing.
    void SetSilent(unsigned channel, bool silent);
    void SetAnswerFault(AnswerFault fault);

    std::size_t FrameLength(std::span<const std::uint8_t> received) const override;
    bool FrameValid(std::span<const std::uint8_t> frame) const override;
    std::optional<Bytes> Answer(std::span<const std::uint8_t> frame) override;

private:
    bool Known(unsigned channel, std::uint8_t parameter) const;

    const ControllerLine& FLine;
    const unsigned FChannels;
    mutable std::mutex FLock;
    std::map<std::pair<unsigned, std::uint8_t>, Stored> FValues;
    std::set<unsigned> FSilent;
    AnswerFault FFault = AnswerFault::None;
};

// Installs a controller of the line on the device; the device keeps it.
std::shared_ptr<Controller> InstallController(Device& device, const ControllerLine& line, unsigned channels);

}  // namespace emulator
