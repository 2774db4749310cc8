#pragma once
// The demo recorder with an archive worth studying: a heating plant's
// supply and return temperatures, its pressure and flow, a pump and a
// cabinet door, sampled each second, a tape an hour as the recorder writes
// them, the events of those signals (limit crossings, power off and on) and
// the totaliser reports of the flow. Everything follows from the seed and
// the time the archive ends, so a run with the same two gives the same bytes.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/DateTime.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderLive.h"
#include "tools/recorder-emulator/RecorderProfile.h"

class TRegConfig;

namespace emulator {

inline constexpr const char* PlantProfileName = "plant";
// A recorder of its own beside the demo one, so that both can share an archive.
inline constexpr std::uint32_t PlantFactoryNumber = 20416;
inline constexpr unsigned MaxPlantDays = 92;

struct PlantOptions {
    unsigned Days = 1;
    // The archive ends at the last whole hour before this moment.
    rtl::TDateTime End = 0;
    std::uint64_t Seed = 0x5EED2024;
};

// The channels the plant's tapes record: four analog inputs, two discrete
// inputs, one discrete output.
std::unique_ptr<TRegConfig> PlantTapeConfig(std::uint32_t firmware, std::uint32_t factoryNumber);

// The plant's channel values on absolute second `second` (seconds from the
// date-time origin), before the recorder codes them.
struct PlantSignals {
    double SupplyC = 0, ReturnC = 0, Pressure = 0, Flow = 0;
    bool Pump = false, Door = false;
};
PlantSignals PlantAt(std::uint64_t seed, std::int64_t second);

// The power cut of the day holding `second`: its first and last second
// without power (inclusive).
std::pair<std::int64_t, std::int64_t> PlantOutage(std::uint64_t seed, std::int64_t second);

// The limits the recorder watches, and the hysteresis of their return.
inline constexpr double SupplyHighLimit = 76.0, PressureLowLimit = 4.5, LimitHysteresis = 0.5;

// The demo recorder (MakeDemoProfile's records) with the plant's archive;
// std::invalid_argument for an end before 2001. Its tags are the shift
// handovers of its days, in the fields PlantTagFields names.
RecorderProfile MakePlantProfile(const PlantOptions& options);

// The live values a client polls, the plant's own at the recorder's clock:
// its four inputs and two discrete inputs, the profile's other channels
// changing from poll to poll as any recorder's do. Call after
// InstallRecorderKind with the live side it returned.
void RunPlantValues(Device& device, const std::shared_ptr<RecorderLive>& live, const RecorderProfile& profile,
                    std::uint64_t seed = PlantOptions{}.Seed);

inline constexpr std::array<const char*, 2> PlantTagFields = {"Оператор", "Запись"};
// The records a profile cannot carry: the plant's tag field records. Call
// after InstallRecorderProfile with the store it returned.
void InstallPlantRecords(RecorderStore& store);

}  // namespace emulator
