#pragma once
// Small device routines shared by the configurator, the viewer and the
// loader: the steel grades of the flow computation, discrete-output mode
// permissions, the repair of faulty tape-header stamps, Russian plural
// forms and 2-bit fields of the regulator settings.

#include <cstdint>
#include <string>

// One steel grade: the coefficients from which the recorder computes the
// temperature coefficient of linear expansion, and the valid range in °C.
struct TRegFlowMaterial {
    const char16_t* name;  // null in the closing row
    float a0;
    float a1;
    float a2;
    float t_low;
    float t_high;
};

inline constexpr int flow_steel_grade_count = 46;
// flow_steel_grade_count rows, then a row whose name is null.
extern const TRegFlowMaterial flow_steel_grades[flow_steel_grade_count + 1];

// Index of the first grade whose three coefficients are exactly equal, or -1.
int find_float_triple(float a0, float a1, float a2);

// Per hardware kind of a discrete output: bit m set when mode m is allowed.
inline constexpr int do_mode_kind_count = 6;
extern const std::uint8_t do_mode_masks[do_mode_kind_count];

// False for modes above 31 and for hardware kinds outside the table.
bool IsDOModeAllowed(unsigned mode, unsigned kind);
// The same table read by an output's control-source code, and by the mode of
// the regulator that drives it (0 allows the discrete mode only); a negative
// code or mode allows nothing.
inline bool DOModeAllowedForControl(std::uint8_t mode, std::int8_t controlCode) {
    return controlCode >= 0 && IsDOModeAllowed(mode, static_cast<unsigned>(controlCode));
}
inline bool DOModeAllowedForRegulator(std::uint8_t mode, std::int8_t regulatorMode) {
    return regulatorMode >= 0 && IsDOModeAllowed(mode, static_cast<unsigned>(regulatorMode));
}

// The 32-byte record of a version-2 tape header.
struct TTapeHeaderRecordV2 {
    std::uint32_t Version;        // major << 24 | minor << 16 | build << 8 | sub-build
    std::uint32_t KindAndNumber;  // tape kind in the top byte, tape number in the low 24 bits
    std::uint32_t TapeId;
    std::uint32_t SampleCount;
    std::uint8_t Start[8];  // packed stamps: date word, then time word, little-endian
    std::uint8_t Stop[8];
};
static_assert(sizeof(TTapeHeaderRecordV2) == 32);

// Repairs the start and stop stamps written wrongly by two firmware
// families; every other header is left as it is.
void AdjustTapeHeaderTimes(TTapeHeaderRecordV2& header);

// Index into word forms kept as (many, one, few): 1 for 1, 21, 101;
// 2 for 2-4, 22; 0 for 0, 5-20, 111.
unsigned RussianPluralForm(unsigned count);
// Of three word forms kept as (many, one, few), the one for the count:
// every count a user reads goes with its word through this.
std::string PluralWord(std::uint64_t count, const std::string& many, const std::string& one,
                       const std::string& few);
// The count and its word: "1 устройство", "3 устройства", "5 устройств".
std::string PluralCount(std::uint64_t count, const std::string& many, const std::string& one,
                        const std::string& few);

// Field n (0-7) of eight 2-bit fields, bits 2n and 2n + 1. The pattern 3
// reads as 0; fields beyond 7 do not exist and read as 0.
unsigned GetBitPair(std::uint16_t word, unsigned n);
// Clears field n and stores value when it is at most 2 (3 or more leaves
// the field cleared).
std::uint16_t SetBitPair(std::uint16_t word, unsigned n, unsigned value);
// Raw comparison of field n with value, both taken as 16-bit numbers.
bool BitPairEquals(std::uint16_t word, unsigned n, unsigned value);
inline bool BitPairDiffers(std::uint16_t word, unsigned n, unsigned value) {
    return !BitPairEquals(word, n, value);
}

// True when the file's attributes cannot be read or it holds fewer than
// size bytes.
bool FileShorterThan(const std::string& fileName, std::uint64_t size);
