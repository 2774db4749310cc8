#pragma once
// The failures of the Modbus master. Every message names the connection
// first: the description, ": " and the text of the failure (the
// description alone when the text is empty). Callers catch by class.

#include <cstdint>
#include <string>
#include <string_view>

#include "ModbusMaster/MBStrings.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace ModbusMaster {

class EMBError : public rtl::Exception {
public:
    // The message from a text as it stands.
    EMBError(std::string_view description, std::string_view text)
        : rtl::Exception(Compose(description, text)) {}
    EMBError(std::string_view description, const char* text)
        : EMBError(description, std::string_view(text ? text : "")) {}
    EMBError(std::string_view description, const std::string& text)
        : EMBError(description, std::string_view(text)) {}
    // The text from a format and its arguments.
    template <class A0, class... A>
    EMBError(std::string_view description, std::string_view format, const A0& arg0,
             const A&... args)
        : EMBError(description, std::string_view(rtl::Format(format, arg0, args...))) {}
    // The text from the string table, filled with the arguments when there are any.
    template <class... A>
    EMBError(std::string_view description, int textId, const A&... args)
        : EMBError(description, std::string_view(LoadText(textId, args...))) {}

    static std::string Compose(std::string_view description, std::string_view text);

protected:
    template <class... A>
    static std::string LoadText(int textId, const A&... args) {
        if constexpr (sizeof...(A) == 0)
            return rtl::LoadStr(textId);
        else
            return rtl::Format(rtl::LoadStr(textId), args...);
    }
};

class EMBCancelError : public EMBError {
public:
    explicit EMBCancelError(std::string_view description)
        : EMBError(description, std::string_view()) {}
};

// A reply that failed; the transports retry these.
class EMBCommError : public EMBError {
public:
    template <class... A>
    EMBCommError(std::string_view description, int textId, const A&... args)
        : EMBError(description, textId, args...) {}
};

// The number of bytes an attempt received, with its word, for the "(принято
// %s)" of the reply failures.
std::string ReceivedText(std::uint32_t received);

// The reply failures with their own class: the text is fixed, the one
// argument the number of bytes the attempt received.
#define MB_REPLY_ERROR(Name, TextId)                                          \
    class Name : public EMBCommError {                                        \
    public:                                                                   \
        Name(std::string_view description, std::uint32_t received)            \
            : EMBCommError(description, TextId, ReceivedText(received)) {}    \
    };

MB_REPLY_ERROR(EMBReplyCRCError, sMBReplyCRC)
MB_REPLY_ERROR(EMBReplyFrameError, sMBFrameError)
MB_REPLY_ERROR(EMBReplyParityError, sMBParityError)
MB_REPLY_ERROR(EMBReplyLengthError, sMBReplyLength)
MB_REPLY_ERROR(EMBReplyTimeoutError, sMBReplyTimeout)

#undef MB_REPLY_ERROR

// A refusal by the device. Open for derivation: the recorder operations'
// errors build on it with the constructors of EMBError.
class EMBDeviceError : public EMBError {
public:
    using EMBError::EMBError;

    // The name of a Modbus exception code, "?" for a code without one.
    static std::string ExceptionCodeText(int code);
};

class EMBServerException : public EMBDeviceError {
public:
    EMBServerException(std::string_view description, int exceptionCode)
        : EMBDeviceError(description, sMBServerException, exceptionCode,
                         ExceptionCodeText(exceptionCode)),
          FExceptionCode(exceptionCode) {}

    int ExceptionCode() const noexcept { return FExceptionCode; }

private:
    int FExceptionCode;
};

class EMBSysError : public EMBError {
public:
    template <class... A>
    EMBSysError(std::string_view description, int textId, const A&... args)
        : EMBError(description, textId, args...) {}
};

class EMBPramError : public EMBError {
public:
    EMBPramError(std::string_view description, std::string_view parameterName)
        : EMBError(description, sMBIncorrectParameter, parameterName) {}
};

// The inner text of a system error: text 2013 with the code and the
// system's message for it, empty for code 0.
std::string SysErrorText(int code);

}  // namespace ModbusMaster
