#pragma once
// The run-time library's exception family: a UTF-8 message and the kinds
// that readers, writers and conversions raise.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Format.h"
#include "platform/StringTable.h"

namespace rtl {

// Names a string-table text as an exception's message: Exception(ResString{1521}, n).
struct ResString {
    int Id;
};

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    explicit Exception(const char* message) : FMessage(message ? message : "") {}
    explicit Exception(std::string_view message) : FMessage(message) {}
    // Message from a format and at least one argument.
    template <class A0, class... A>
    Exception(std::string_view format, const A0& arg0, const A&... args)
        : FMessage(Format(format, arg0, args...)) {}
    // Message from a string-table text, filled with the arguments when
    // there are any (without, the text is taken as it stands).
    template <class... A>
    explicit Exception(ResString id, const A&... args) : FMessage(LoadStr(id.Id)) {
        if constexpr (sizeof...(A) > 0) FMessage = Format(FMessage, args...);
    }

    // Message from a format and its arguments.
    template <class... A>
    static Exception CreateFmt(std::string_view format, const A&... args) {
        return Exception(Format(format, args...));
    }
    // Message from a string-table text filled with the arguments.
    template <class... A>
    static Exception CreateRes(int id, const A&... args) {
        return Exception(ResString{id}, args...);
    }

    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Each kind takes the base's constructors, converts from a plain Exception
// (EConvertError(Exception::CreateFmt(...))) and has CreateFmt / CreateRes
// of its own type.
#define RTL_EXCEPTION_KIND(Name, Base)                                   \
    class Name : public Base {                                           \
    public:                                                              \
        using Base::Base;                                                \
        Name() = default;                                                \
        explicit Name(const Exception& e) : Base(e.Message()) {}         \
        template <class... A>                                            \
        static Name CreateFmt(std::string_view format, const A&... args) { \
            return Name(Format(format, args...));                        \
        }                                                                \
        template <class... A>                                            \
        static Name CreateRes(int id, const A&... args) {                \
            return Name(ResString{id}, args...);                         \
        }                                                                \
    };

RTL_EXCEPTION_KIND(EConvertError, Exception)
RTL_EXCEPTION_KIND(EStreamError, Exception)
RTL_EXCEPTION_KIND(EReadError, EStreamError)
RTL_EXCEPTION_KIND(EWriteError, EStreamError)
RTL_EXCEPTION_KIND(EFOpenError, EStreamError)
// A file of no bytes where its reader needs some: a read error of its own,
// as "Stream read error" would not say that the file is empty.
RTL_EXCEPTION_KIND(EEmptyFileError, EReadError)
RTL_EXCEPTION_KIND(EFCreateError, EStreamError)
RTL_EXCEPTION_KIND(EInOutError, Exception)
RTL_EXCEPTION_KIND(EInvalidArgument, Exception)
RTL_EXCEPTION_KIND(ERangeError, Exception)
RTL_EXCEPTION_KIND(EAbort, Exception)

#undef RTL_EXCEPTION_KIND

// An operating-system failure; the message is the system's text for the code.
class EOSError : public Exception {
public:
    EOSError(int code, std::string message) : Exception(std::move(message)), FErrorCode(code) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// Raise EOSError for errno (or the given code) with the message
// "Системная ошибка. Код: N.\n" and the text for the code.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int code);
// The Russian text for an errno value, safe from any thread; a code
// outside the common ones is named by its number.
std::string SysErrorMessage(int code);

}  // namespace rtl
