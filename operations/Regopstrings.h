#pragma once
// Texts of the recorder operations.

#include "platform/StringTable.h"

namespace Registrator {

inline const rtl::StringTable RegOpStrings{{
    {1413, "Конфигурация \"%s\":\nОшибка %s"},
    {1414, "Конфигурация \"%s\":\n%s"},
    {2031, "Неподдерживаемое устройство\r\n%s"},
    {2034, "Неподдерживаемая версия %u.%u.%u.%u"},
    {2035, "Ошибка \"%s\""},
}};

enum : int {
    sRegRecordInvalid = 1413,
    sRegRecordFailed = 1414,
    sRegUnsupportedOldVersion = 1520,  // registered with the configuration exceptions
    sRegUnsupportedNewVersion = 1521,
    sRegUnsupportedDevice = 2031,
    sRegUnsupportedVersion = 2034,
    sRegInternalError = 2035,
};

}  // namespace Registrator
