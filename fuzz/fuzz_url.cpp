// The URL and URI parsers: device URLs as a user types them (and the
// transport's choice of protocol, host and port from them), and the links
// of the help pages with their queries and percent coding.

#include <string>

#include "ModbusMaster/ModbusMaster.h"
#include "base/Urlparser.h"
#include "fuzz/FuzzInput.h"
#include "model/Qeuri.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t split = in.Byte();
    const std::string text = in.Text(in.Size());

    std::string scheme, user, password, host, port, path, query;
    fuzz::TouchText(ParseUrl(text, scheme, user, password, host, port, path, query));
    const std::string delimiter = text.substr(0, split % 4);
    fuzz::TouchText(UrlTextBefore(text, delimiter));
    fuzz::TouchText(UrlTextAfter(text, delimiter));

    ModbusMaster::CModbusEth transport;
    const std::string hostBefore = transport.Host();
    const std::uint32_t portBefore = transport.Port();
    try {
        transport.SetUrl(text);
        Require(transport.Port() >= 1 && transport.Port() <= 65535, "port outside 1..65535");
    } catch (const rtl::Exception&) {
        Require(transport.Host() == hostBefore && transport.Port() == portBefore, "refused URL changed the transport");
    }

    try {
        TQeURI uri(text);
        const std::string again = uri.ToString();
        fuzz::TouchText(again);
        fuzz::TouchText(uri.GetAuthority());
        for (const auto& [name, value] : uri.GetQueryParams()) {
            fuzz::TouchText(name);
            fuzz::TouchText(value);
        }
    } catch (const rtl::Exception&) {
    }
    const std::string encoded = TQeURI::Encode(text, delimiter);
    try {
        Require(TQeURI::Decode(encoded) == text, "percent coding does not round-trip");
    } catch (const rtl::Exception&) {
        fuzz::Fail("decoding an encoded text failed");
    }
    try {
        fuzz::TouchText(TQeURI::Decode(text));
    } catch (const rtl::Exception&) {
    }
    return 0;
}
