/*
 * Drives TQeURI through tables of inputs: text is parsed into public fields, the fields are
 * compared one by one, and ToString must then give the expected text again, so parsing and
 * building are pinned together. Malformed text goes through SyntaxError, which turns the exception
 * into a string a table row can hold. Later tests fill the fields by hand and check the query
 * pairs, the percent coding beneath them, and the port and authority rules. No state is shared
 * between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Qeuri.h"

namespace {

struct Parts {
    std::string scheme, userInfo, host;
    unsigned port;
    std::string path, query, fragment;
};

void ExpectParts(const TQeURI& u, const Parts& p) {
    EXPECT_EQ(u.Scheme, p.scheme);
    EXPECT_EQ(u.UserInfo, p.userInfo);
    EXPECT_EQ(u.Host, p.host);
    EXPECT_EQ(u.Port, p.port);
    EXPECT_EQ(u.Path, p.path);
    EXPECT_EQ(u.Query, p.query);
    EXPECT_EQ(u.Fragment, p.fragment);
}

// Parses and then reads the query pairs, because a bad escape in the query does not surface until
// that second step. The returned text stands for either outcome, so good and bad inputs go through
// the same comparison.
std::string SyntaxError(const std::string& text) {
    try {
        TQeURI u(text);
        (void)u.GetQueryParams();
    } catch (const ESyntaxException& e) {
        return e.Message();
    }
    return "(no error)";
}

}  // namespace

TEST(Uri, Parse) {
    struct Case {
        const char* text;
        Parts parts;
        const char* built;  // ToString of the parsed value
    };
    const Case cases[] = {
        {"", {"", "", "", 0, "", "", ""}, ""},
        {"app:var?name=x", {"app", "", "", 0, "var", "name=x", ""}, "app:var?name=x"},
        {"app:desc#id_num", {"app", "", "", 0, "desc", "", "id_num"}, "app:desc#id_num"},
        {"res:pic%20one.png", {"res", "", "", 0, "pic one.png", "", ""}, "res:pic%20one.png"},
        {"HTTP://Host:8080/a%20b",
         {"http", "", "host", 8080, "/a b", "", ""},
         "http://host:8080/a%20b"},
        {"http://[::1]/", {"http", "", "::1", 80, "/", "", ""}, "http://[::1]:80/"},
        {"http://[FE80::1]:8080",
         {"http", "", "fe80::1", 8080, "", "", ""},
         "http://[fe80::1]:8080"},
        {"https://example.org",
         {"https", "", "example.org", 443, "", "", ""},
         "https://example.org:443"},
        {"http://h:/x", {"http", "", "h", 80, "/x", "", ""}, "http://h:80/x"},
        {"ftp://user:pw@Srv/pub?x=1#Top",
         {"ftp", "user:pw", "srv", 21, "/pub", "x=1", "Top"},
         "ftp://user:pw@srv:21/pub?x=1#Top"},
        {"xmpp://a@b@c", {"xmpp", "b", "c", 5222, "", "", ""}, "xmpp://b@c:5222"},
        {"file:/tmp/x", {"file", "", "", 0, "/tmp/x", "", ""}, "file:///tmp/x"},
        {"file:///tmp/x", {"file", "", "", 0, "/tmp/x", "", ""}, "file:///tmp/x"},
        {"mailto:/", {"mailto", "", "", 0, "/", "", ""}, "mailto:/"},
        {"app:?a=1", {"app", "", "", 0, "", "a=1", ""}, "app:/?a=1"},
        // relative references
        {"/a%2Fb?q=%41#f%20g", {"", "", "", 0, "/a/b", "q=%41", "f g"}, "/a/b?q=%41#f%20g"},
        {"?x", {"", "", "", 0, "", "x", ""}, "?x"},
        {"#frag", {"", "", "", 0, "", "", "frag"}, "#frag"},
        {"./here:there", {"", "", "", 0, "./here:there", "", ""}, "./here:there"},
        {"plain/path", {"", "", "", 0, "plain/path", "", ""}, "plain/path"},
        {"a%3F%23b", {"", "", "", 0, "a?#b", "", ""}, "a%3F%23b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TQeURI u(c.text);
        ExpectParts(u, c.parts);
        EXPECT_EQ(u.ToString(), c.built);
        EXPECT_EQ(u.IsRelative(), c.parts.scheme.empty());
        // A std::string argument must give the same result as the character pointer above.
        EXPECT_EQ(TQeURI(std::string(c.text)).ToString(), c.built);
    }
}

TEST(Uri, SyntaxErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The message quotes the piece being read, not the whole text: "app:x#%" reports "%" from the
    // fragment alone. The twenty-digit port exceeds 64 bits, so a conversion that wrapped round
    // could let it pass as a valid number.
    const Case cases[] = {
        {"x:", "TQeURI scheme must be followed by authority or path \"x:\""},
        {"http://[::1/", "unterminated IPv6 address"},
        {"http://[::1]x/", "TQeURI invalid authority \"[::1]x\""},
        {"http://h:0/", "TQeURI invalid port number \"0\""},
        {"http://h:70000/", "TQeURI invalid port number \"70000\""},
        {"http://h:-1/", "TQeURI invalid port number \"-1\""},
        {"http://h:8o/", "TQeURI invalid port number \"8o\""},
        {"http://h:99999999999999999999/", "TQeURI invalid port number \"99999999999999999999\""},
        {"a%2", "TQeURI encoding: two hex digits must follow percent sign \"a%2\""},
        {"a%", "TQeURI encoding: no hex digit following percent sign \"a%\""},
        {"a%zz", "TQeURI encoding: not a hex digit"},
        {"a%2g", "TQeURI encoding: not a hex digit"},
        {"app:x#%", "TQeURI encoding: no hex digit following percent sign \"%\""},
        {"app:x?a=%4", "TQeURI encoding: two hex digits must follow percent sign \"%4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SyntaxError(c.text), c.message);
    }
    // Both ends of the accepted port range, next to the refused 0 and 70000 above.
    EXPECT_EQ(SyntaxError("http://h:65535/"), "(no error)");
    EXPECT_EQ(SyntaxError("http://h:1/"), "(no error)");
    // The query is kept as written; only reading its pairs decodes it.
    EXPECT_EQ(TQeURI("app:x?a=%4").Query, "a=%4");
}

TEST(Uri, QueryParams) {
    TQeURI link("app:func");
    link.AddQueryParam("name", "sin");
    link.AddQueryParam("argc", "1");
    EXPECT_EQ(link.ToString(), "app:func?name=sin&argc=1");

    TQeURI special("app:var");
    special.AddQueryParam("name", "+");
    // A value may hold the query's own separators, and a byte that is not valid UTF-8. Each must
    // be escaped byte by byte: a bare "&" would split the pair, and a bare "+" would be read back
    // as a blank.
    special.AddQueryParam("a b", "x/y?z#w=v&u%\xC0");
    EXPECT_EQ(special.Query, "name=%2B&a%20b=x%2Fy%3Fz%23w%3Dv%26u%25%C0");
    // Goes through the whole text rather than Query, so an unescaped "?" or "#" in the value would
    // cut the query short here.
    const TQeURI::TQueryParams back = TQeURI(special.ToString()).GetQueryParams();
    const TQeURI::TQueryParams expected = {{"name", "+"}, {"a b", "x/y?z#w=v&u%\xC0"}};
    EXPECT_EQ(back, expected);

    struct Case {
        const char* query;
        TQeURI::TQueryParams pairs;
    };
    // The first "=" splits a pair and later ones belong to the value. An empty piece between two
    // "&" counts as a pair of empty strings, but a trailing "&" adds none. Plus signs must turn
    // into blanks before escapes are decoded, or "%2B" would end up as a blank too.
    const Case cases[] = {
        {"", {}},
        {"a=1&b", {{"a", "1"}, {"b", ""}}},
        {"a=1+2&b+c=%2B", {{"a", "1 2"}, {"b c", "+"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a&&b=", {{"a", ""}, {"", ""}, {"b", ""}}},
        {"a=1&", {{"a", "1"}}},
        {"=v", {{"", "v"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TQeURI u;
        u.Query = c.query;
        EXPECT_EQ(u.GetQueryParams(), c.pairs);
    }
}

TEST(Uri, EncodeAndDecode) {
    struct Case {
        std::string text, extra, encoded;
    };
    // The extra characters are escaped on top of the default set. Reserved characters pass
    // unescaped by default; with "?#/+=&" as extra, "/?#+=&:" keeps just its colon. The last row
    // gives its length because a zero byte would end a plain literal.
    const Case cases[] = {
        {"AZaz09-._~", "?#/+=&", "AZaz09-._~"},
        {"a b\t\x7F\x80\xFF", "", "a%20b%09%7F%80%FF"},
        {"%<>{}|\\\"^`", "", "%25%3C%3E%7B%7D%7C%5C%22%5E%60"},
        {"/?#+=&:@!$'()*,;[]", "", "/?#+=&:@!$'()*,;[]"},
        {"/?#+=&:", "?#/+=&", "%2F%3F%23%2B%3D%26:"},
        {std::string("\0x", 2), "", "%00x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(TQeURI::Encode(c.text, c.extra), c.encoded);
        EXPECT_EQ(TQeURI::Decode(c.encoded), c.text);
    }
    EXPECT_EQ(TQeURI::Decode("%c3%A9+x"), "\xC3\xA9+x");  // either case; '+' stays
}

TEST(Uri, SchemeAndAuthority) {
    TQeURI u;
    u.SetScheme("HTTPS");
    EXPECT_EQ(u.Scheme, "https");
    EXPECT_EQ(u.Port, 443);
    u.SetScheme("ssh");  // a port already set stays
    EXPECT_EQ(u.Port, 443);

    const struct {
        const char* scheme;
        unsigned port;
    } ports[] = {{"ftp", 21},    {"ssh", 22},    {"telnet", 23}, {"http", 80},  {"nntp", 119},
                 {"ldap", 389},  {"https", 443}, {"rtsp", 554},  {"sip", 5060}, {"sips", 5061},
                 {"xmpp", 5222}, {"app", 0},     {"res", 0}};
    for (const auto& p : ports) {
        // A fresh value for each scheme: since a port already set stays, a reused one would keep
        // 21 from the first row.
        TQeURI v;
        v.SetScheme(p.scheme);
        EXPECT_EQ(v.Port, p.port) << p.scheme;
    }

    TQeURI a;
    // The colon in the host calls for brackets, and a port of 0 is left out of the authority.
    a.Host = "fe80::2";
    EXPECT_EQ(a.GetAuthority(), "[fe80::2]");
    a.UserInfo = "me";
    a.Port = 9;
    EXPECT_EQ(a.GetAuthority(), "me@[fe80::2]:9");
    a.SetScheme("x");
    // The path has no leading slash, so ToString has to put one in; otherwise "p" would run into
    // the port as ":9p".
    a.Path = "p";
    EXPECT_EQ(a.ToString(), "x://me@[fe80::2]:9/p");

    const TQeURI copy = a;
    EXPECT_EQ(copy.ToString(), a.ToString());
    // A null pointer counts as empty text.
    EXPECT_EQ(TQeURI(static_cast<const char*>(nullptr)).ToString(), "");
}
