#include "tools/recorder-emulator/DemoPlant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "records/FixtureEventRing.h"
#include "records/FixtureReport.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/ServedConfig.h"

namespace emulator {

namespace {

constexpr std::int64_t SecondsPerHour = 3600, SecondsPerDay = 86400;
constexpr double TwoPi = 6.283185307179586;
constexpr std::uint32_t PlantEventCapacity = 2000;
constexpr std::uint32_t PlantFirstTape = 0x2000;
// The recorder measures every 100 ms and archives every tenth measurement:
// the archive period of index 2 of its list (1, 5, 10, 25, ... cycles).
constexpr std::uint32_t TicksPerSecond = 10;
constexpr std::uint8_t ArchiveEachSecond = 2;
constexpr std::uint8_t LinearFunction = 1;

// Event types and sources of the recorder's event records.
constexpr std::uint8_t EvLow = 1, EvHigh = 3, EvPowerOff = 18, EvPowerOn = 19;
constexpr std::uint8_t SrcAnalog = 0, SrcRecorder = 8;

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t Hash(std::uint64_t seed, std::int64_t at, unsigned stream) {
    return Mix(seed ^ Mix(static_cast<std::uint64_t>(at) * 16 + stream));
}

// Uniform in [-1, 1).
double Spread(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0; }

// A slow wander of three incommensurate periods, phased by the seed.
double Wander(std::uint64_t seed, std::int64_t s, unsigned stream) {
    static constexpr double periods[] = {2820, 10440, 34920}, weights[] = {0.5, 0.3, 0.2};
    double v = 0;
    for (unsigned k = 0; k < 3; ++k) {
        const double phase = TwoPi * (Spread(Hash(seed, k, 100 + stream)) + 1) / 2;
        v += weights[k] * std::sin(TwoPi * static_cast<double>(s) / periods[k] + phase);
    }
    return v;
}

// 1 at `peakHour` of each day, -1 twelve hours later.
double DayWave(std::int64_t s, double peakHour) {
    const double hour = static_cast<double>(s % SecondsPerDay) / SecondsPerHour;
    return std::cos(TwoPi * (hour - peakHour) / 24);
}

// Whether `s` falls in the one stretch of `minLength` to `minLength +
// spread` seconds that each block of `block` seconds holds.
bool InStretch(std::uint64_t seed, std::int64_t s, std::int64_t block, std::int64_t minLength, std::int64_t spread,
               unsigned stream) {
    const std::int64_t first = s / block * block;
    const std::uint64_t h = Hash(seed, s / block, stream);
    const std::int64_t length = minLength + static_cast<std::int64_t>((h >> 32) % static_cast<std::uint64_t>(spread));
    const std::int64_t at = first + static_cast<std::int64_t>(h % static_cast<std::uint64_t>(block - length));
    return s >= at && s < at + length;
}

forge::Stamp ForgeStamp(std::int64_t s) { return forge::StampOf(static_cast<double>(s) / SecondsPerDay); }

evfix::Stamp EventStamp(std::int64_t s) {
    const forge::Stamp f = ForgeStamp(s);
    return {f.Day, f.Month, f.Year - 2000, f.Hours, f.Minutes, f.Seconds, 0, 0};
}

std::uint32_t PackedTime(std::int64_t s) {
    const forge::Stamp f = ForgeStamp(s);
    return rpfix::Packed(f.Year, f.Month, f.Day, f.Hours, f.Minutes);
}

struct PlantEvent {
    std::int64_t Begin = 0, End = -1;
    std::uint8_t Type = 0, Source = 0, Channel = 0;
    float Value = 0;
    std::size_t Tape = 0;
};

// The running totals of one report period.
struct FlowTotal {
    std::int64_t Start = 0;
    std::uint32_t Count = 0;
    double Volume = 0;
};

// Watches one analog input against its limit, as the recorder does, with
// the hysteresis on the way back.
struct LimitWatch {
    std::uint8_t Type;
    unsigned Channel;
    bool Above;  // the event is a rise above the limit
    double Limit;
    long Open = -1;  // index of the event in progress

    void See(double v, std::int64_t s, std::size_t tape, std::vector<PlantEvent>& events) {
        const bool beyond = Above ? v > Limit : v < Limit;
        const bool back = Above ? v < Limit - LimitHysteresis : v > Limit + LimitHysteresis;
        if (Open < 0 && beyond) {
            Open = static_cast<long>(events.size());
            events.push_back({s, -1, Type, SrcAnalog, static_cast<std::uint8_t>(Channel), static_cast<float>(v), tape});
        } else if (Open >= 0 && back) {
            events[static_cast<std::size_t>(Open)].End = s;
            Open = -1;
        }
    }
};

// What the generator carries from one tape to the next.
struct PlantRun {
    const PlantOptions& Options;
    const TRegConfig& Config;
    const RecorderProfile& Profile;
    std::vector<EmulatedTape> Tapes;
    std::vector<PlantEvent> Events;
    LimitWatch Supply{EvHigh, 0, true, SupplyHighLimit};
    LimitWatch Pressure{EvLow, 2, false, PressureLowLimit};
    std::map<std::int64_t, FlowTotal> Hours, Days, Months;

    void Total(std::map<std::int64_t, FlowTotal>& table, std::int64_t key, std::int64_t start, double flow) {
        FlowTotal& t = table.try_emplace(key, FlowTotal{start}).first->second;
        ++t.Count;
        t.Volume += flow / SecondsPerHour;
    }

    std::int64_t MonthStart(std::int64_t s) const {
        const forge::Stamp f = ForgeStamp(s);
        return static_cast<std::int64_t>(rtl::EncodeDate(int(f.Year), int(f.Month), 1)) * SecondsPerDay;
    }

    // The tape of seconds [first, last].
    void AddTape(std::int64_t first, std::int64_t last) {
        const std::size_t index = Tapes.size();
        std::vector<PlantSignals> at;
        std::vector<bool> alarm;
        at.reserve(static_cast<std::size_t>(last - first + 1));
        // A tape lies within one hour, so within one day and month.
        const std::int64_t hour = first / SecondsPerHour, day = first / SecondsPerDay, month = MonthStart(first);
        for (std::int64_t s = first; s <= last; ++s) {
            const PlantSignals v = PlantAt(Options.Seed, s);
            Supply.See(v.SupplyC, s, index, Events);
            Pressure.See(v.Pressure, s, index, Events);
            alarm.push_back(Supply.Open >= 0 || Pressure.Open >= 0);
            Total(Hours, hour, hour * SecondsPerHour, v.Flow);
            Total(Days, day, day * SecondsPerDay, v.Flow);
            Total(Months, month, month, v.Flow);
            at.push_back(v);
        }
        forge::SampleSource source;
        source.Analog = [&](std::uint64_t tick, unsigned ch) {
            const PlantSignals& v = at[tick / TicksPerSecond];
            return ch == 0 ? v.SupplyC : ch == 1 ? v.ReturnC : ch == 2 ? v.Pressure : v.Flow;
        };
        source.Discrete = [&](std::uint64_t tick, bool output, unsigned bit) {
            const std::size_t i = tick / TicksPerSecond;
            if (output) return bit == 0 && alarm[i];
            return bit == 0 ? at[i].Pump : bit == 1 && at[i].Door;
        };
        EmulatedTape t;
        t.Id = PlantFirstTape + static_cast<std::uint32_t>(index);
        t.Gmc = 10 + static_cast<std::uint32_t>(index);
        const forge::Stamp start = ForgeStamp(first), stop = ForgeStamp(last);
        t.Start = start.B();
        t.Stop = stop.B();
        t.Data = forge::WholeTapeV2(Config, Profile.Firmware, 0, Profile.FactoryNumber, t.Id,
                                    static_cast<std::uint32_t>(last - first) * TicksPerSecond, start, stop, source);
        Tapes.push_back(std::move(t));
    }

    // The hour from `hour`: one tape, or two around the day's power cut.
    void AddHour(std::int64_t hour) {
        const std::int64_t last = hour + SecondsPerHour - 1;
        const auto [off, on] = PlantOutage(Options.Seed, hour);
        if (off < hour || off > last) return AddTape(hour, last);
        AddTape(hour, off - 1);
        Events.push_back({off, -1, EvPowerOff, SrcRecorder, 0, 0, Tapes.size() - 1});
        Events.push_back({on + 1, -1, EvPowerOn, SrcRecorder, 0, 0, Tapes.size()});
        AddTape(on + 1, last);
    }
};

// The 30-byte record of an event; the value travels as its upper 24 bits.
evfix::Slot EventSlot(const PlantEvent& e, const std::vector<EmulatedTape>& tapes) {
    evfix::Slot s;
    s.Tape = tapes[e.Tape].Id;
    s.Gmc = tapes[e.Tape].Gmc;
    s.Begin = EventStamp(e.Begin);
    if (e.End >= 0) {
        const evfix::Stamp end = EventStamp(e.End);
        s.EndDate = end.Date();
        s.EndTime = end.Time();
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &e.Value, 4);
    s.Tail[0] = static_cast<std::uint8_t>(bits >> 8);
    s.Tail[1] = static_cast<std::uint8_t>(bits >> 16);
    s.Tail[2] = static_cast<std::uint8_t>(bits >> 24);
    s.Tail[3] = e.Channel;  // analog input, channel number from 0
    s.Tail[4] = static_cast<std::uint8_t>(e.Source << 2);
    s.Tail[5] = static_cast<std::uint8_t>(e.Type | (e.Source == SrcAnalog ? 1 : 0) << 5);
    return s;
}

// The newest events the ring holds, the oldest in the last used slot: the
// recorder reads its ring down from Head + Count - 1.
void PutPlantEvents(ArchiveContent& a, const PlantRun& run, std::int64_t end) {
    std::vector<PlantEvent> events = run.Events;
    std::stable_sort(events.begin(), events.end(), [](auto& x, auto& y) { return x.Begin < y.Begin; });
    if (events.size() > PlantEventCapacity) events.erase(events.begin(), events.end() - PlantEventCapacity);
    std::vector<std::pair<std::size_t, evfix::Slot>> slots;
    const std::size_t n = events.size();
    for (std::size_t i = 0; i < n; ++i) slots.push_back({n - 1 - i, EventSlot(events[i], run.Tapes)});
    evfix::HeaderFields h;
    h.Serial = run.Profile.FactoryNumber;
    h.Vendor = static_cast<std::uint8_t>(run.Profile.Brand);
    h.Version = run.Profile.Firmware;
    h.Capacity = PlantEventCapacity;
    h.Count = static_cast<std::uint32_t>(n);
    h.Head = 0;
    h.LastId = static_cast<std::uint32_t>(run.Events.size());
    h.Time = EventStamp(end);
    a.EventHeader = evfix::HeaderV2(h);
    a.EventRecords = evfix::Ring(PlantEventCapacity, slots);
}

// The totaliser of the flow is the first; the recorder's others hold no value.
std::vector<rpfix::Cell> FlowCells(const RecorderProfile& p, const FlowTotal& t) {
    std::vector<rpfix::Cell> cells(p.Totalisers, rpfix::Cell{0, 0.0});
    if (!cells.empty()) cells[0] = {t.Count, t.Volume};
    return cells;
}

// The current row (the running day), then the newest hours, days and months.
void PutPlantReports(ArchiveContent& a, const PlantRun& run, std::int64_t end) {
    std::vector<rpfix::RawRecord> records;
    if (!run.Days.empty()) records.push_back({0, PackedTime(end), FlowCells(run.Profile, run.Days.rbegin()->second)});
    const auto table = [&](const std::map<std::int64_t, FlowTotal>& periods, std::size_t first, std::size_t count) {
        std::size_t k = 0;
        for (auto it = periods.rbegin(); it != periods.rend() && k < count; ++it, ++k)
            records.push_back({first + k, PackedTime(it->second.Start), FlowCells(run.Profile, it->second)});
    };
    table(run.Hours, 1, 72);
    table(run.Days, 73, 8);
    table(run.Months, 81, 4);
    a.ReportData = rpfix::Raw(rpfix::BandC, records);
    // The header's time is the moment the report was read.
    const forge::Stamp f = ForgeStamp(end);
    const std::uint32_t date = (f.Year - 2000) << 24 | f.Month << 16 | f.Day << 8;
    const std::uint32_t time = f.Hours << 24 | f.Minutes << 16 | f.Seconds << 8;
    std::memcpy(&a.ReportHeader.at(12), &date, 4);
    std::memcpy(&a.ReportHeader.at(16), &time, 4);
}

// Tag time: bits 0-5 seconds, 6-11 minutes, 12-16 hours, 17-21 day,
// 22-25 month, 26-31 year - 2000.
std::uint32_t TagTime(std::int64_t s) {
    const forge::Stamp f = ForgeStamp(s);
    return (f.Year - 2000) << 26 | f.Month << 22 | f.Day << 17 | f.Hours << 12 | f.Minutes << 6 | f.Seconds;
}

void PutWord(Bytes& b, std::size_t at, std::uint32_t v, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}

// The shift handovers at 08:00 and 20:00 of the seconds [first, end), as
// the operators tag them, the newest that the demo's ring holds: the
// newest in the first slot, as the recorder reads its ring down.
void PutPlantTags(ArchiveContent& a, std::uint64_t seed, std::int64_t first, std::int64_t end) {
    static constexpr const char* operators[] = {"Иванов А. П.", "Петрова Н. С.", "Сидоров В. К."};
    constexpr std::int64_t Shift = 12 * SecondsPerHour, Handover = 8 * SecondsPerHour;
    std::vector<std::int64_t> times;
    for (std::int64_t s = (first - Handover + Shift - 1) / Shift * Shift + Handover; s < end; s += Shift)
        times.push_back(s);
    constexpr std::size_t RecordSize = 104;  // id, time, four texts of 24 bytes
    const std::size_t capacity = a.TagsData.size() / RecordSize;
    if (times.size() > capacity) times.erase(times.begin(), times.end() - static_cast<std::ptrdiff_t>(capacity));
    std::fill(a.TagsData.begin(), a.TagsData.end(), std::uint8_t{0});
    const std::size_t n = times.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (n - 1 - i) * RecordSize;
        PutWord(a.TagsData, at, static_cast<std::uint32_t>(i + 1), 4);
        PutWord(a.TagsData, at + 4, TagTime(times[i]), 4);
        const std::string texts[] = {utf8_to_cp1251(operators[Hash(seed, times[i], 8) % 3]),
                                     utf8_to_cp1251("Смена принята")};
        for (std::size_t f = 0; f < std::size(texts); ++f)
            std::copy(texts[f].begin(), texts[f].end(),
                      a.TagsData.begin() + static_cast<std::ptrdiff_t>(at + 8 + 24 * f));
    }
    a.TagsHeader.at(14) = static_cast<std::uint8_t>(PlantTagFields.size());
    PutWord(a.TagsHeader, 20, static_cast<std::uint32_t>(n), 2);
    PutWord(a.TagsHeader, 22, 0, 2);
    PutWord(a.TagsHeader, 24, static_cast<std::uint32_t>(n), 4);
}

}  // namespace

void InstallPlantRecords(RecorderStore& store) {
    for (std::size_t k = 0; k < PlantTagFields.size(); ++k)
        store.SetRecord(101, static_cast<std::uint8_t>(176 + k), TagFieldRecord(utf8_to_cp1251(PlantTagFields[k])));
}

PlantSignals PlantAt(std::uint64_t seed, std::int64_t s) {
    PlantSignals v;
    v.SupplyC = 69.5 + 6.0 * DayWave(s, 18) + 1.8 * Wander(seed, s, 0) + 0.25 * Spread(Hash(seed, s, 0));
    v.ReturnC = 48.0 + 3.5 * DayWave(s, 19) + 1.0 * Wander(seed, s, 1) + 0.2 * Spread(Hash(seed, s, 1));
    // The pressure holds a set point for twenty minutes, then the regulator moves to another.
    static constexpr double setPoints[] = {4.2, 5.0, 5.6, 6.1};
    v.Pressure = setPoints[Hash(seed, s / 1200, 2) % 4] + 0.03 * Spread(Hash(seed, s, 2));
    // The pump stops for five to fifteen minutes in every two hours; the
    // cabinet door opens for one to four minutes in every eight.
    v.Pump = !InStretch(seed, s, 2 * SecondsPerHour, 300, 600, 3);
    v.Door = InStretch(seed, s, 8 * SecondsPerHour, 60, 180, 4);
    v.Flow = v.Pump ? 30.0 + 11.0 * DayWave(s, 9) + 2.0 * Wander(seed, s, 3) + 0.6 * Spread(Hash(seed, s, 3))
                    : 0.4 + 0.1 * Spread(Hash(seed, s, 3));
    return v;
}

void RunPlantValues(Device& device, const std::shared_ptr<RecorderLive>& live, const RecorderProfile& profile,
                    std::uint64_t seed) {
    // The clock's seconds since 1970 as the plant counts them, from the date-time origin.
    constexpr std::int64_t OriginTo1970 = 25569 * SecondsPerDay;
    RunChangingValues(device, live, [live = live.get(), counts = ProfileCounts(profile), seed](unsigned step) {
        live->ShowStep(counts, step);
        const PlantSignals v = PlantAt(seed, live->ClockTime() + OriginTo1970);
        const double inputs[] = {v.SupplyC, v.ReturnC, v.Pressure, v.Flow};
        for (unsigned i = 0; i < std::size(inputs) && i < counts.AI; ++i)
            live->SetAnalogInput(i, static_cast<float>(inputs[i]));
        if (counts.DI > 0) live->SetDiscreteInput(0, v.Pump);
        if (counts.DI > 1) live->SetDiscreteInput(1, v.Door);
    });
}

std::pair<std::int64_t, std::int64_t> PlantOutage(std::uint64_t seed, std::int64_t s) {
    const std::int64_t day = s / SecondsPerDay;
    const std::uint64_t h = Hash(seed, day, 7);
    // Between 02:00 and 21:47, four to eleven minutes, always inside one hour.
    const std::int64_t off = day * SecondsPerDay + SecondsPerHour * static_cast<std::int64_t>(2 + h % 20) +
                             60 * static_cast<std::int64_t>((h >> 8) % 48) + static_cast<std::int64_t>((h >> 16) % 60);
    const std::int64_t length = 240 + static_cast<std::int64_t>((h >> 24) % 420);
    return {off, off + length - 1};
}

std::unique_ptr<TRegConfig> PlantTapeConfig(std::uint32_t firmware, std::uint32_t factoryNumber) {
    auto cfg = std::make_unique<TRegConfig>();
    testsupport::ConfigBuilder builder(firmware);
    builder.AI(4).DI(2).DO(1).Pages(4, 16);
    builder.Device().Signals({0, 1, 2});
    builder.Build(*cfg);
    cfg->DIOLogSpeed = ArchiveEachSecond;
    // 4-20 mA transmitters, scaled linearly into what they measure; the
    // scales split into the trend's eight divisions at round numbers.
    struct Input {
        const char* Label;
        const char* Units;
        int ScaleHigh;
    };
    static constexpr Input inputs[] = {
        {"Т подачи", "°C", 160}, {"Т обратки", "°C", 160}, {"Давление", "кгс/см2", 16}, {"Расход", "м3/ч", 80}};
    for (std::size_t i = 0; i < cfg->AI.size(); ++i) {
        auto& c = cfg->AI[i];
        c.ArchivePeriod = ArchiveEachSecond;
        c.Signal = 1;
        c.RangeLow = TRegValue7{4, 0};
        c.RangeHigh = TRegValue7{20, 0};
        c.Function = LinearFunction;
        c.ScaleLow = TRegValue7{0, 0};
        c.ScaleHigh = TRegValue7{inputs[i].ScaleHigh, 0};
        c.Label = inputs[i].Label;
        c.Units = inputs[i].Units;
    }
    static constexpr const char* discrete[] = {"Насос", "Дверь шкафа"};
    for (std::size_t i = 0; i < cfg->DI.size(); ++i) {
        cfg->DI[i].ModeIndex = 1;
        cfg->DI[i].Label = discrete[i];
    }
    if (!cfg->DO.empty()) cfg->DO[0].Label = "Авария";
    // The configuration names the recorder its device information describes
    // (model byte 32 of record 0 from 2.1.130), and that it keeps an event log.
    cfg->Info.FactoryNumber = factoryNumber;
    cfg->Info.ModelCode = cfg->Info.MeasuringModelCode = 50;
    cfg->Info.DeviceWord = PlantEventCapacity;
    return cfg;
}

RecorderProfile MakePlantProfile(const PlantOptions& options) {
    // The recorder's stamps count years from 2000.
    if (options.End < rtl::EncodeDate(2001, 1, 1)) throw std::invalid_argument("the plant's archive ends before 2001");
    RecorderProfile p = MakeDemoProfile(PlantFactoryNumber);
    p.Name = PlantProfileName;
    const auto cfg = PlantTapeConfig(p.Firmware, p.FactoryNumber);
    const auto end = static_cast<std::int64_t>(std::floor(options.End * 24)) * SecondsPerHour;
    const std::int64_t first = end - static_cast<std::int64_t>(std::clamp(options.Days, 1u, MaxPlantDays)) * SecondsPerDay;
    PlantRun run{.Options = options, .Config = *cfg, .Profile = p};
    for (std::int64_t hour = first; hour < end; hour += SecondsPerHour) run.AddHour(hour);
    PutPlantEvents(p.Archive, run, end);
    PutPlantReports(p.Archive, run, end);
    PutPlantTags(p.Archive, options.Seed, first, end);
    p.Archive.Tapes = std::move(run.Tapes);
    PutServedConfig(p, cfg.get());
    return p;
}

}  // namespace emulator
