#pragma once
// Value names and tests the configuration report's datasets share.

#include <cstdint>

#include "model/Regconfig.h"

namespace confreport {

// A packed log or acknowledgement mode of 3 reads as the first.
inline constexpr const char* LogModeTexts[] = {"нет", "событие", "авария", "нет"};
inline constexpr const char* AckModeTexts[] = {"нет", "авто", "ручн.", "нет"};

// Referenced-channel bits count only for the first rows.
inline constexpr std::int32_t ReferencedRowLimit = 384;

// Logging or a job in use.
template <class E>
bool IsEventActive(const E& e) {
    return e.LogMode() != 0 || IsJobUsed(e.Jobs[0]) || IsJobUsed(e.Jobs[1]);
}

}  // namespace confreport
