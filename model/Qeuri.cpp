#include "model/Qeuri.h"

#include <cstring>

namespace {

struct SchemePort {
    const char* scheme;
    std::uint16_t port;
};

constexpr SchemePort DefaultPorts[] = {
    {"ftp", 21},    {"ssh", 22},   {"telnet", 23}, {"http", 80},   {"nntp", 119},  {"ldap", 389},
    {"https", 443}, {"rtsp", 554}, {"sip", 5060},  {"sips", 5061}, {"xmpp", 5222},
};

std::uint16_t DefaultPort(const std::string& scheme) {
    for (const SchemePort& p : DefaultPorts)
        if (scheme == p.scheme) return p.port;
    return 0;
}

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool AlwaysEncoded(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("%<>{}|\\\"^`", c) != nullptr;
}

// 1-65535 in plain decimal digits, else 0.
std::uint16_t ParsePort(const std::string& text) {
    if (text.empty()) return 0;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > 65535) return 0;
    }
    return static_cast<std::uint16_t>(v);
}

std::string PlusToSpace(std::string s) {
    for (char& c : s)
        if (c == '+') c = ' ';
    return s;
}

}  // namespace

TQeURI::TQeURI(const std::string& text) { Parse(text); }

TQeURI::TQeURI(const char* text) { Parse(text ? std::string(text) : std::string()); }

void TQeURI::SetScheme(const std::string& scheme) {
    Scheme = AsciiLower(scheme);
    if (Port == 0) Port = DefaultPort(Scheme);
}

void TQeURI::Parse(const std::string& text) {
    if (text.empty()) return;
    std::size_t pos = 0;
    const char first = text[0];
    if (first != '#' && first != '.' && first != '/' && first != '?') {
        const std::size_t stop = text.find_first_of(":?#/");
        if (stop != std::string::npos && text[stop] == ':') {
            if (stop + 1 == text.size())
                throw ESyntaxException("TQeURI scheme must be followed by authority or path \"%s\"",
                                       text);
            SetScheme(text.substr(0, stop));
            pos = stop + 1;
            if (text.compare(pos, 2, "//") == 0) {
                pos += 2;
                std::size_t authorityEnd = text.find_first_of("/?#", pos);
                if (authorityEnd == std::string::npos) authorityEnd = text.size();
                ParseAuthority(text.substr(pos, authorityEnd - pos));
                pos = authorityEnd;
            }
        }
    }

    if (pos < text.size() && text[pos] != '?' && text[pos] != '#') {
        std::size_t pathEnd = text.find_first_of("?#", pos);
        if (pathEnd == std::string::npos) pathEnd = text.size();
        Path = Decode(text.substr(pos, pathEnd - pos));
        pos = pathEnd;
    }
    if (pos < text.size() && text[pos] == '?') {
        ++pos;
        std::size_t queryEnd = text.find('#', pos);
        if (queryEnd == std::string::npos) queryEnd = text.size();
        Query = text.substr(pos, queryEnd - pos);
        pos = queryEnd;
    }
    if (pos < text.size() && text[pos] == '#') Fragment = Decode(text.substr(pos + 1));
}

void TQeURI::ParseAuthority(const std::string& authority) {
    std::size_t hostStart = 0;
    for (std::size_t at = authority.find('@'); at != std::string::npos;
         at = authority.find('@', hostStart)) {
        UserInfo = authority.substr(hostStart, at - hostStart);
        hostStart = at + 1;
    }

    std::size_t p = hostStart;
    std::string host;
    if (p < authority.size() && authority[p] == '[') {
        const std::size_t close = authority.find(']', p + 1);
        if (close == std::string::npos) throw ESyntaxException("unterminated IPv6 address");
        host = authority.substr(p + 1, close - p - 1);
        p = close + 1;
        // Text glued to the bracket would otherwise vanish unnoticed.
        if (p < authority.size() && authority[p] != ':')
            throw ESyntaxException("TQeURI invalid authority \"%s\"", authority);
    } else {
        const std::size_t colon = authority.find(':', p);
        const std::size_t hostEnd = colon == std::string::npos ? authority.size() : colon;
        host = authority.substr(p, hostEnd - p);
        p = hostEnd;
    }
    Host = AsciiLower(host);

    if (p < authority.size()) {  // at ':'
        const std::string portText = authority.substr(p + 1);
        if (portText.empty()) {
            Port = DefaultPort(Scheme);
        } else {
            const std::uint16_t port = ParsePort(portText);
            if (port == 0) throw ESyntaxException("TQeURI invalid port number \"%s\"", portText);
            Port = port;
        }
    } else {
        Port = DefaultPort(Scheme);
    }
}

std::string TQeURI::GetAuthority() const {
    std::string s;
    if (!UserInfo.empty()) s += UserInfo + '@';
    if (Host.find(':') != std::string::npos)
        s += '[' + Host + ']';
    else
        s += Host;
    if (Port != 0) s += ':' + std::to_string(Port);
    return s;
}

std::string TQeURI::ToString() const {
    std::string s;
    if (IsRelative()) {
        s = Encode(Path, "?#");
    } else {
        s = Scheme + ':';
        const std::string authority = GetAuthority();
        if (!authority.empty() || Scheme == "file") s += "//" + authority;
        if (!Path.empty()) {
            if (!authority.empty() && Path[0] != '/') s += '/';
            s += Encode(Path, "?#");
        } else if (!Query.empty() || !Fragment.empty()) {
            s += '/';
        }
    }
    if (!Query.empty()) s += '?' + Query;
    if (!Fragment.empty()) s += '#' + Encode(Fragment, "");
    return s;
}

void TQeURI::AddQueryParam(const std::string& name, const std::string& value) {
    static const std::string Extra = "?#/+=&";
    if (!Query.empty()) Query += '&';
    Query += Encode(name, Extra);
    Query += '=';
    Query += Encode(value, Extra);
}

TQeURI::TQueryParams TQeURI::GetQueryParams() const {
    TQueryParams params;
    std::size_t pos = 0;
    while (pos < Query.size()) {
        const std::size_t nameEnd = Query.find_first_of("=&", pos);
        std::string name =
            Query.substr(pos, nameEnd == std::string::npos ? std::string::npos : nameEnd - pos);
        std::string value;
        pos = nameEnd;
        if (pos != std::string::npos && Query[pos] == '=') {
            const std::size_t valueEnd = Query.find('&', pos + 1);
            value = Query.substr(
                pos + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - pos - 1);
            pos = valueEnd;
        }
        params.emplace_back(Decode(PlusToSpace(std::move(name))),
                            Decode(PlusToSpace(std::move(value))));
        if (pos == std::string::npos) break;
        ++pos;  // the '&'
    }
    return params;
}

std::string TQeURI::Encode(const std::string& text, const std::string& extra) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsUnreserved(c) && (AlwaysEncoded(c) || extra.find(ch) != std::string::npos)) {
            s += '%';
            s += Hex[c >> 4];
            s += Hex[c & 0x0F];
        } else {
            s += ch;
        }
    }
    return s;
}

std::string TQeURI::Decode(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            s += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            throw ESyntaxException("TQeURI encoding: no hex digit following percent sign \"%s\"",
                                   text);
        if (i + 2 >= text.size())
            throw ESyntaxException(
                "TQeURI encoding: two hex digits must follow percent sign \"%s\"", text);
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) throw ESyntaxException("TQeURI encoding: not a hex digit");
        s += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return s;
}
