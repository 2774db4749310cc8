#include "base/Progresstimer.h"

#include "platform/Format.h"
#include "platform/Sync.h"

std::string FormatDuration(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::uint64_t s = static_cast<std::uint64_t>(seconds);
    return rtl::Format("%u:%.02u:%.02u", s / 3600, (s / 60) % 60, s % 60);
}

void TProgressTimer::Start() { StartAt(rtl::GetTickCount()); }

bool TProgressTimer::Update(std::int64_t total, std::int64_t done) {
    return UpdateAt(total, done, rtl::GetTickCount());
}

void TProgressTimer::StartAt(std::uint32_t now) {
    FElapsedText = "00:00:00";
    FRemainingText.clear();
    FLastDone = 0;
    FProgress = 0;
    FStartTick = now;
    FLastTick = now;
}

bool TProgressTimer::UpdateAt(std::int64_t total, std::int64_t done, std::uint32_t now) {
    bool result = false;
    if (total > 0) {
        if (done > total) total = done;
        const std::uint32_t since = rtl::TicksBetween(FLastTick, now);
        if (since >= 1000) {
            const std::int64_t rate = static_cast<std::int64_t>(
                static_cast<__int128>(1000) * (done - FLastDone) / since);
            if (rate > 0) {
                FRemainingText = FormatDuration((total - done) / rate);
                FLastDone = done;
                FLastTick = now;
                result = true;
            }
        }
        FProgress = static_cast<std::int32_t>(static_cast<__int128>(FScale) * done / total);
    } else if (total == 0) {
        FProgress = 0;
    }
    FElapsedText = FormatDuration(rtl::TicksBetween(FStartTick, now) / 1000);
    return result;
}
