#include "tools/recorder-emulator/Controller.h"

#include <algorithm>
#include <stdexcept>

namespace emulator {

namespace {

constexpr std::size_t HeaderSize = 4;
constexpr std::uint8_t ReadKind = 0;
constexpr std::uint8_t WriteKind = 1;

}  // namespace

std::uint8_t Crc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0xFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
    }
    return crc;
}

std::size_t ControllerDataSize(std::uint8_t type) {
    if (type <= 2) return 1;
    if (type <= 4) return 2;
    if (type <= 7) return 4;
    return 0;
}

const ControllerLine& Controller5x2() {
    static const ControllerLine line{"controller-5x2", {2, 3, 5, 6}, {1, 2, 3, 6}};
    return line;
}

const ControllerLine& Controller5x4() {
    static const ControllerLine line{"controller-5x4", {2, 9, 12}, {1, 2, 3}};
    return line;
}

Controller::Controller(const ControllerLine& line, unsigned channels) : FLine(line), FChannels(channels) {
    if (std::find(line.ChannelCounts.begin(), line.ChannelCounts.end(), channels) == line.ChannelCounts.end())
        throw std::invalid_argument(line.Name + " has no model of " + std::to_string(channels) + " channels");
    // Distinct values everywhere, so that a value read from the wrong place shows.
    for (unsigned c = 0; c < channels; ++c) {
        FValues[{c, MeasuredParameter}] = {3, 200 + 10 * c};
        for (std::uint8_t p : line.SetPoints) FValues[{c, p}] = {3, 1000 * (c + 1) + p};
    }
}

bool Controller::Known(unsigned channel, std::uint8_t parameter) const {
    return channel < FChannels && FValues.count({channel, parameter}) != 0;
}

void Controller::Set(unsigned channel, std::uint8_t parameter, Stored value) {
    std::lock_guard lock(FLock);
    if (!Known(channel, parameter)) throw std::out_of_range("no such channel or parameter");
    FValues[{channel, parameter}] = value;
}

Controller::Stored Controller::Get(unsigned channel, std::uint8_t parameter) const {
    std::lock_guard lock(FLock);
    if (!Known(channel, parameter)) throw std::out_of_range("no such channel or parameter");
    return FValues.at({channel, parameter});
}

void Controller::SetSilent(unsigned channel, bool silent) {
    std::lock_guard lock(FLock);
    if (silent)
        FSilent.insert(channel);
    else
        FSilent.erase(channel);
}

void Controller::SetAnswerFault(AnswerFault fault) {
    std::lock_guard lock(FLock);
    FFault = fault;
}

std::size_t Controller::FrameLength(std::span<const std::uint8_t> received) const {
    // A write's length shows only with its type byte.
    if (received.size() <= HeaderSize || received[3] != WriteKind) return HeaderSize + 1;
    return HeaderSize + 2 + ControllerDataSize(received[4] & 0x0F);
}

bool Controller::FrameValid(std::span<const std::uint8_t> frame) const {
    return frame.size() > HeaderSize && frame.size() == FrameLength(frame) && Crc8(frame.first(frame.size() - 1)) == frame.back();
}

std::optional<Bytes> Controller::Answer(std::span<const std::uint8_t> frame) {
    std::lock_guard lock(FLock);
    const unsigned channel = frame[1];
    const std::uint8_t parameter = frame[2];
    if (FSilent.count(channel) || !Known(channel, parameter)) return std::nullopt;
    Bytes answer(frame.begin(), frame.begin() + HeaderSize);
    if (frame[3] == ReadKind) {
        const Stored& v = FValues[{channel, parameter}];
        answer.push_back(v.Type);
        const std::size_t size = ControllerDataSize(v.Type);
        for (std::size_t i = 0; i < size; ++i) answer.push_back(static_cast<std::uint8_t>(v.Data >> (8 * i)));
    } else if (frame[3] == WriteKind) {
        // The measured value is the controller's own to change.
        if (parameter == MeasuredParameter) return std::nullopt;
        Stored v;
        v.Type = frame[4] & 0x0F;
        for (std::size_t i = 0; i < ControllerDataSize(v.Type); ++i)
            v.Data |= std::uint32_t{frame[5 + i]} << (8 * i);
        FValues[{channel, parameter}] = v;
    } else {
        return std::nullopt;
    }
    if (FFault == AnswerFault::ForeignHeader)
        for (std::size_t i = 0; i < HeaderSize; ++i) answer[i] ^= 0x80;
    answer.push_back(Crc8(answer));
    if (FFault == AnswerFault::BadCrc) answer.back() ^= 0x5A;
    return answer;
}

std::shared_ptr<Controller> InstallController(Device& device, const ControllerLine& line, unsigned channels) {
    auto controller = std::make_shared<Controller>(line, channels);
    device.SetFrameProtocol(controller);
    return controller;
}

}  // namespace emulator
