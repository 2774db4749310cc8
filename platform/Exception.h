#pragma once
// The run-time library's exception family: a UTF-8 message and the kinds
// that readers, writers and conversions raise.

#include <exception>
#include <string>
#include <utility>

#include "platform/Format.h"
#include "platform/StringTable.h"

namespace rtl {

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string message) : FMessage(std::move(message)) {}

    // Message from a format and its arguments.
    template <class... A>
    static Exception CreateFmt(std::string_view format, const A&... args) {
        return Exception(Format(format, args...));
    }
    // Message from a string-table text filled with the arguments.
    template <class... A>
    static Exception CreateRes(int id, const A&... args) {
        return Exception(Format(LoadStr(id), args...));
    }

    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

#define RTL_EXCEPTION_KIND(Name, Base)              \
    class Name : public Base {                      \
    public:                                         \
        using Base::Base;                           \
        Name() = default;                           \
        explicit Name(const Exception& e) : Base(e.Message()) {} \
    };

RTL_EXCEPTION_KIND(EConvertError, Exception)
RTL_EXCEPTION_KIND(EStreamError, Exception)
RTL_EXCEPTION_KIND(EReadError, EStreamError)
RTL_EXCEPTION_KIND(EWriteError, EStreamError)
RTL_EXCEPTION_KIND(EFOpenError, EStreamError)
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

// Raises EOSError for errno (or the given code) with the system's message.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int code);
std::string SysErrorMessage(int code);

}  // namespace rtl
