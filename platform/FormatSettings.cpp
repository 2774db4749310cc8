/*
 * Fills in the Russian names and keeps one settings object, built on the first call of
 * FormatSettings(), that scoped objects copy and put back.
 */
#include "platform/FormatSettings.h"

namespace rtl {

TFormatSettings::TFormatSettings()
    : ShortMonthNames{"янв", "фев", "мар", "апр", "май", "июн",
                      "июл", "авг", "сен", "окт", "ноя", "дек"},
      LongMonthNames{"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                     "июля",   "августа", "сентября", "октября", "ноября", "декабря"},
      ShortDayNames{"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"},
      LongDayNames{"воскресенье", "понедельник", "вторник", "среда",
                   "четверг",     "пятница",     "суббота"} {}

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

ScopedFormatSettings::ScopedFormatSettings() : FSaved(FormatSettings()) {}

ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& replacement)
    : FSaved(FormatSettings()) {
    FormatSettings() = replacement;
}

// Writes back the whole copy taken at construction, so nested scopes must end in reverse order or
// an older copy wins.
ScopedFormatSettings::~ScopedFormatSettings() { FormatSettings() = FSaved; }

}  // namespace rtl
