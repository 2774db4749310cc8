/*
 * Turns system error codes into Russian text and raises them as EOSError. Both RaiseLastOSError
 * overloads end in the one that takes a code, which gets its wording from SysErrorMessage; that
 * searches a constant table and falls back to the bare number.
 */
#include "platform/Exception.h"

#include <cerrno>

namespace rtl {

namespace {

struct ErrorName {
    int Code;
    const char* Text;
};

// The codes the programs meet on files, serial lines and sockets, in the
// words a user reads; the C library's texts are English whatever the locale.
constexpr ErrorName SysErrorNames[] = {
    {EPERM, "Операция не разрешена"},
    {ENOENT, "Нет такого файла или каталога"},
    {EINTR, "Системный вызов прерван"},
    {EIO, "Ошибка ввода-вывода"},
    {ENXIO, "Нет такого устройства или адреса"},
    {EBADF, "Неверный дескриптор файла"},
    {EAGAIN, "Ресурс временно недоступен"},
    {ENOMEM, "Недостаточно памяти"},
    {EACCES, "Отказано в доступе"},
    {EBUSY, "Устройство или ресурс заняты"},
    {EEXIST, "Файл уже существует"},
    {EXDEV, "Перемещение между разными файловыми системами"},
    {ENODEV, "Нет такого устройства"},
    {ENOTDIR, "Это не каталог"},
    {EISDIR, "Это каталог"},
    {EINVAL, "Недопустимый аргумент"},
    {ENFILE, "Слишком много открытых файлов в системе"},
    {EMFILE, "Слишком много открытых файлов"},
    {ENOTTY, "Устройство не поддерживает эту операцию"},
    {EFBIG, "Файл слишком велик"},
    {ENOSPC, "На устройстве не осталось места"},
    {ESPIPE, "Недопустимое смещение в файле"},
    {EROFS, "Файловая система доступна только для чтения"},
    {EPIPE, "Канал закрыт другой стороной"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {ENOTEMPTY, "Каталог не пуст"},
    {ELOOP, "Слишком много уровней символьных ссылок"},
    {EMSGSIZE, "Слишком длинное сообщение"},
    {EADDRINUSE, "Адрес уже используется"},
    {EADDRNOTAVAIL, "Адрес недоступен на этом компьютере"},
    {ENETDOWN, "Сеть не работает"},
    {ENETUNREACH, "Сеть недоступна"},
    {ENETRESET, "Соединение сброшено сетью"},
    {ECONNABORTED, "Соединение прервано"},
    {ECONNRESET, "Соединение сброшено другой стороной"},
    {ENOBUFS, "Недостаточно места в буфере"},
    {ENOTCONN, "Нет соединения"},
    {ETIMEDOUT, "Время ожидания соединения истекло"},
    {ECONNREFUSED, "В соединении отказано"},
    {EHOSTDOWN, "Узел не отвечает"},
    {EHOSTUNREACH, "Нет маршрута до узла"},
    {EDQUOT, "Превышена дисковая квота"},
    {ECANCELED, "Операция отменена"},
};

}  // namespace

std::string SysErrorMessage(int code) {
    // A linear search; on Linux EWOULDBLOCK has the same value as EAGAIN, so it is found here too.
    for (const ErrorName& name : SysErrorNames)
        if (name.Code == code) return name.Text;
    // A code the table lacks still gives a usable text: 200 becomes "Системная ошибка с кодом
    // 200".
    return Format("Системная ошибка с кодом %d", code);
}

// errno is read as the argument, before any text is built, because the formatting and allocations
// that follow may change it. For the same reason call this straight after the failed call.
void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int code) {
    // Zero means no error was recorded, so there is no text to look up. The function must not
    // return, so it throws even then, with ErrorCode() 0.
    if (code == 0) throw EOSError(0, "Вызов функции операционной системы не удался");
    throw EOSError(code, Format("Системная ошибка. Код: %d.\n%s", code, SysErrorMessage(code)));
}

}  // namespace rtl
