#pragma once
// The live measurement's poll without a device: which reads one poll of a
// firmware makes (function, start, count), where each channel's value lies
// in their replies, how the replies become values, and the texts of the
// measurement window's rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TRegConfig;
class TRegInfo;

namespace Configurator {

// One polled value.
struct TMeasureData {
    bool Valid = false;  // once a poll has filled it
    float Value = 0;     // analog inputs and outputs
    std::int32_t State = 0;  // discrete inputs and outputs, 0 or 1
    double Time = 0;     // local time of the poll that filled it
};

enum class TMeasureKind : std::uint8_t { AI, AO, DI, DO };

struct TMeasureCounts {
    std::uint32_t AI = 0, AO = 0, DI = 0, DO = 0;
};
// The inputs of the device's channel lists, the outputs of the base and
// the modules.
TMeasureCounts MeasureCounts(const TRegInfo& info);

struct TMeasureValues {
    std::vector<TMeasureData> AI, AO, DI, DO;
    // Fresh entries, as many as the counts.
    void Reset(const TMeasureCounts& counts);
    std::vector<TMeasureData>& Of(TMeasureKind kind);
    const std::vector<TMeasureData>& Of(TMeasureKind kind) const;
};

// One request of a poll; never of count 0.
struct TMeasureRead {
    std::uint8_t Function = 0;  // 1 coils, 2 discrete inputs, 3 holding, 4 input registers
    std::uint16_t Start = 0;
    std::uint32_t Count = 0;    // may exceed what one request carries: the read then fails
    bool operator==(const TMeasureRead&) const = default;
};

// Where one channel's value lies: in reply Read, a float whose low word is
// register Index, a bit of the mask register Index, or bit Index.
struct TMeasureSource {
    enum TForm : std::uint8_t { Float, MaskBit, Bit };
    TMeasureKind Kind = TMeasureKind::AI;
    std::uint32_t Channel = 0;
    std::size_t Read = 0;
    std::uint32_t Index = 0;
    TForm Form = Float;
    std::uint8_t MaskBitNo = 0;
};

struct TMeasurePlan {
    std::vector<TMeasureRead> Reads;
    std::vector<TMeasureSource> Sources;
    // Before 2.0 each read's values carry the time after that read; later
    // every value carries the time after the last read.
    bool StampEachRead = false;
};

TMeasurePlan MakeMeasurePlan(std::uint32_t firmware, const TMeasureCounts& counts);

// The words of one reply: registers, or one word of 0 or 1 per bit.
using TMeasureWords = std::vector<std::uint16_t>;
// Stores what the replies of a whole poll hold; times[i] is the time after
// read i. Entries the vectors lack are left out.
void StoreMeasureValues(const TMeasurePlan& plan, const std::vector<TMeasureWords>& replies,
                        const std::vector<double>& times, TMeasureValues& values);

// One row of the window, in the order AI, AO, DI, DO.
struct TMeasureRow {
    TMeasureKind Kind = TMeasureKind::AI;
    std::uint32_t Channel = 0;
    std::string Name;   // the designation from the device information
    std::string Label;  // the channel's label in the configuration
};
std::vector<TMeasureRow> MeasureRows(const TRegConfig& config);

// The "Значение" text of a row; empty when the entry holds nothing to show.
std::string MeasureValueText(const TRegConfig& config, TMeasureKind kind, std::uint32_t channel,
                             const TMeasureData& data);
// The "Дата" text of a poll time: the long time and the short date.
std::string MeasureTimeText(double time);

// The period combo box's items and their periods in ms; 0,2 s first.
struct TMeasurePeriod {
    const char* Text;
    std::uint32_t Ms;
};
inline constexpr TMeasurePeriod MeasurePeriods[] = {
    {"0,2 сек", 200},  {"1 сек", 1000},   {"2 сек", 2000},    {"5 сек", 5000},
    {"10 сек", 10000}, {"30 сек", 30000}, {"60 сек", 60000}, {"120 сек", 120000},
};

}  // namespace Configurator
