#pragma once
// Random recorder time stamps for checks against a reference form: mostly
// valid ones, and now and then any byte in every field, as a damaged tape
// or event row can hold.

#include <cstdint>
#include <random>

#include "base/Mbtimestamp.h"

namespace testsupport {

// Valid fields in the years from `firstYear` on (`years` of them), or with
// one chance in `anyOneIn` any byte in every field (a year of 1 to 65535).
inline TMbTimeStamp RandomStamp(std::mt19937& rng, unsigned anyOneIn, unsigned firstYear, unsigned years) {
    TMbTimeStamp s{};
    const bool any = rng() % anyOneIn == 0;
    s.Hundredths = static_cast<std::uint8_t>(any ? rng() % 256 : rng() % 100);
    s.Seconds = static_cast<std::uint8_t>(any ? rng() % 256 : rng() % 60);
    s.Minutes = static_cast<std::uint8_t>(any ? rng() % 256 : rng() % 60);
    s.Hours = static_cast<std::uint8_t>(any ? rng() % 256 : rng() % 24);
    s.Day = static_cast<std::uint8_t>(any ? rng() % 256 : 1 + rng() % 28);
    s.Month = static_cast<std::uint8_t>(any ? rng() % 256 : 1 + rng() % 12);
    s.Year = static_cast<std::uint16_t>(any ? 1 + rng() % 65535 : firstYear + rng() % years);
    return s;
}

}  // namespace testsupport
