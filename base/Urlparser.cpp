#include "base/Urlparser.h"

std::string UrlTextBefore(std::string_view text, std::string_view delimiter) {
    const std::size_t at = text.find(delimiter);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string UrlTextAfter(std::string_view text, std::string_view delimiter) {
    const std::size_t at = text.find(delimiter);
    return std::string(at == std::string_view::npos ? text : text.substr(at + delimiter.size()));
}

std::string ParseUrl(std::string_view url, std::string& scheme, std::string& user,
                     std::string& password, std::string& host, std::string& port,
                     std::string& path, std::string& query) {
    scheme.clear();
    user.clear();
    password.clear();
    port.clear();
    query.clear();

    std::string rest;
    if (url.find("://") != std::string_view::npos) {
        scheme = UrlTextBefore(url, "://");
        rest = UrlTextAfter(url, "://");
    } else {
        rest = std::string(url);
    }

    // An "@" after the first "/" belongs to the path.
    const std::size_t at = rest.find('@');
    const std::size_t slash = rest.find('/');
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const std::string userinfo = rest.substr(0, at);
        rest.erase(0, at + 1);
        if (userinfo.find(':') != std::string::npos) {
            user = UrlTextBefore(userinfo, ":");
            password = UrlTextAfter(userinfo, ":");
        } else {
            user = userinfo;
        }
    }

    std::string hostport, tail;
    if (const std::size_t s = rest.find('/'); s != std::string::npos) {
        hostport = rest.substr(0, s);
        tail = rest.substr(s + 1);
    } else {
        hostport = rest;
    }

    if (!hostport.empty() && hostport.front() == '[') {
        host = UrlTextBefore(hostport, "]").substr(1);
        const std::string after = UrlTextAfter(hostport, "]");
        if (!after.empty() && after.front() == ':') port = UrlTextAfter(after, ":");
    } else if (hostport.find(':') != std::string::npos) {
        host = UrlTextBefore(hostport, ":");
        port = UrlTextAfter(hostport, ":");
    } else {
        host = hostport;
    }

    const std::string requestPath = "/" + tail;
    if (tail.find('?') != std::string::npos) {
        path = "/" + UrlTextBefore(tail, "?");
        query = UrlTextAfter(tail, "?");
    } else {
        path = "/" + tail;
    }

    if (host.empty()) host = "localhost";
    return requestPath;
}
