// The HTTPS client against a local TLS server with the test CA: the exact
// request bytes, reading to the end of the stream, and each failure's text.
#include "fake_provider.h"

#include "oauth/https_client.h"
#include "oauth/redirect_listener.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

using testing::FakeHttpsServer;
using testing::FakeReply;

// TearDown also runs after a failed ASSERT, so the port of one test's server is not carried over
// into the next test.
class HttpsClient : public ::testing::Test {
protected:
    void TearDown() override { test_only_set_https_port(0); }

    void use(const FakeHttpsServer& server) { test_only_set_https_port(server.port()); }
};

// The length of 40 is that of the encoded form: 15 for "scope=a%20b%2Fc", 1 for "&" and 24 for
// "grant_type=refresh_token". The Host line has no port, although the server listens on one set
// through the test hook.
TEST_F(HttpsClient, PostsTheFormWithExactlyTheseBytes)
{
    FakeHttpsServer server([](const std::string&) { return testing::json_reply("{}"); });
    use(server);
    auto body = http_post_form(
        "https://127.0.0.1/common/oauth2/v2.0/token?x=1", { { "scope", "a b/c" }, { "grant_type", "refresh_token" } });
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "{}");
    // ASSERT rather than EXPECT, since the next check indexes the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
        "POST /common/oauth2/v2.0/token?x=1 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 40\r\n"
        "Connection: close\r\n"
        "\r\n"
        "scope=a%20b%2Fc&grant_type=refresh_token");
}

// The URL has no path, so the request line must ask for "/".
TEST_F(HttpsClient, SendsTheBearerGetWithExactlyTheseBytes)
{
    FakeHttpsServer server([](const std::string&) { return testing::json_reply("{\"email\":\"a@b\"}"); });
    use(server);
    auto body = http_get_bearer("https://127.0.0.1", "tok.en");
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "{\"email\":\"a@b\"}");
    EXPECT_EQ(server.requests().at(0),
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok.en\r\nConnection: close\r\n\r\n");
}

// The end of the stream decides where a body ends. Six bytes come back although Content-Length
// says 2, and a reply without a length is complete once the server shuts the connection down. The
// row with status 400 also expects a body, not an error, so callers can read the provider's error
// JSON.
TEST_F(HttpsClient, ReadsRepliesToTheEndOfTheStream)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
    };
    // 3 MiB is far beyond the 16 KiB a TLS record can carry, so the client has to put the body
    // together from many records.
    std::string large(3 * 1024 * 1024, 'x');
    const Case cases[] = {
        { "chunked, 4 + 5 + 0",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", "abcdefghi" },
        { "content-length shorter than the body is not used", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdef",
            "abcdef" },
        { "no length, ended by closing", "HTTP/1.1 400 Bad Request\r\n\r\n{\"error\":\"invalid_grant\"}",
            "{\"error\":\"invalid_grant\"}" },
        { "a reply of several megabytes, read whole", "HTTP/1.1 200 OK\r\n\r\n" + large, large },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The handler refers to row, which is fine because the server is destroyed, and its thread
        // joined, at the end of each pass.
        FakeHttpsServer server([&](const std::string&) { return FakeReply { row.reply }; });
        use(server);
        auto body = http_get_bearer("https://127.0.0.1/me", "t");
        ASSERT_TRUE(body) << body.error().message;
        EXPECT_EQ(*body, row.body);
    }
}

// Each failure comes from its own server, and use() moves the client on to the next one. A head
// without its blank line and a reply without a byte give the same text. The handshake fails on the
// name alone: the certificate comes from the trusted CA but is for another host.
TEST_F(HttpsClient, NamesEachFailureByStep)
{
    FakeHttpsServer no_header_end([](const std::string&) { return FakeReply { "HTTP/1.1 200 OK\r\n" }; });
    use(no_header_end);
    auto truncated = http_get_bearer("https://127.0.0.1/me", "secret-token");
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().message, "Invalid HTTP response");

    FakeHttpsServer empty([](const std::string&) { return FakeReply {}; });
    use(empty);
    auto nothing = http_get_bearer("https://127.0.0.1/me", "secret-token");
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message, "Invalid HTTP response");

    FakeHttpsServer wrong_name(
        [](const std::string&) { return testing::json_reply("{}"); }, FakeHttpsServer::Certificate::wrong_name);
    use(wrong_name);
    auto handshake = http_get_bearer("https://localhost/me", "secret-token");
    ASSERT_FALSE(handshake);
    EXPECT_TRUE(handshake.error().message.starts_with("TLS handshake: ")) << handshake.error().message;

    // A port that was just free refuses the connection.
    std::uint16_t closed_port = bind_loopback()->port;
    // The listener that supplied the port was a temporary of the previous statement, so it is gone
    // before the client connects.
    test_only_set_https_port(closed_port);
    auto refused = http_post_form("https://127.0.0.1/token", { { "client_secret", "very-secret" } });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("Connect to 127.0.0.1:" + std::to_string(closed_port) + ": "))
        << refused.error().message;

    // Both the bearer token and the client secret contain "secret", so one search shows that no
    // error text repeats a credential.
    for (const auto& failure : { truncated, nothing, handshake, refused }) {
        EXPECT_EQ(failure.error().message.find("secret"), std::string::npos) << failure.error().message;
    }
}

// The reply is complete and its Content-Length is right, yet the client waits for the end of the
// stream and so has to run into its read timeout. The test therefore takes about half a minute.
TEST_F(HttpsClient, FailsWithReadWhenTheServerKeepsTheConnectionOpen)
{
    FakeHttpsServer server([](const std::string&) {
        FakeReply reply = testing::json_reply("{\"access_token\":\"a\"}");
        reply.hold_open = true;
        return reply;
    });
    use(server);
    auto started = std::chrono::steady_clock::now();
    auto body = http_get_bearer("https://127.0.0.1/me", "t");
    ASSERT_FALSE(body);
    EXPECT_TRUE(body.error().message.starts_with("Read: ")) << body.error().message;
    // A lower bound just under 30 seconds leaves room for timer rounding, while a client that gave
    // up early would still fail the check.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(29));
}

} // namespace
} // namespace qb::oauth
