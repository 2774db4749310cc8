#include "base/Urlparser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Parts {
    std::string scheme, user, password, host, port, path, query, request;
};

Parts Parse(const std::string& url) {
    Parts p;
    p.request = ParseUrl(url, p.scheme, p.user, p.password, p.host, p.port, p.path, p.query);
    return p;
}

}  // namespace

TEST(UrlParser, SplitsUrls) {
    struct Case {
        const char* url;
        Parts want;  // scheme, user, password, host, port, path, query, request path
    };
    const Case cases[] = {
        {"mbtcp://192.168.1.10:502", {"mbtcp", "", "", "192.168.1.10", "502", "/", "", "/"}},
        {"mbudp://[fe80::1]:1502/x?y=1", {"mbudp", "", "", "fe80::1", "1502", "/x", "y=1", "/x?y=1"}},
        {"192.168.0.5", {"", "", "", "192.168.0.5", "", "/", "", "/"}},
        {"mbtcp://", {"mbtcp", "", "", "localhost", "", "/", "", "/"}},
        {"mbtcp://:502", {"mbtcp", "", "", "localhost", "502", "/", "", "/"}},
        {"", {"", "", "", "localhost", "", "/", "", "/"}},
        // An "@" after the first "/" is part of the path.
        {"mbtcp://host/a@b", {"mbtcp", "", "", "host", "", "/a@b", "", "/a@b"}},
        {"mbtcp://u:p:q@host:7/p", {"mbtcp", "u", "p:q", "host", "7", "/p", "", "/p"}},
        {"mbtcp://user@host", {"mbtcp", "user", "", "host", "", "/", "", "/"}},
        {"h:1:2", {"", "", "", "h", "1:2", "/", "", "/"}},
        {"h:", {"", "", "", "h", "", "/", "", "/"}},
        {"mbtcp://[fe80::1", {"mbtcp", "", "", "fe80::1", "", "/", "", "/"}},
        {"mbtcp://[fe80::1]x:77", {"mbtcp", "", "", "fe80::1", "", "/", "", "/"}},
        // Fragments are not recognised.
        {"mbtcp://h/p#frag", {"mbtcp", "", "", "h", "", "/p#frag", "", "/p#frag"}},
        {"mbtcp://h/p?a=1#f", {"mbtcp", "", "", "h", "", "/p", "a=1#f", "/p?a=1#f"}},
        // Only the first "://" splits the scheme.
        {"a://b://c", {"a", "", "", "b", "", "//c", "", "//c"}},
    };
    for (const Case& c : cases) {
        const Parts got = Parse(c.url);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(got.scheme, c.want.scheme);
        EXPECT_EQ(got.user, c.want.user);
        EXPECT_EQ(got.password, c.want.password);
        EXPECT_EQ(got.host, c.want.host);
        EXPECT_EQ(got.port, c.want.port);
        EXPECT_EQ(got.path, c.want.path);
        EXPECT_EQ(got.query, c.want.query);
        EXPECT_EQ(got.request, c.want.request);
    }
}

TEST(UrlParser, OutputsAreResetEachCall) {
    Parts p = Parse("mbtcp://u:p@h:1/x?q");
    p.request = ParseUrl("other", p.scheme, p.user, p.password, p.host, p.port, p.path, p.query);
    EXPECT_EQ(p.scheme, "");
    EXPECT_EQ(p.user, "");
    EXPECT_EQ(p.password, "");
    EXPECT_EQ(p.port, "");
    EXPECT_EQ(p.query, "");
    EXPECT_EQ(p.host, "other");
    EXPECT_EQ(p.path, "/");
}

TEST(UrlParser, TextBeforeAndAfter) {
    EXPECT_EQ(UrlTextBefore("a::b::c", "::"), "a");
    EXPECT_EQ(UrlTextAfter("a::b::c", "::"), "b::c");
    EXPECT_EQ(UrlTextBefore("abc", "/"), "abc");
    EXPECT_EQ(UrlTextAfter("abc", "/"), "abc");
    EXPECT_EQ(UrlTextBefore("/abc", "/"), "");
    EXPECT_EQ(UrlTextAfter("abc/", "/"), "");
    EXPECT_EQ(UrlTextBefore("ABC", "b"), "ABC");  // case-sensitive
}
