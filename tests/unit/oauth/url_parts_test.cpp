/*
 * The tests run url_encode and the two split functions over tables of literal inputs. Encoding
 * works on the bytes of the UTF-8 text. Splitting takes two calls on the same URL, one for the
 * host and one for the request target, whose results must fit together.
 */
#include "oauth/url_parts.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

TEST(UrlEncode, KeepsOnlyUnreservedCharacters)
{
    struct Case {
        const char* input;
        const char* encoded;
    };
    // Each UTF-8 byte gets its own escape, so "é" becomes two and "€" three.
    const Case cases[] = {
        { "AZaz09-._~", "AZaz09-._~" },
        { "a b", "a%20b" },
        { "a+b/c", "a%2Bb%2Fc" },
        { "http://127.0.0.1:5", "http%3A%2F%2F127.0.0.1%3A5" },
        { "é€", "%C3%A9%E2%82%AC" },
        { "", "" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(url_encode(row.input), row.encoded) << row.input;
}

TEST(SplitUrl, GivesHostAndRequestTarget)
{
    struct Case {
        const char* url;
        const char* host;
        const char* target;
    };
    // A missing path becomes "/", a query stays with the target, and a doubled or missing scheme
    // still yields the host.
    const Case cases[] = {
        { "https://oauth2.example.com/token", "oauth2.example.com", "/token" },
        { "https://graph.example/v1.0/me?x=1&y=/", "graph.example", "/v1.0/me?x=1&y=/" },
        { "https://example.com", "example.com", "/" },
        { "http://example.com/a", "example.com", "/a" },
        { "https://http://example.com/a", "example.com", "/a" },
        { "example.com/a", "example.com", "/a" },
    };
    for (const auto& row : cases) {
        EXPECT_EQ(split_url_host(row.url), row.host) << row.url;
        EXPECT_EQ(split_url(row.url), row.target) << row.url;
    }
}

} // namespace
} // namespace qb::oauth
