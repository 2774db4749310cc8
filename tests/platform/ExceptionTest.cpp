#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <type_traits>

namespace {

const rtl::StringTable Texts({
    {990001, "Ошибка в строке %u: %s"},
    {990002, "Готово на 100%"},
});

TEST(Exception, MessageFromTextFormatAndStringTable) {
    EXPECT_EQ(rtl::Exception("plain").Message(), "plain");
    EXPECT_EQ(rtl::Exception(std::string("100%")).Message(), "100%");
    EXPECT_EQ(rtl::EConvertError("%d-%s", 5, "x").Message(), "5-x");
    EXPECT_EQ(rtl::EReadError(rtl::ResString{990001}, 7u, "нет").Message(),
              "Ошибка в строке 7: нет");
    // Without arguments the text is not a format.
    EXPECT_EQ(rtl::Exception(rtl::ResString{990002}).Message(), "Готово на 100%");
    EXPECT_EQ(rtl::Exception(rtl::ResString{990999}).Message(), "");
    EXPECT_STREQ(rtl::Exception("what").what(), "what");
}

TEST(Exception, CreateFunctionsKeepTheirKind) {
    static_assert(std::is_same_v<decltype(rtl::EConvertError::CreateFmt("%d", 1)), rtl::EConvertError>);
    static_assert(std::is_same_v<decltype(rtl::EWriteError::CreateRes(1)), rtl::EWriteError>);
    EXPECT_EQ(rtl::EWriteError::CreateRes(990001, 3, "x").Message(), "Ошибка в строке 3: x");
    EXPECT_EQ(rtl::Exception::CreateFmt("%.2d", 4).Message(), "04");
    EXPECT_EQ(rtl::EConvertError(rtl::Exception::CreateFmt("%s!", "a")).Message(), "a!");
}

TEST(Exception, KindsAreCaughtThroughTheirBases) {
    try {
        throw rtl::EFCreateError("cannot create");
    } catch (const rtl::EStreamError& e) {
        EXPECT_EQ(e.Message(), "cannot create");
    }
    try {
        throw rtl::EReadError("short");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "short");
    }
    EXPECT_THROW(throw rtl::ERangeError("r"), rtl::Exception);
    EXPECT_THROW(throw rtl::EOSError(1, "os"), rtl::Exception);
}

TEST(Exception, OSErrorCarriesTheCodeAndTheSystemText) {
    try {
        rtl::RaiseLastOSError(ENOENT);
        FAIL() << "no exception";
    } catch (const rtl::EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(e.Message(), "Системная ошибка. Код: 2.\nНет такого файла или каталога");
    }
    errno = EACCES;
    try {
        rtl::RaiseLastOSError();
        FAIL() << "no exception";
    } catch (const rtl::EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EACCES);
        EXPECT_EQ(e.Message(), "Системная ошибка. Код: 13.\nОтказано в доступе");
    }
}

TEST(Exception, SystemTextsAreRussianAndTheRestKeepTheirNumber) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, "Нет такого файла или каталога"},
        {EIO, "Ошибка ввода-вывода"},
        {EACCES, "Отказано в доступе"},
        {EBUSY, "Устройство или ресурс заняты"},
        {ENOSPC, "На устройстве не осталось места"},
        {EROFS, "Файловая система доступна только для чтения"},
        {EPIPE, "Канал закрыт другой стороной"},
        {ECONNRESET, "Соединение сброшено другой стороной"},
        {ETIMEDOUT, "Время ожидания соединения истекло"},
        {ECONNREFUSED, "В соединении отказано"},
        {EHOSTUNREACH, "Нет маршрута до узла"},
        {EWOULDBLOCK, "Ресурс временно недоступен"},
        {ENOTSUP, "Системная ошибка с кодом 95"},
        {987654, "Системная ошибка с кодом 987654"},
        {-3, "Системная ошибка с кодом -3"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::SysErrorMessage(c.code), c.text) << c.code;
}

}  // namespace
