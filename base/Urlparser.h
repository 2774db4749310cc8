#pragma once
// Splits a device URL ("mbtcp://host:port") into its parts by plain text
// searches. It knows no scheme, port or escape: checking the parts is the
// caller's job. Never fails.

#include <string>
#include <string_view>

// The text before the first occurrence of the delimiter; all of it when the
// delimiter does not occur.
std::string UrlTextBefore(std::string_view text, std::string_view delimiter);

// The text after the first occurrence of the delimiter; all of it when the
// delimiter does not occur.
std::string UrlTextAfter(std::string_view text, std::string_view delimiter);

// Returns the request path: "/" and everything after the host part. The host
// is "localhost" when the URL names none; the port stays text.
std::string ParseUrl(std::string_view url, std::string& scheme, std::string& user,
                     std::string& password, std::string& host, std::string& port,
                     std::string& path, std::string& query);
