#include "base/Regexceptions.h"

#include <gtest/gtest.h>

namespace {

const char* const kUpdate = "Для работы с регистратором требуется обновление программы.";

TEST(RegExceptions, NewVersionAgainstMaximumShowsBothWithoutSubBuild) {
    try {
        throw EMervaneUnsupportedNewVer(0x0201A100u, 0x0201A0FFu);
    } catch (const EMervaneVersion& e) {
        EXPECT_EQ(e.Version, 0x0201A100u);
        EXPECT_EQ(e.Message(), std::string("Регистратор имеет версию ПО 2.1.161\r\n"
                                           "Программа поддерживает работу с регистраторами версий до "
                                           "2.1.160 включительно.\r\n") +
                                   kUpdate);
    }
}

TEST(RegExceptions, SingleVersionMessages) {
    struct Case {
        const char* name;
        EMervaneVersion error;
        const char* shown;
    };
    const Case cases[] = {
        {"old", EMervaneUnsupportedOldVer(0x01020000u), "1.2.0"},
        {"new", EMervaneUnsupportedNewVer(0x010A15FFu), "1.10.21"},
        {"base", EMervaneVersion(0xFF00FE07u), "255.0.254"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.Message(),
                  std::string("Неподдерживаемая версия ПО ") + c.shown + "\r\n" + kUpdate);
    }
    EXPECT_EQ(EMervaneUnsupportedOldVer(0x01020000u).Version, 0x01020000u);
}

TEST(RegExceptions, OldVersionAgainstMinimum) {
    EMervaneUnsupportedOldVer e(0x01040000u, 0x01050000u);
    EXPECT_EQ(e.Version, 0x01040000u);
    EXPECT_EQ(e.Message(), std::string("Регистратор имеет версию ПО 1.4.0\r\n"
                                       "Программа поддерживает работу с регистраторами версий от "
                                       "1.5.0 включительно.\r\n") +
                               kUpdate);
}

TEST(RegExceptions, VersionWithOwnTextAndCopy) {
    EMervaneVersion e(0x02010000u, "layout");
    EMervaneVersion copy(e);
    EXPECT_EQ(copy.Message(), "layout");
    EXPECT_EQ(copy.Version, 0x02010000u);
}

TEST(RegExceptions, InvalidCodeInBraces) {
    EXPECT_EQ(EMervaneInvalid(18617).Message(), "{18617}");
    EXPECT_EQ(EMervaneInvalid(0u).Message(), "{0}");
    EXPECT_EQ(EMervaneInvalid(4294967295u).Message(), "{4294967295}");
    EXPECT_EQ(EMervaneInvalid(1631, "AI1", 9u).Message(),
              "Конфигурация AI1: некорректная передаточная функция (9)");
    EXPECT_EQ(EMervaneInvalid(1632, "AI2", 3u).Message(), "Конфигурация AI2: некорректный протокол (3)");
}

TEST(RegExceptions, BaseConstructors) {
    EXPECT_EQ(EMervaneException("plain").Message(), "plain");
    EXPECT_EQ(EMervaneException("Can't copy channel %u to %u", 1u, 2u).Message(),
              "Can't copy channel 1 to 2");
    EXPECT_EQ(EMervaneException(1528, 12u).Message(), "Ошибка (строка 12). Не могу распознать число");
    // A number the table lacks gives an empty message, not a failure.
    EXPECT_EQ(EMervaneException(99999).Message(), "");
}

TEST(RegExceptions, ReadErrorIsEmptyAndCaughtAsBase) {
    bool caught = false;
    try {
        throw EMervaneReadError();
    } catch (const EMervaneException& e) {
        caught = true;
        EXPECT_EQ(e.Message(), "");
    }
    EXPECT_TRUE(caught);
}

TEST(RegExceptions, UserTableErrorIsOutsideTheFamily) {
    bool caughtAsFamily = false;
    bool caughtAsLibrary = false;
    try {
        try {
            throw EMervaneUsrTableException(1527, 4u);
        } catch (const EMervaneException&) {
            caughtAsFamily = true;
        }
    } catch (const rtl::Exception& e) {
        caughtAsLibrary = true;
        EXPECT_EQ(e.Message(), "Ошибка (строка 4). Строка не содержит разделителя значений \";\"");
    }
    EXPECT_FALSE(caughtAsFamily);
    EXPECT_TRUE(caughtAsLibrary);
}

TEST(RegExceptions, EVersionIsNotALibraryException) {
    static_assert(!std::is_base_of_v<rtl::Exception, EVersion>);
    static_assert(std::is_base_of_v<EMervaneException, EMervaneInvalid>);
    static_assert(std::is_base_of_v<EMervaneVersion, EMervaneUnsupportedNewVer>);
    EXPECT_THROW(throw EVersion(), EVersion);
}

}  // namespace
