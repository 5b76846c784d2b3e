// Token refresh against a local fake token endpoint: the form sent, the
// expiry, Microsoft's two scopes, and the error texts.
#include "fake_provider.h"
#include "provider_settings.h"

#include "oauth/token_refresh.h"
#include "oauth/token_response.h"
#include "oauth/url_parts.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

using testing::FakeHttpsServer;
using testing::FakeReply;
using testing::json_reply;
using testing::request_body;

// Runs the token refresh against a local HTTPS server whose handler returns a prepared reply, then
// compares the answer, or the exact error text, with what that reply should lead to. The server
// has to exist before LocalProvider, which takes its port, and both must outlive the refresh call.
// The requests the server recorded are read afterwards to check the form that was sent. Google is
// covered one behaviour at a time, Microsoft by a table of reply pairs, because its refresh may
// take two requests.
TEST(TokenRefresh, GoogleSendsFourPairsAndReturnsTokenAndExpiry)
{
    FakeHttpsServer server([](const std::string&) {
        return json_reply(R"({"access_token":"new","expires_in":120,"refresh_token":"ignored"})");
    });
    testing::LocalProvider provider(server.port());
    // The clock is read before and after the call, so the expiry is checked as a range: a call
    // that starts at 1000 and ends at 1001 may return 1120 or 1121.
    std::uint64_t before = unix_now_secs();
    auto answer = refresh_oauth_token("google", "the-refresh");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["accessToken"], "new");
    EXPECT_GE((*answer)["expiresAt"].get<std::uint64_t>(), before + 120);
    EXPECT_LE((*answer)["expiresAt"].get<std::uint64_t>(), unix_now_secs() + 120);
    // Position 1 is right behind the opening brace, so accessToken has to be the first key of the
    // text. A lookup by key would not notice a changed order.
    EXPECT_EQ(to_json_text(*answer).find("\"accessToken\""), 1u);
    EXPECT_EQ(request_body(server.requests().at(0)),
        "client_id=google-client&client_secret=google-secret-value&refresh_token=the-refresh&grant_type=refresh_token");
    EXPECT_EQ(testing::request_target(server.requests().at(0)), "/token");
}

// An absent key and an explicit null are separate cases to a JSON reader, so both are tried.
TEST(TokenRefresh, LifetimeDefaultsTo3600WhenAbsentOrNull)
{
    for (const char* reply : { R"({"access_token":"a"})", R"({"access_token":"a","expires_in":null})" }) {
        SCOPED_TRACE(reply);
        FakeHttpsServer server([&](const std::string&) { return json_reply(reply); });
        testing::LocalProvider provider(server.port());
        std::uint64_t before = unix_now_secs();
        auto refreshed = refresh_oauth_token_blocking("google", "r");
        ASSERT_TRUE(refreshed) << refreshed.error().message;
        EXPECT_GE(refreshed->expires_at, before + 3600);
        EXPECT_LE(refreshed->expires_at, unix_now_secs() + 3600);
    }
}

// The description in the reply repeats the refresh token. Comparing the whole message shows that
// neither the description nor the token gets into it.
TEST(TokenRefresh, GoogleRefusalIsAParseErrorWithoutTheReply)
{
    FakeHttpsServer server([](const std::string&) {
        return json_reply(R"({"error":"invalid_grant","error_description":"Bad token the-refresh"})", 400);
    });
    testing::LocalProvider provider(server.port());
    auto refreshed = refresh_oauth_token("google", "the-refresh");
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message, "Token refresh parse error: missing field `access_token`");
}

// The name differs from the accepted one only in its capital letter, so this fixes that the match
// is case-sensitive.
TEST(TokenRefresh, RefusesProvidersNotSpelledExactly)
{
    auto refreshed = refresh_oauth_token("Google", "r");
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message, "Unknown OAuth provider: Google");
}

struct MicrosoftCase {
    const char* name;
    FakeReply first;
    // Served to any request after the first; left empty in the row that expects a single request.
    FakeReply second;
    // Shows whether the second scope was tried at all, which the outcome alone would not prove.
    std::size_t requests;
    std::string outcome; // the access token, or the error text
    bool succeeds;
};

TEST(TokenRefresh, MicrosoftTriesOutlookThenOffice365)
{
    const MicrosoftCase cases[] = {
        { "first reply taken", json_reply(R"({"access_token":"outlook"})"), {}, 1, "outlook", true },
        { "empty first token", json_reply(R"({"access_token":""})"), json_reply(R"({"access_token":"o365"})"), 2,
            "o365", true },
        { "first refused", json_reply(R"({"error":"invalid_scope"})", 400), json_reply(R"({"access_token":"o365"})"), 2,
            "o365", true },
        { "first unreadable", FakeReply { "garbage" }, json_reply(R"({"access_token":"o365"})"), 2, "o365", true },
        { "an empty second token is taken", json_reply("{}"), json_reply(R"({"access_token":""})"), 2, "", true },
        { "both refused", json_reply(R"({"error":"invalid_grant"})", 400),
            json_reply(R"({"error":"invalid_grant"})", 400), 2,
            "Token refresh error: IMAP token error: missing field `access_token`", false },
        { "second unreadable", json_reply("{}"), FakeReply { "HTTP/1.1 200 OK\r\n" }, 2,
            "Token refresh error: Invalid HTTP response", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Counts the requests of this row only. The first one sees 0 and gets the first reply,
        // later ones get the second.
        int served = 0;
        FakeHttpsServer server([&](const std::string&) { return served++ == 0 ? row.first : row.second; });
        testing::LocalProvider provider(server.port());
        auto refreshed = refresh_oauth_token("microsoft", "ms-refresh");
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), row.requests);
        // The expected scope goes through the project's own url_encode, so this checks which scope
        // is sent, not the encoding itself.
        EXPECT_EQ(request_body(requests[0]),
            "client_id=microsoft-client&refresh_token=ms-refresh&grant_type=refresh_token&scope="
                + url_encode("https://outlook.example/IMAP.AccessAsUser.All offline_access"));
        if (row.requests == 2) {
            EXPECT_EQ(request_body(requests[1]),
                "client_id=microsoft-client&refresh_token=ms-refresh&grant_type=refresh_token&scope="
                    + url_encode("https://office365.example/IMAP.AccessAsUser.All offline_access"));
        }
        // Fatal, because the lines below dereference the value or read the error, and each exists
        // for one kind of result only.
        ASSERT_EQ(refreshed.ok(), row.succeeds) << (refreshed ? "" : refreshed.error().message);
        if (row.succeeds)
            EXPECT_EQ((*refreshed)["accessToken"], row.outcome);
        else
            EXPECT_EQ(refreshed.error().message, row.outcome);
    }
}

TEST(TokenRefresh, MicrosoftReportsTheSecondConnectFailure)
{
    FakeHttpsServer server([](const std::string&) { return json_reply("{}"); });
    std::uint16_t port = server.port();
    testing::LocalProvider provider(port);
    auto settings = testing::local_settings();
    // A host that resolves to nothing: both attempts fail to connect.
    settings.microsoft_token_url = "https://no-such-host.invalid/common/oauth2/v2.0/token";
    // Applied after LocalProvider is built, so the changed address is the one in force during the
    // refresh.
    test_only_set_oauth_settings(settings);
    auto refreshed = refresh_oauth_token("microsoft", "ms-refresh");
    ASSERT_FALSE(refreshed);
    // Only the start is compared, since the resolver's own wording differs between systems.
    EXPECT_TRUE(refreshed.error().message.starts_with("Token refresh error: Connect to no-such-host.invalid:"))
        << refreshed.error().message;
    EXPECT_EQ(refreshed.error().message.find("ms-refresh"), std::string::npos);
}

} // namespace
} // namespace qb::oauth
