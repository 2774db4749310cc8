#pragma once
// The recorder's live values where each firmware keeps them. Input
// registers: analog inputs from 0 (before 2.0), from 0 and 120 (2.0 up to
// 2.1.28) or from 318 (later); totaliser floats from 32 (1.6 up to 1.9) or
// doubles from 140; status 48..53 (before 2.0) or 54..57; the archive
// change counter 58..59; the counts 60..70, or 60..73 from 2.0; the clock
// 80..85 (the whole year in 85). Holding registers: analog outputs from 0, the clock 0x50..0x55
// (the whole year in 0x55 as well; a written year below 2000 counts from 2000),
// controllers from 600 (five each), analog-input writes from 1000. Coils
// 0..31 are the discrete outputs, 1000 + e the discrete-input writes;
// discrete inputs 0..31. Firmware 1.5 keeps its counts in its information
// records only.
//
// Discrete states: before 2.0 discrete inputs 0..31 and coils 0..31 only;
// 2.0 up to 2.1.28 also the masks of inputs at 48..49 and of outputs at
// 52..53; later the status block from 300 with the masks at 312..313 and
// 316..317, the analog inputs from 318 and the analog outputs after them,
// and the discrete inputs beyond 32 as discrete inputs from 196, three bits
// each, the state first.
//
// Some bands hold two things on the device as well: before 2.0 the analog
// inputs above 16 share registers with the totaliser floats (32..), the
// status (48..) and the counts (60..); the last value set wins.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "tools/recorder-emulator/CoilFunctions.h"
#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace emulator {

struct LiveCounts {
    std::uint32_t FactoryNo = 0;
    std::uint32_t SoftwareVersion = 0;
    std::uint16_t Caps = 0;
    std::uint16_t AI = 0, AIPhys = 0, DI = 0, DO = 0, SM = 0, CT = 0;
    std::uint16_t AO = 0, TTL = 0, CTL = 0;  // from 2.0
};

class RecorderLive {
public:
    RecorderLive(Device& device, std::uint32_t firmware);

    std::uint32_t Firmware() const { return FFirmware; }
    // Writes the count registers (none on 1.5).
    void SetCounts(const LiveCounts& counts);
    void SetAnalogInput(unsigned channel, float value);
    // The first input register of an analog input's float.
    std::uint16_t AnalogInputRegister(unsigned channel) const;
    // In the holding registers, and from 2.1.28 also in the input block
    // after the analog inputs of the counts set.
    void SetAnalogOutput(unsigned channel, float value);
    void SetDiscreteInput(unsigned channel, bool on);
    void SetDiscreteOutput(unsigned channel, bool on);
    // Every channel of the counts to the values of poll `step`: each step
    // gives each channel another value.
    void ShowStep(const LiveCounts& counts, unsigned step);
    // mode: the whole register, of which the device means the low byte.
    void SetController(unsigned channel, float setPoint, std::uint16_t mode, float output);
    // Floats or doubles by the firmware's own map.
    void SetTotaliser(unsigned channel, double value);
    void SetStatus(std::uint16_t exception, std::uint16_t alarm, std::uint32_t measures, std::uint32_t events);
    void SetArchiveChanges(std::uint32_t changes);
    // Hour, minute, second, day, month, year - 2000; the registers show the whole year.
    void SetClock(const std::array<std::uint16_t, 6>& clock);
    std::array<std::uint16_t, 6> Clock() const;
    // The time the recorder's clock shows, in seconds since 1970 (no time zone).
    std::int64_t ClockTime() const;

    CoilStore& Bits() { return *FBits; }
    const std::shared_ptr<CoilStore>& BitStore() const { return FBits; }

    // Called after every write of function 16: the clock shows what was set.
    void AfterWrite(std::uint16_t start, std::uint16_t count);

    // Seconds since 1970 of the computer's local wall-clock time.
    using LocalClock = std::function<std::int64_t()>;
    static std::int64_t ComputerLocalSeconds();
    // From now on the clock runs as a recorder's own: from the computer's
    // local time, moved by what a clock write or SetClock sets.
    void RunClock(LocalClock now = ComputerLocalSeconds);
    // Brings the registers to the running clock's time.
    void Tick();

private:
    void ShowClock(const std::array<std::uint16_t, 6>& clock);

    void PutInput32(std::uint16_t at, std::uint32_t v);
    void PutMaskBit(std::uint16_t at, unsigned channel, bool on);
    void PutHolding32(std::uint16_t at, std::uint32_t v);

    Device& FDevice;
    const std::uint32_t FFirmware;
    std::shared_ptr<CoilStore> FBits;
    LocalClock FNow;
    std::atomic<bool> FRunning {false};
    std::atomic<unsigned> FAICount {0};
    std::atomic<std::int64_t> FOffset {0};  // the device's time less the computer's
};

// The counts the profile reports.
LiveCounts ProfileCounts(const RecorderProfile& profile);
// The live side on the device, counts from the profile; the device's
// handlers keep it alive.
std::shared_ptr<RecorderLive> InstallRecorderLive(Device& device, const RecorderProfile& profile);
// Live values that change from poll to poll: each read of input registers
// that begins a poll (from 0, from 300 as the configurator's measurement
// reads, or from the first analog input as the OPC server's poll reads)
// first moves every channel of the counts to its next value (ShowStep). A
// clock RunRecorderClock started keeps running in these reads.
void RunChangingValues(Device& device, const std::shared_ptr<RecorderLive>& live, const LiveCounts& counts);
// The same with the values of each poll's step shown by `show`.
void RunChangingValues(Device& device, const std::shared_ptr<RecorderLive>& live,
                       std::function<void(unsigned step)> show);
// Runs the live side's clock, brought up to date before each register read.
void RunRecorderClock(Device& device, const std::shared_ptr<RecorderLive>& live,
                      RecorderLive::LocalClock now = RecorderLive::ComputerLocalSeconds);

}  // namespace emulator
