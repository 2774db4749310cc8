#pragma once
// Failures of configuration and record reading. Every reader and writer of
// recorder files raises one of these; callers show Message() to the user.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Exception.h"
#include "platform/StringTable.h"

// Texts of this family; lines are separated by CR LF.
inline const rtl::StringTable RegExceptionTexts{{
    {1520, "Регистратор имеет версию ПО %u.%u.%u\r\n"
           "Программа поддерживает работу с регистраторами версий от %u.%u.%u включительно.\r\n"
           "Для работы с регистратором требуется обновление программы."},
    {1521, "Регистратор имеет версию ПО %u.%u.%u\r\n"
           "Программа поддерживает работу с регистраторами версий до %u.%u.%u включительно.\r\n"
           "Для работы с регистратором требуется обновление программы."},
    {1523, "Неподдерживаемая версия ПО %u.%u.%u\r\n"
           "Для работы с регистратором требуется обновление программы."},
    {1527, "Ошибка (строка %u). Строка не содержит разделителя значений \";\""},
    {1528, "Ошибка (строка %u). Не могу распознать число"},
    {1631, "Конфигурация %s: некорректная передаточная функция (%u)"},
    {1632, "Конфигурация %s: некорректный протокол (%u)"},
}};

class EMervaneException : public rtl::Exception {
public:
    explicit EMervaneException(std::string text) : rtl::Exception(std::move(text)) {}
    explicit EMervaneException(const char* text) : rtl::Exception(text) {}
    explicit EMervaneException(std::string_view text) : rtl::Exception(text) {}
    // Message from a plain-text format and its arguments.
    template <class A0, class... A>
    EMervaneException(std::string_view format, const A0& arg0, const A&... args)
        : rtl::Exception(format, arg0, args...) {}
    // Message from a string-table entry, filled when arguments are given.
    template <class... A>
    explicit EMervaneException(int messageNumber, const A&... args)
        : rtl::Exception(rtl::ResString{messageNumber}, args...) {}

protected:
    EMervaneException() = default;
};

// A record-table frame failed a check; it carries no text.
class EMervaneReadError : public EMervaneException {
public:
    EMervaneReadError() = default;
};

// A version word that cannot be handled.
class EMervaneVersion : public EMervaneException {
public:
    explicit EMervaneVersion(std::uint32_t version)
        : EMervaneException(1523, Major(version), Minor(version), Build(version), SubBuild(version)),
          Version(version) {}
    EMervaneVersion(std::uint32_t version, std::string text)
        : EMervaneException(std::move(text)), Version(version) {}

    std::uint32_t Version;

    // The three shown parts of a version word; the sub-build is never shown.
    static constexpr unsigned Major(std::uint32_t v) noexcept { return v >> 24; }
    static constexpr unsigned Minor(std::uint32_t v) noexcept { return (v >> 16) & 0xFF; }
    static constexpr unsigned Build(std::uint32_t v) noexcept { return (v >> 8) & 0xFF; }
    static constexpr unsigned SubBuild(std::uint32_t v) noexcept { return v & 0xFF; }

protected:
    // Message from a two-version entry: found parts first, then the limit's.
    EMervaneVersion(std::uint32_t found, std::uint32_t limit, int messageNumber)
        : EMervaneException(messageNumber, Major(found), Minor(found), Build(found), Major(limit),
                            Minor(limit), Build(limit)),
          Version(found) {}
};

class EMervaneUnsupportedOldVer : public EMervaneVersion {
public:
    explicit EMervaneUnsupportedOldVer(std::uint32_t version) : EMervaneVersion(version) {}
    EMervaneUnsupportedOldVer(std::uint32_t found, std::uint32_t minimum)
        : EMervaneVersion(found, minimum, 1520) {}
};

class EMervaneUnsupportedNewVer : public EMervaneVersion {
public:
    explicit EMervaneUnsupportedNewVer(std::uint32_t version) : EMervaneVersion(version) {}
    EMervaneUnsupportedNewVer(std::uint32_t found, std::uint32_t maximum)
        : EMervaneVersion(found, maximum, 1521) {}
};

// Inconsistent content: the message is the code in braces, or a
// string-table entry filled with its arguments.
class EMervaneInvalid : public EMervaneException {
public:
    explicit EMervaneInvalid(std::uint32_t code) : EMervaneException(std::string_view("{%u}"), code) {}
    template <class A0, class... A>
    EMervaneInvalid(int messageNumber, const A0& arg0, const A&... args)
        : EMervaneException(messageNumber, arg0, args...) {}
};

// A user-table text that cannot be parsed. Deliberately outside the
// EMervaneException family: a table import reports it apart from file errors.
class EMervaneUsrTableException : public rtl::Exception {
public:
    template <class... A>
    explicit EMervaneUsrTableException(int messageNumber, const A&... args)
        : rtl::Exception(rtl::ResString{messageNumber}, args...) {}
};

// A guarded comparison met a version word of 0 (no version). It carries no
// message and is not one of the run-time library's exceptions.
class EVersion : public std::exception {
public:
    const char* what() const noexcept override { return "EVersion"; }
};
