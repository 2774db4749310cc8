#pragma once
// Small shared types of the configuration model: the channel reference, the
// packed event job with its codec for the one-byte form of 1.x records, and
// the kind numberings. Each numbering has its own enum because the same
// small numbers mean different things in each place; never convert between
// them by value.

#include <cstdint>

// Kinds of TRegChannelRef (display slots, tablo cells, regulators, texts).
enum TRegChannelKind : std::uint8_t {
    ckNone = 0,
    ckAI = 1,
    ckAO = 2,
    ckDI = 3,
    ckDO = 4,
    ckTTL = 5,
    ckCtl = 6,
};

struct TRegChannelRef {
    std::uint8_t Kind = ckNone;
    std::uint32_t Index = 0;

    friend bool operator==(const TRegChannelRef&, const TRegChannelRef&) = default;
};

// Kind codes of display-page slots in the oldest page records.
enum TRegOldSlotKind : std::uint8_t {
    oskNone = 0,
    oskAI = 1,
    oskDI = 2,
    oskDO = 3,
    oskTTL = 4,
};

// Objects that raise events (set-point widgets of schemes, object names).
enum TRegObjectKind : std::uint8_t {
    okAI = 0,
    okDI = 1,
    okSM = 2,  // the totaliser on devices that have totalisers
    okCT = 3,
    okSchedule = 4,
    okTMR = 5,
    okAO = 6,
    okIP = 7,
    okSystem = 8,
};
inline constexpr unsigned ObjectKindCount = 9;

// Kinds that ForEachEventJob passes to its callbacks; 3 is not used.
enum TRegEventJobKind : std::uint8_t {
    ejkAI = 0,
    ejkAO = 1,
    ejkDI = 2,
    ejkIP = 4,
    ejkSM = 5,
    ejkCT = 6,
    ejkTTL = 7,
    ejkTMR = 8,
    ejkSchedule = 9,
};

enum TRegJobType : std::uint8_t {
    jtNone = 0,
    jtAlarm = 1,
    jtEvent = 2,
    jtRecord = 3,
    jtDOActivate = 4,
    jtDOOn = 5,
    jtDOOff = 6,
    jtSMActivate = 7,
    jtSMOn = 8,
    jtSMOff = 9,
    jtSMSet = 10,
    jtCTSet = 11,
    jtCTPlus = 12,
    jtCTMinus = 13,
    jtLCDOn = 14,
    jtTMRActivate = 15,
    jtTMROn = 16,
    jtTMROff = 17,
    jtPage = 18,
    jtAckAll = 19,
    jtTTLReset = 20,
    jtTTLActivate = 21,
    jtTTLOn = 22,
    jtTTLOff = 23,
    jtTTLStepUp = 24,
    jtTTLStepDown = 25,
    jtSetpointsOff = 26,
    jtSetpointsOn = 27,
    jtTTLReportOn = 28,
    jtTTLReportOff = 29,
    jtTTLZero = 30,
};
inline constexpr unsigned JobTypeCount = 31;

// Low byte the job type, high byte the index of the object acted on.
using TRegJob = std::uint16_t;

constexpr TRegJob MakeJob(std::uint8_t type, std::uint8_t index) noexcept {
    return static_cast<TRegJob>(type | index << 8);
}
constexpr std::uint8_t JobType(TRegJob job) noexcept { return static_cast<std::uint8_t>(job); }
constexpr std::uint8_t JobIndex(TRegJob job) noexcept { return static_cast<std::uint8_t>(job >> 8); }
constexpr bool IsJobUsed(TRegJob job) noexcept { return JobType(job) != 0; }

// The one-byte job of 1.3 to 1.x records. Versions outside that band raise
// EMervaneUnsupportedOldVer / EMervaneUnsupportedNewVer.
TRegJob DecodeEventJob(std::uint32_t version, std::uint8_t stored);
std::uint8_t EncodeEventJob(std::uint32_t version, TRegJob job);

// Action codes of the job pickers: the type as a signed byte in bits 16 and
// up, the index in bits 0-7.
std::int32_t PackJobCode(TRegJob job) noexcept;
std::int32_t MakeJobCode(std::uint8_t type, std::uint8_t index) noexcept;
TRegJob UnpackJobCode(std::int32_t code) noexcept;

// Maps a job to the form older firmware expects before it is written; flagA
// and flagB are the event's logging and acknowledgement modes.
void ConvertSourceForExport(TRegJob& job, std::uint8_t& flagA, std::uint8_t& flagB) noexcept;

// What a job acts on: the kind of object its index names. The set-point
// jobs (26, 27) name none.
enum class TRegJobTarget : std::uint8_t { None, DO, SM, CT, TMR, Page, TTL };
TRegJobTarget JobTargetOf(unsigned type) noexcept;

// Texts of the job types ("нет", "авария", ...); empty beyond jtTTLZero.
const char* JobTypeText(unsigned type) noexcept;
// Short names of the event-source kinds ("AI", "DI", "SM", ...).
const char* ObjectKindShortName(unsigned kind) noexcept;
