/*
 * Shows a recorder's live values in a Device's registers and bits, at addresses that depend on the
 * firmware version. SetCounts has to come before SetAnalogOutput, because the newest map places
 * the outputs right behind the inputs. The clock is a time source plus an offset: reads bring its
 * registers up to date, and a write that touches them becomes a new offset. The free functions at
 * the end tie these steps to the device's handlers for reading (3, 4) and writing (16) registers.
 */
#include "tools/recorder-emulator/RecorderLive.h"

#include <cstring>
#include <ctime>

namespace emulator {

namespace {

constexpr std::uint16_t ClockHolding = 0x50;
constexpr std::uint16_t ClockInput = 80;

std::uint32_t FloatBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

}  // namespace

RecorderLive::RecorderLive(Device& device, std::uint32_t firmware)
    : FDevice(device), FFirmware(firmware), FBits(std::make_shared<CoilStore>()) {}

// The low word goes to the lower address: 0x12345678 at 60 puts 0x5678 in 60 and 0x1234 in 61.
void RecorderLive::PutInput32(std::uint16_t at, std::uint32_t v) {
    FDevice.SetInputRegister(at, static_cast<std::uint16_t>(v));
    FDevice.SetInputRegister(static_cast<std::uint16_t>(at + 1), static_cast<std::uint16_t>(v >> 16));
}

void RecorderLive::PutHolding32(std::uint16_t at, std::uint32_t v) {
    FDevice.SetHoldingRegister(at, static_cast<std::uint16_t>(v));
    FDevice.SetHoldingRegister(static_cast<std::uint16_t>(at + 1), static_cast<std::uint16_t>(v >> 16));
}

void RecorderLive::SetCounts(const LiveCounts& c) {
    // Kept for SetAnalogOutput, which counts its input registers from the end of this many analog
    // inputs.
    FAICount = c.AI;
    if (FFirmware < Version(1, 6, 0)) return;
    PutInput32(60, c.FactoryNo);
    PutInput32(62, c.SoftwareVersion);
    const std::uint16_t words[] = {c.Caps, c.AI, c.AIPhys, c.DI, c.DO, c.SM, c.CT, c.AO, c.TTL, c.CTL};
    // The order of the words is the register order: before 2.0.0 only Caps to CT are shown, in 64
    // to 70; later AO, TTL and CTL follow in 71 to 73.
    const std::size_t n = FFirmware < Version(2, 0, 0) ? 7 : 10;
    for (std::size_t i = 0; i < n; ++i) FDevice.SetInputRegister(static_cast<std::uint16_t>(64 + i), words[i]);
}

// A channel takes two registers. From 2.0.0 up to 2.1.28 the run is split: channel 21 is at 42,
// channel 22 at 120. From 2.1.28 it is unbroken, with channel 5 at 328.
std::uint16_t RecorderLive::AnalogInputRegister(unsigned channel) const {
    if (FFirmware < Version(2, 0, 0)) return static_cast<std::uint16_t>(2 * channel);
    if (FFirmware < Version(2, 1, 28))
        return static_cast<std::uint16_t>(channel < 22 ? 2 * channel : 120 + 2 * (channel - 22));
    return static_cast<std::uint16_t>(318 + 2 * channel);
}

void RecorderLive::SetAnalogInput(unsigned channel, float value) { PutInput32(AnalogInputRegister(channel), FloatBits(value)); }

void RecorderLive::SetAnalogOutput(unsigned channel, float value) {
    PutHolding32(static_cast<std::uint16_t>(2 * channel), FloatBits(value));
    // The newest map repeats the output among the input registers: with 8 inputs, output 1 is in
    // holding register 2 and in input register 318 + 2 * 9 = 336.
    if (FFirmware >= Version(2, 1, 28))
        PutInput32(static_cast<std::uint16_t>(318 + 2 * (FAICount + channel)), FloatBits(value));
}

// The mask is two registers of 16 channels, so channel 20 is bit 4 of the second. The old word is
// read first to keep the other channels' bits.
void RecorderLive::PutMaskBit(std::uint16_t at, unsigned channel, bool on) {
    if (channel >= 32) return;
    const auto reg = static_cast<std::uint16_t>(at + channel / 16);
    const auto bit = static_cast<std::uint16_t>(1u << (channel % 16));
    const std::uint16_t old = FDevice.InputRegister(reg);
    FDevice.SetInputRegister(reg, static_cast<std::uint16_t>(on ? old | bit : old & ~bit));
}

void RecorderLive::SetDiscreteInput(unsigned channel, bool on) {
    if (channel < 32) FBits->SetInput(static_cast<std::uint16_t>(channel), on);
    if (FFirmware >= Version(2, 1, 28)) {
        PutMaskBit(312, channel, on);
        // Channels from 32 on have no mask bit and take three bits each from 196: channel 33 has
        // its state at 199. Older firmware does not show them at all.
        if (channel >= 32) {
            // The two bits after the state hold something else; they differ
            // from it so that a reader of the wrong bit sees it.
            const auto at = static_cast<std::uint16_t>(196 + 3 * (channel - 32));
            FBits->SetInput(at, on);
            FBits->SetInput(static_cast<std::uint16_t>(at + 1), !on);
            FBits->SetInput(static_cast<std::uint16_t>(at + 2), !on);
        }
    } else if (FFirmware >= Version(2, 0, 0)) {
        PutMaskBit(48, channel, on);
    }
}

void RecorderLive::SetDiscreteOutput(unsigned channel, bool on) {
    if (channel < 32) FBits->SetCoil(static_cast<std::uint16_t>(channel), on);
    if (FFirmware >= Version(2, 1, 28))
        PutMaskBit(316, channel, on);
    else if (FFirmware >= Version(2, 0, 0))
        PutMaskBit(52, channel, on);
}

// Values follow from channel and step alone, so a reader can work out what to expect: at step 2
// input 3 is 30.5 and output 1 is 101 + 1 = 102. A discrete input and the output of the same
// number are always opposite.
void RecorderLive::ShowStep(const LiveCounts& c, unsigned step) {
    for (unsigned i = 0; i < c.AI; ++i) SetAnalogInput(i, static_cast<float>(10 * i) + 0.25f * static_cast<float>(step));
    for (unsigned j = 0; j < c.AO; ++j) SetAnalogOutput(j, static_cast<float>(100 + j) + 0.5f * static_cast<float>(step));
    for (unsigned i = 0; i < c.DI; ++i) SetDiscreteInput(i, (i + step) % 2 != 0);
    for (unsigned i = 0; i < c.DO; ++i) SetDiscreteOutput(i, (i + step) % 2 == 0);
}

// Five registers per channel: channel 2 has its set point in 610 and 611, mode in 612 and output
// in 613 and 614.
void RecorderLive::SetController(unsigned channel, float setPoint, std::uint16_t mode, float output) {
    const auto at = static_cast<std::uint16_t>(600 + 5 * channel);
    PutHolding32(at, FloatBits(setPoint));
    FDevice.SetHoldingRegister(static_cast<std::uint16_t>(at + 2), mode);
    PutHolding32(static_cast<std::uint16_t>(at + 3), FloatBits(output));
}

void RecorderLive::SetTotaliser(unsigned channel, double value) {
    if (FFirmware < Version(1, 9, 0)) {
        PutInput32(static_cast<std::uint16_t>(32 + 2 * channel), FloatBits(static_cast<float>(value)));
        return;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // The double goes out low word first: 1.0 on channel 0 leaves 140 to 142 at zero and puts
    // 0x3FF0 in 143.
    for (unsigned k = 0; k < 4; ++k)
        FDevice.SetInputRegister(static_cast<std::uint16_t>(140 + 4 * channel + k),
                                 static_cast<std::uint16_t>(bits >> (16 * k)));
}

void RecorderLive::SetStatus(std::uint16_t exception, std::uint16_t alarm, std::uint32_t measures,
                             std::uint32_t events) {
    if (FFirmware < Version(2, 0, 0)) {
        FDevice.SetInputRegister(48, exception);
        FDevice.SetInputRegister(49, alarm);
        PutInput32(50, measures);
        PutInput32(52, events);
    } else {
        // The older addresses cannot be used here: from 2.0.0 up to 2.1.28, 48 and 52 start the
        // masks of discrete inputs and outputs. The measures count is not shown on this map.
        FDevice.SetInputRegister(54, exception);
        FDevice.SetInputRegister(55, alarm);
        PutInput32(56, events);
    }
}

void RecorderLive::SetArchiveChanges(std::uint32_t changes) { PutInput32(58, changes); }

namespace {

// Hour, minute, second, day, month, year - 2000 of seconds since 1970,
// and back; no time zone on either side.
std::array<std::uint16_t, 6> ClockFields(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm f {};
    ::gmtime_r(&t, &f);
    return {static_cast<std::uint16_t>(f.tm_hour), static_cast<std::uint16_t>(f.tm_min),
            static_cast<std::uint16_t>(f.tm_sec),  static_cast<std::uint16_t>(f.tm_mday),
            static_cast<std::uint16_t>(f.tm_mon + 1), static_cast<std::uint16_t>(f.tm_year + 1900 - 2000)};
}

std::int64_t ClockSeconds(const std::array<std::uint16_t, 6>& c) {
    std::tm f {};
    f.tm_hour = c[0];
    f.tm_min = c[1];
    f.tm_sec = c[2];
    f.tm_mday = c[3];
    f.tm_mon = c[4] - 1;
    f.tm_year = c[5] + 2000 - 1900;
    // timegm carries fields that are out of range, so 31 April counts as 1 May.
    return static_cast<std::int64_t>(::timegm(&f));
}

}  // namespace

std::int64_t RecorderLive::ComputerLocalSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    // Reading local fields as if they were UTC puts the zone's shift into the count: three hours
    // east of UTC it is 10800 ahead of time(), and ClockFields then gives local time.
    return static_cast<std::int64_t>(::timegm(&local));
}

void RecorderLive::RunClock(LocalClock now) {
    FNow = std::move(now);
    FOffset = 0;
    FRunning = true;
    Tick();
}

// A running clock is computed afresh, as its registers may lag until the next Tick; for a stopped
// one the registers are the clock.
std::int64_t RecorderLive::ClockTime() const {
    if (FRunning) return FNow() + FOffset;
    return ClockSeconds(Clock());
}

void RecorderLive::Tick() {
    if (FRunning) ShowClock(ClockFields(FNow() + FOffset));
}

void RecorderLive::SetClock(const std::array<std::uint16_t, 6>& clock) {
    // The offset is replaced, not added to: with the source at 1000, setting a time of 1600 gives
    // 600, and five seconds later the clock stands at 1605.
    if (FRunning) FOffset = ClockSeconds(clock) - FNow();
    ShowClock(clock);
}

void RecorderLive::ShowClock(const std::array<std::uint16_t, 6>& clock) {
    // Both banks of clock registers show the whole year.
    for (std::size_t i = 0; i < clock.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(i == 5 ? 2000 + clock[i] : clock[i]);
        FDevice.SetHoldingRegister(static_cast<std::uint16_t>(ClockHolding + i), value);
        FDevice.SetInputRegister(static_cast<std::uint16_t>(ClockInput + i), value);
    }
}

// Reads the holding bank, the one clients can write, and returns the year as ClockFields does:
// 2024 and 24 both give 24.
std::array<std::uint16_t, 6> RecorderLive::Clock() const {
    std::array<std::uint16_t, 6> clock{};
    for (std::size_t i = 0; i < clock.size(); ++i)
        clock[i] = FDevice.HoldingRegister(static_cast<std::uint16_t>(ClockHolding + i));
    // A year written as years since 2000 (the OPC server's clock setting
    // sends it so) is taken as the whole year would be.
    if (clock[5] >= 2000) clock[5] = static_cast<std::uint16_t>(clock[5] - 2000);
    return clock;
}

void RecorderLive::AfterWrite(std::uint16_t start, std::uint16_t count) {
    // Passes only writes that overlap registers 80 to 85: two registers from 79 reach 80 and
    // count, one register at 79 does not. A write of the minute alone still sets the whole clock,
    // the other fields being those last shown.
    if (start + count <= ClockHolding || start >= ClockHolding + 6) return;
    SetClock(Clock());
}

void RunChangingValues(Device& device, const std::shared_ptr<RecorderLive>& live, const LiveCounts& counts) {
    // The plain pointer stays valid because the handler that keeps this function also holds a
    // share of live.
    RunChangingValues(device, live, [live = live.get(), counts](unsigned step) { live->ShowStep(counts, step); });
}

void RunChangingValues(Device& device, const std::shared_ptr<RecorderLive>& live,
                       std::function<void(unsigned step)> show) {
    // Shared because the handler must be copyable and an atomic is not; atomic because connections
    // are served on threads of their own.
    auto step = std::make_shared<std::atomic<unsigned>>(0);
    show(0);
    device.SetHandler(4, [&device, live, show = std::move(show), step](const Bytes& pdu) {
        // A running clock shows its time in the same reads, and values shown by the time see it.
        live->Tick();
        if (pdu.size() == 5) {
            const std::uint16_t start = GetWordBE(pdu, 1);
            // Only a read from one of these starts moves to the next step, and it does so before
            // the reply is built, so the first such read sees step 1. Reads from elsewhere return
            // further values of the same step.
            if (start == 0 || start == 300 || start == live->AnalogInputRegister(0)) show(++*step);
        }
        return device.ReadInputRegisters(pdu);
    });
}

void RunRecorderClock(Device& device, const std::shared_ptr<RecorderLive>& live, RecorderLive::LocalClock now) {
    // Nothing moves the registers between reads, so both read handlers tick first, one for each
    // bank.
    live->RunClock(std::move(now));
    device.SetHandler(3, [&device, live](const Bytes& pdu) {
        live->Tick();
        return device.ReadHoldingRegisters(pdu);
    });
    device.SetHandler(4, [&device, live](const Bytes& pdu) {
        live->Tick();
        return device.ReadInputRegisters(pdu);
    });
}

LiveCounts ProfileCounts(const RecorderProfile& p) {
    LiveCounts c;
    c.FactoryNo = p.FactoryNumber;
    c.SoftwareVersion = p.Firmware;
    c.Caps = static_cast<std::uint16_t>(p.Options);
    c.AI = static_cast<std::uint16_t>(p.AI);
    c.AIPhys = static_cast<std::uint16_t>(p.PhysicalAI);
    c.DI = static_cast<std::uint16_t>(p.DI);
    c.DO = static_cast<std::uint16_t>(p.DO);
    c.SM = static_cast<std::uint16_t>(p.Summators);
    c.CT = static_cast<std::uint16_t>(p.Counters);
    c.AO = static_cast<std::uint16_t>(p.AO);
    c.TTL = static_cast<std::uint16_t>(p.Totalisers);
    c.CTL = static_cast<std::uint16_t>(p.Regulators);
    return c;
}

std::shared_ptr<RecorderLive> InstallRecorderLive(Device& device, const RecorderProfile& profile) {
    auto live = std::make_shared<RecorderLive>(device, profile.Firmware);
    live->SetCounts(ProfileCounts(profile));
    InstallCoils(device, live->BitStore());
    device.SetHandler(16, [&device, live](const Bytes& pdu) {
        // The write comes first, because AfterWrite takes the new time from the registers; if it
        // throws, the clock is left alone.
        Bytes reply = device.WriteMultipleRegisters(pdu);
        live->AfterWrite(GetWordBE(pdu, 1), GetWordBE(pdu, 3));
        return reply;
    });
    return live;
}

}  // namespace emulator
