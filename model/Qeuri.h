#pragma once
// A URI split into its parts: parsed from text, built back, with percent
// coding and the query read and written as name/value pairs. The links of
// the expression help page travel in it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

class ESyntaxException : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TQeURI {
public:
    using TQueryParams = std::vector<std::pair<std::string, std::string>>;

    std::string Scheme;      // lower case; empty for a relative reference
    std::string UserInfo;    // as written
    std::string Host;        // lower case; an IPv6 literal without brackets
    std::uint16_t Port = 0;  // 0 = none
    std::string Path;        // decoded
    std::string Query;       // as written, still encoded, without '?'
    std::string Fragment;    // decoded, without '#'

    TQeURI() = default;
    // Raise ESyntaxException for a malformed text.
    explicit TQeURI(const std::string& text);
    explicit TQeURI(const char* text);

    std::string ToString() const;
    void AddQueryParam(const std::string& name, const std::string& value);
    // Raises ESyntaxException when a name or value decodes badly.
    TQueryParams GetQueryParams() const;
    // Also fills an unset port with the scheme's default.
    void SetScheme(const std::string& scheme);
    std::string GetAuthority() const;
    bool IsRelative() const { return Scheme.empty(); }

    static std::string Encode(const std::string& text, const std::string& extra);
    static std::string Decode(const std::string& text);

private:
    void Parse(const std::string& text);
    void ParseAuthority(const std::string& authority);
};
