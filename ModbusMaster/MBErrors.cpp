#include "ModbusMaster/MBErrors.h"

#include "base/Regdevroutines.h"

namespace ModbusMaster {

std::string EMBError::Compose(std::string_view description, std::string_view text) {
    std::string message(description);
    if (!text.empty()) {
        message += ": ";
        message += text;
    }
    return message;
}

std::string EMBDeviceError::ExceptionCodeText(int code) {
    int id = 0;
    switch (code) {
        case 1: id = 2016; break;
        case 2: id = 2017; break;
        case 3: id = 2018; break;
        case 4: id = 2019; break;
        case 5: id = 2020; break;
        case 6: id = 2021; break;
        case 8: id = 2022; break;
        case 10: id = 2023; break;
        case 11: id = 2024; break;
        default: return "?";
    }
    return rtl::LoadStr(id);
}

std::string ReceivedText(std::uint32_t received) { return PluralCount(received, "байт", "байт", "байта"); }

std::string SysErrorText(int code) {
    if (code == 0) return {};
    return rtl::Format(rtl::LoadStr(sMBSystemError), code, rtl::SysErrorMessage(code));
}

}  // namespace ModbusMaster
