/*
 * Checks how a raw HTTP reply is reduced to its body. http_reply_body cuts at the first empty
 * line, which find_bytes can locate, and decodes chunks when the headers ask for it; dechunk is
 * also tested alone on damaged input. Status and Content-Length do not affect the result.
 */
#include "oauth/http_reply.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

TEST(FindBytes, FindsTheFirstOccurrence)
{
    EXPECT_EQ(find_bytes("ab\r\n\r\ncd\r\n\r\n", "\r\n\r\n"), 2u);
    EXPECT_EQ(find_bytes("abc", "abc"), 0u);
    // A pattern longer than the text is simply not found.
    EXPECT_EQ(find_bytes("ab", "abc"), std::nullopt);
    EXPECT_EQ(find_bytes("abc", "x"), std::nullopt);
}

TEST(HttpReplyBody, ReturnsTheBodyWhateverTheStatus)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
    };
    // The header name and the value "chunked" match in any case, but the blank after the colon is
    // required; without it the chunk sizes stay in the body.
    const Case cases[] = {
        { "error status", "HTTP/1.1 400 Bad Request\r\nContent-Length: 5\r\n\r\n{\"a\"}", "{\"a\"}" },
        { "content-length ignored", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nabc", "abc" },
        { "no status line at all", "\r\n\r\nbody", "body" },
        { "empty body", "HTTP/1.1 204 No Content\r\n\r\n", "" },
        { "chunked in any case", "HTTP/1.1 200 OK\r\nTRANSFER-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc" },
        { "no blank after the colon: not decoded", "HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked\r\n\r\n3\r\nabc\r\n",
            "3\r\nabc\r\n" },
        { "invalid UTF-8 replaced", "HTTP/1.1 200 OK\r\n\r\na\xff", "a\xEF\xBF\xBD" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto body = http_reply_body(row.reply);
        ASSERT_TRUE(body) << body.error().message;
        EXPECT_EQ(*body, row.body);
    }
}

TEST(HttpReplyBody, RefusesRepliesWithoutAnEmptyLine)
{
    // Only CR LF CR LF ends the headers; bare line feeds do not.
    for (const char* reply : { "", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\n\n\n{}" }) {
        auto body = http_reply_body(reply);
        ASSERT_FALSE(body) << reply;
        EXPECT_EQ(body.error().message, "Invalid HTTP response");
    }
}

TEST(Dechunk, KeepsWhatItCanReadAndStops)
{
    struct Case {
        const char* name;
        std::string body;
        std::string decoded;
    };
    // Sizes are hexadecimal, so " A " announces 10 bytes. A size that cannot be read ends decoding
    // but keeps what came before, and a chunk that announces 9 bytes but has 3 gives those 3. The
    // CRLF after the data may be missing. The 17-digit size is 2^64, one more than 64 bits can
    // hold.
    const Case cases[] = {
        { "4 + 5 + 0", "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", "abcdefghi" },
        { "upper-case hex, blanks and plus", " A \r\n0123456789\r\n+2\r\nab\r\n0\r\n", "0123456789ab" },
        { "extension stops before its chunk", "2\r\nab\r\n3;name=x\r\ncde\r\n0\r\n\r\n", "ab" },
        { "last chunk cut short is kept", "2\r\nab\r\n9\r\ncde", "abcde" },
        { "no CRLF after the data", "2\r\nab3\r\ncde\r\n", "abcde" },
        { "size line without CRLF", "2\r\nab\r\n3", "ab" },
        { "trailers are not read", "1\r\na\r\n0\r\nX-Trailer: 1\r\n\r\n", "a" },
        { "size over 64 bits", "10000000000000000\r\nab\r\n", "" },
        { "not a number", "zz\r\nab\r\n", "" },
        { "empty", "", "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dechunk(row.body), row.decoded);
    }
}

} // namespace
} // namespace qb::oauth
