#pragma once
// Texts of the archive synchronisation, by number.

#include "platform/StringTable.h"

namespace RegSynchronizer {

inline const rtl::StringTable SyncStrings{{
    {3100, "Запуск синхронизации"},
    {3101, "Синхронизация завершена"},
    {3102, "Ожидание"},
    {3103, "Отмена"},
    {3104, "готово"},
    {3105, "загрузка данных"},
    {3106, "Подключение к %s (%u)..."},
    {3107, "Подключен к %s"},
    {3108, "ОШИБКА подключения к %s (%u) %s"},
    {3109, "Отключен от %s"},
    {3111, "ОШИБКА[%d] {%s}"},
    {3112, "ОШИБКА[%d] {%s} (%u)"},
    {3113, "ОШИБКА[%u] при добавлении в БД. %s"},
    {3114, "Идентификация..."},
    {3115, "Загрузка архива измерений..."},
    {3116, "загрузка ленты %.08X (№%u из %u)"},
    {3117, "загрузка ленты %.08X (№%u из %u): %u%%"},
    {3118, "загрузка ленты %.08X (№%u из %u): %u%% (%u%%) осталось %s"},
    {3119, "Загрузка лент: обработано файлов: всего %u; добавлено %u; с ошибкой %u"},
    {3120, "лента %.08X: добавлена"},
    {3121, "лента %.08X: пропуск"},
    {3122, "лента %.08X: ОШИБКА[%d] ex=0x%X"},
    {3123, "лента %.08X: ОШИБКА[%d] {%s}"},
    {3124, "Загрузка журнала событий..."},
    {3125, "Журнал событий: всего=%u; добавлено=%u; обновлено=%u"},
    {3126, "Журнал событий: ОШИБКА[%u] %s"},
    {3127, "Загрузка отчета по сумматорам..."},
    {3128, "Отчет по сумматорам: всего %u; добавлено %u; обновлено %u"},
    {3129, "Отчет по сумматорам: ОШИБКА[%u] %s"},
    {3130, "Загрузка архива меток..."},
    {3131, "Метки: всего %u; добавлено %u; обновлено %u"},
    {3132, "Метки: ОШИБКА[%u] %s"},
}};

// Numbers of the texts above, so call sites read as what they report.
enum : int {
    sSyncStart = 3100,
    sSyncFinished = 3101,
    sSyncWaiting = 3102,
    sSyncCancel = 3103,
    sSyncDone = 3104,
    sSyncLoading = 3105,
    sSyncConnecting = 3106,
    sSyncConnected = 3107,
    sSyncConnectError = 3108,
    sSyncDisconnected = 3109,
    sSyncError = 3111,
    sSyncPassError = 3112,
    sSyncDbError = 3113,
    sSyncIdentify = 3114,
    sSyncTapes = 3115,
    sSyncTapeLoad = 3116,
    sSyncTapeLoadPercent = 3117,
    sSyncTapeLoadLeft = 3118,
    sSyncTapesSummary = 3119,
    sSyncTapeAdded = 3120,
    sSyncTapeSkipped = 3121,
    sSyncTapeCode = 3122,
    sSyncTapeError = 3123,
    sSyncEventLog = 3124,
    sSyncEventLogSummary = 3125,
    sSyncEventLogError = 3126,
    sSyncReport = 3127,
    sSyncReportSummary = 3128,
    sSyncReportError = 3129,
    sSyncTags = 3130,
    sSyncTagsSummary = 3131,
    sSyncTagsError = 3132,
};

// Log line kinds, the log viewer's image indices.
enum : int {
    lkProgress = 0,
    lkSummary = 1,
    lkSummaryErrors = 2,
    lkError = 3,
    lkCancelled = 5,
    lkRunEnd = 6,
};

}  // namespace RegSynchronizer
