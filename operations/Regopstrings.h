/*
 * Maps message numbers to the Russian texts shown for recorder operations and configuration
 * writes. The enums name a number and the tables hold the text under it. Only the number ties the
 * two together, so an enumerator and its table key must change together.
 */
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
    {2036, "Ошибка авторизации: некорректный уровень доступа"},
    {2037, "Ошибка авторизации: в доступе отказано (неверный пароль)"},
    {2038, "Ошибка авторизации: \"%s\""},
}};

// Texts of the configuration write.
inline const rtl::StringTable RegOpWriteStrings{{
    {1419, "Конфигурация \"Страница \":\n"},
    {1420, "Конфигурация \"Страница \"Табло\":\n"},
    {1421, "Конфигурация \"Расписание\":\n"},
    {1422, "Конфигурация \"Табло\":\n"},
    {1423, "Конфигурация \"Метки\":\n"},
    {1424, "Конфигурация \"Мнемосхемы\":\n"},
    {1425, "Конфигурация \"Программа\":\n"},
    {1426, "Конфигурация \"Таблицы\":\n"},
    {1427, "Конфигурация \"Табло\":\n"},
    {1522, "Конфигурация имеет версию %u.%u.%u\r\nПодключенный регистратор имеет версию ПО %u.%u.%u\r\n"
           "Запись конфигурации с несовпадающей версией не поддерживается."},
    {2039, "Запись %u отклонена регистратором (код %u)"},
}};

// 1522 takes six unsigned numbers, the configuration's three version parts before the recorder's
// three; 2039 takes the record and then the code.
enum : int {
    sRegWriteVersionMismatch = 1522,
    sRegWriteRecordRefused = 2039,
};

// Prefixes of the configuration parts read inside a guard, shared with the
// write's table above.
enum : int {
    // These texts end in a line break, so whatever is appended starts on its own line.
    sRegReadPages = 1419,
    sRegReadTablo = 1420,
    sRegReadSchedule = 1421,
    sRegReadCP = 1422,
    sRegReadTagFields = 1423,
    sRegReadSchemes = 1424,
    sRegReadProgram = 1425,
    sRegReadUserTables = 1426,
    sRegReadKVD2 = 1427,
};

// 1413 and 1414 take two strings, 2034 four unsigned numbers.
enum : int {
    sRegRecordInvalid = 1413,
    sRegRecordFailed = 1414,
    sRegUnsupportedOldVersion = 1520,  // registered with the configuration exceptions
    sRegUnsupportedNewVersion = 1521,
    sRegUnsupportedDevice = 2031,
    sRegUnsupportedVersion = 2034,
    sRegInternalError = 2035,
    sRegAuthUserError = 2036,
    sRegAuthPasswordError = 2037,
    sRegAuthGeneralError = 2038,
};

}  // namespace Registrator
