#pragma once
// Elapsed and remaining time of a long transfer, as texts for a progress
// display.

#include <cstdint>
#include <string>

// "h:mm:ss"; the hours are neither limited to 24 nor padded. Negative
// durations show as 0:00:00.
std::string FormatDuration(std::int64_t seconds);

struct TProgressTimer {
    std::uint32_t FStartTick = 0;  // tick at Start, ms
    std::uint32_t FLastTick = 0;   // tick of the last remaining-time estimate
    std::int64_t FLastDone = 0;    // amount done at that estimate
    std::int32_t FProgress = 0;    // hundredths of a percent, 0-10000
    std::int32_t FScale = 10000;
    std::string FElapsedText;
    std::string FRemainingText;

    void Start();
    // True when the remaining-time text was recomputed; that happens at
    // most once a second, while the elapsed time and the progress follow
    // every call.
    bool Update(std::int64_t total, std::int64_t done);

    // The same with the tick given, for callers that own the clock.
    void StartAt(std::uint32_t now);
    bool UpdateAt(std::int64_t total, std::int64_t done, std::uint32_t now);
};
