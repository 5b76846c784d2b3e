// The whole sign-in against a local fake provider; the test plays the browser
// by following the URL that the opener received.
#include "fake_provider.h"
#include "provider_settings.h"

#include "oauth/oauth_flow.h"
#include "oauth/pkce.h"
#include "oauth/token_response.h"
#include "support/environment.h"
#include "support/wait.h"
#include "util/base64.h"
#include "util/percent.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <map>

namespace qb::oauth {
namespace {

using testing::FakeHttpsServer;
using testing::FakeReply;
using testing::json_reply;
using testing::request_body;
using testing::request_target;

// name=value pairs of a query or form, percent-decoded.
std::map<std::string, std::string> decode_pairs(std::string_view text)
{
    std::map<std::string, std::string> pairs;
    while (!text.empty()) {
        std::string_view piece = text.substr(0, text.find('&'));
        auto equals = piece.find('=');
        // A piece without "=" is stored with its whole text as both name and value, because npos +
        // 1 wraps to 0. A value that cannot be decoded becomes "?", and a repeated name keeps its
        // last value.
        pairs[std::string(piece.substr(0, equals))] = percent_decode_utf8(piece.substr(equals + 1)).value_or("?");
        // For "a=1&b=2" the first pass removes 3 + 1 characters. The last piece has no "&" after
        // it, so min() stops the removal at the end of the text.
        text.remove_prefix(std::min(text.size(), piece.size() + 1));
    }
    return pairs;
}

struct BrowserVisit {
    std::string authorization_url;
    std::map<std::string, std::string> parameters; // of the authorization URL
    std::string page; // what the redirect listener answered
};

// Waits for the opener's URL, then sends "GET /?<query> HTTP/1.1" to the
// redirect URI's port, where `query` is made from the URL's state.
BrowserVisit play_browser(const test::FakeOpener& opener, const std::function<std::string(const std::string&)>& query)
{
    BrowserVisit visit;
    // When no URL arrives in time the visit stays empty.
    if (!test::eventually([&] { return !opener.calls().empty(); }))
        return visit;
    visit.authorization_url = opener.calls().front();
    visit.parameters = decode_pairs(visit.authorization_url.substr(visit.authorization_url.find('?') + 1));
    // The reference stays valid when "state" is looked up below, since inserting into a std::map
    // does not move its elements.
    const std::string& redirect = visit.parameters["redirect_uri"];
    auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));

    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The query goes out exactly as the caller wrote it, which lets a test send a forged state or
    // an encoded error without any change.
    std::string request = "GET /?" + query(visit.parameters["state"]) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[8192];
    ssize_t received;
    // Reads until the listener closes the connection, so page holds the status line and headers as
    // well as the HTML. That is why the tests search it and do not compare it whole.
    while ((received = recv(socket.get(), buffer, sizeof buffer, 0)) > 0)
        visit.page.append(buffer, static_cast<std::size_t>(received));
    return visit;
}

// A JWT-shaped token whose payload is `claims`.
std::string token_with_claims(const std::string& claims)
{
    // Only the middle part depends on the claims; the other two are fixed, and the last is no real
    // signature. URL-safe base64 without padding is the form that JWT parts have.
    return "eyJhbGciOiJub25lIn0." + base64::encode(claims, base64::Alphabet::url_safe, base64::Padding::without_padding)
        + ".signature";
}

// Microsoft's two grants go to the same URL, so for token endpoints the grant type becomes part of
// the key, as in "/common/oauth2/v2.0/token#refresh_token". A request that the test did not plan
// for gets a 404 with a JSON error, which makes the flow fail with a text and not hang.
FakeReply route(const std::string& request, const std::map<std::string, FakeReply>& replies)
{
    std::string key = request_target(request);
    if (key.ends_with("/token"))
        key += "#" + decode_pairs(request_body(request))["grant_type"];
    auto found = replies.find(key);
    return found != replies.end() ? found->second : json_reply(R"({"error":"not_found"})", 404);
}

// The flow waits for the browser's redirect, so it has to run on a thread of its own while the
// test plays the browser. Settings, port and opener must be in place before start(), because the
// flow may read them at once. The lambda copies the two pointers, which the tests point at string
// literals.
class SignIn : public ::testing::Test {
protected:
    std::future<Result<OAuthResult>> start(const char* provider, const char* locale)
    {
        return std::async(std::launch::async, [=] { return oauth_flow(provider, locale); });
    }
};

// Follows one sign-in from end to end and compares what each side saw: the browser's URL, the
// page, the result and the requests at the provider. The state comes before the code here and
// after it in the Microsoft test, so the order of the redirect's parameters must not matter.
TEST_F(SignIn, GoogleReturnsAddressTokensAndExpiry)
{
    FakeHttpsServer server([](const std::string& request) {
        return route(request,
            { { "/token#authorization_code",
                  json_reply(R"({"access_token":"g-access","refresh_token":"g-refresh","expires_in":3599})") },
                { "/oauth2/v2/userinfo", json_reply(R"({"email":"ann@example.com","name":"Ann"})") } });
    });
    testing::LocalProvider provider(server.port());
    test::FakeOpener opener;
    auto flow = start("google", "de");
    auto visit = play_browser(opener, [](const std::string& state) { return "state=" + state + "&code=4/0Ab-c"; });
    auto result = flow.get();
    ASSERT_TRUE(result) << result.error().message;

    EXPECT_EQ(result->email, "ann@example.com");
    EXPECT_EQ(result->access_token, "g-access");
    EXPECT_EQ(result->refresh_token, "g-refresh");
    // The expiry is the time of the reply plus 3599 seconds, and the clock moves on before this
    // check, hence the tolerance of 5 seconds.
    EXPECT_NEAR(static_cast<double>(result->expires_at), static_cast<double>(unix_now_secs() + 3599), 5.0);
    EXPECT_EQ(result->provider, "google");
    EXPECT_NE(visit.page.find("Anmeldung erfolgreich"), std::string::npos);

    // The endpoint stands unencoded; the other fill-ins are percent-encoded.
    const std::string& url = visit.authorization_url;
    // The prefix stops just before the port, which is different in each run.
    EXPECT_TRUE(url.starts_with(
        "https://127.0.0.1/o/oauth2/v2/auth?client_id=google-client&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        << url;
    EXPECT_NE(
        url.find("&response_type=code&scope=https%3A%2F%2Fmail.example%2F%20email%20profile&state="), std::string::npos)
        << url;
    EXPECT_TRUE(url.ends_with("&code_challenge_method=S256&access_type=offline&prompt=consent")) << url;
    const std::string& state = visit.parameters["state"];
    EXPECT_EQ(state.size(), 32u);

    auto requests = server.requests();
    // One request for the tokens and one for the user information; the checks below rely on that
    // order.
    ASSERT_EQ(requests.size(), 2u);
    auto exchange = request_body(requests[0]);
    auto form = decode_pairs(exchange);
    // PKCE allows verifiers of 43 to 128 characters.
    EXPECT_EQ(form["code_verifier"].size(), 64u);
    // The challenge is computed again from the verifier that reached the token endpoint, which
    // proves that the browser's URL and the exchange used the same pair.
    EXPECT_EQ(visit.parameters["code_challenge"], pkce_challenge(form["code_verifier"]));
    EXPECT_EQ(exchange,
        "client_id=google-client&client_secret=google-secret-value&code=4%2F0Ab-c&code_verifier="
            + form["code_verifier"] + "&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A"
            + visit.parameters["redirect_uri"].substr(17));
    EXPECT_NE(requests[1].find("Authorization: Bearer g-access\r\n"), std::string::npos);
}

// Three requests are expected: the code exchange, the profile read with the Graph token, and the
// refresh grant that yields the IMAP token. The result mixes their replies. The access token and
// the expiry (1000, not 10) come from the refresh grant, while the refresh token is kept from the
// first exchange because the second reply has none. The address comes from userPrincipalName, as
// mail is null.
TEST_F(SignIn, MicrosoftTakesTheImapTokenFromTheRefreshGrant)
{
    FakeHttpsServer server([](const std::string& request) {
        return route(request,
            { { "/common/oauth2/v2.0/token#authorization_code",
                  json_reply(R"({"access_token":"graph-token","refresh_token":"ms-refresh","expires_in":10})") },
                { "/common/oauth2/v2.0/token#refresh_token",
                    json_reply(R"({"access_token":"imap-token","expires_in":1000})") },
                { "/v1.0/me", json_reply(R"({"mail":null,"userPrincipalName":"bob@contoso.example"})") } });
    });
    testing::LocalProvider provider(server.port());
    test::FakeOpener opener;
    auto flow = start("microsoft", "en");
    auto visit = play_browser(opener, [](const std::string& state) { return "code=M.C1_x&state=" + state; });
    auto answer = flow.get();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->email, "bob@contoso.example");
    EXPECT_EQ(answer->access_token, "imap-token");
    EXPECT_EQ(answer->refresh_token, "ms-refresh");
    EXPECT_NEAR(static_cast<double>(answer->expires_at), static_cast<double>(unix_now_secs() + 1000), 5.0);
    EXPECT_EQ(answer->provider, "microsoft");
    // Unlike Google's redirect URI, this one names localhost and not 127.0.0.1.
    EXPECT_TRUE(visit.parameters["redirect_uri"].starts_with("http://localhost:"));
    EXPECT_TRUE(visit.authorization_url.ends_with("&prompt=select_account"));
    EXPECT_NE(visit.authorization_url.find("&scope=https%3A%2F%2Fgraph.example%2FIMAP.AccessAsUser.All%20https%3A%2F%"
                                           "2Fgraph.example%2FUser.Read%20offline_access&"),
        std::string::npos);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The Microsoft exchange must not send a client secret, not even an empty one.
    EXPECT_EQ(decode_pairs(request_body(requests[0])).count("client_secret"), 0u);
    EXPECT_NE(requests[1].find("Authorization: Bearer graph-token\r\n"), std::string::npos);
}

// The reply "broken" is not an HTTP response, so the profile read fails and the address has to
// come from the claims inside the first access token. The sign-in itself still succeeds, even when
// the claims give no address.
TEST_F(SignIn, MicrosoftFallsBackToTheTokenClaimsWhenGraphFails)
{
    struct Case {
        const char* name;
        std::string claims;
        std::string email;
    };
    // In the second row upn stands first in the JSON but email wins, so the order of the search is
    // fixed by the code and not by the token. In the last row a null email ends the search with an
    // empty address, and upn is not tried.
    const Case cases[] = {
        { "upn", R"({"upn":"carol@contoso.example"})", "carol@contoso.example" },
        { "email before upn", R"({"upn":"u@x","email":"e@x"})", "e@x" },
        { "email null stops the search", R"({"email":null,"upn":"u@x"})", "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Put into the JSON reply below without escaping, which works because the token has only
        // URL-safe base64 characters and dots. It is declared before the server, whose handler
        // refers to it, and so outlives the serving thread.
        std::string graph_token = token_with_claims(row.claims);
        FakeHttpsServer server([&](const std::string& request) {
            return route(request,
                { { "/common/oauth2/v2.0/token#authorization_code",
                      json_reply(R"({"access_token":")" + graph_token + R"(","refresh_token":"r"})") },
                    { "/common/oauth2/v2.0/token#refresh_token", json_reply(R"({"access_token":"imap"})") },
                    { "/v1.0/me", FakeReply { "broken" } } });
        });
        testing::LocalProvider provider(server.port());
        test::FakeOpener opener;
        auto flow = start("microsoft", "en");
        play_browser(opener, [](const std::string& state) { return "code=c&state=" + state; });
        auto answer = flow.get();
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->email, row.email);
    }
}

// The page shows only whether the redirect brought a code. The state check and the provider's
// replies come later, so those rows expect an error in the result together with the page "Sign-in
// successful".
TEST_F(SignIn, FailsWithThePartTextsWhenTheRedirectOrAReplyIsWrong)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> query;
        std::map<std::string, FakeReply> replies;
        std::string error;
        const char* page_title;
    };
    // A missing state gives the same text as a wrong one. The error in the redirect is repeated as
    // it was sent, with "%21" still encoded. The refused token has status 400, yet its body is
    // parsed, so the message can add the provider's own "invalid_grant" to the missing field.
    const Case cases[] = {
        { "state mismatch", [](const std::string&) { return "code=abc&state=forged"; }, {},
            "OAuth state mismatch — possible CSRF attack. Please try again.", "Sign-in successful" },
        { "no state", [](const std::string&) { return "code=abc"; }, {},
            "OAuth state mismatch — possible CSRF attack. Please try again.", "Sign-in successful" },
        { "consent denied", [](const std::string& state) { return "error=access_denied%21&state=" + state; }, {},
            "OAuth error: access_denied%21", "Sign-in failed" },
        { "no code", [](const std::string& state) { return "state=" + state; }, {}, "No authorization code received.",
            "Sign-in failed" },
        { "token refused", [](const std::string& state) { return "code=c&state=" + state; },
            { { "/token#authorization_code", json_reply(R"({"error":"invalid_grant"})", 400) } },
            "Token parse error: missing field `access_token` (the server answered: invalid_grant)",
            "Sign-in successful" },
        { "user information without email", [](const std::string& state) { return "code=c&state=" + state; },
            { { "/token#authorization_code", json_reply(R"({"access_token":"g-secret-access"})") },
                { "/oauth2/v2/userinfo", json_reply(R"({"name":"Ann"})") } },
            "Userinfo parse error: missing field `email`", "Sign-in successful" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHttpsServer server([&](const std::string& request) { return route(request, row.replies); });
        testing::LocalProvider provider(server.port());
        test::FakeOpener opener;
        auto flow = start("google", "en");
        auto visit = play_browser(opener, row.query);
        auto answer = flow.get();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, row.error);
        EXPECT_NE(visit.page.find(row.page_title), std::string::npos);
        // Rows without replies must fail on the redirect alone. An empty request list shows that
        // the code was not sent to the token endpoint, which matters most for the two rows with a
        // bad state.
        if (row.replies.empty()) {
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

// Both calls run on the test's own thread with nobody playing the browser, so they have to fail
// before they wait for a redirect. No server is needed either, hence port 0.
TEST_F(SignIn, StopsBeforeTheBrowserWithoutProviderOrClient)
{
    auto settings = testing::local_settings();
    settings.google_client_id.clear();
    testing::LocalProvider provider(0, settings);
    test::FakeOpener opener;
    auto unconfigured = oauth_flow("google", "en");
    ASSERT_FALSE(unconfigured);
    EXPECT_EQ(unconfigured.error().message,
        "Sign-in with Google is not available: this build has no OAuth client identifier for it.");
    // Provider names are matched with their case: "Google" is unknown although "google" is valid,
    // and the message repeats the name as given.
    auto unknown = start_oauth("Google", std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown OAuth provider: Google");
    // One opener covers both calls, so this check holds for the missing client as well as for the
    // unknown provider.
    EXPECT_TRUE(opener.calls().empty());
}

// The fake opener ends with status 4, which the message has to pass on. The error must come back
// at once, since no redirect will ever arrive.
TEST_F(SignIn, ReportsABrowserThatCannotBeOpened)
{
    testing::LocalProvider provider(0);
    test::FakeOpener failing(4);
    auto answer = start_oauth("microsoft", "en");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "Failed to open browser: xdg-open exited with status 4");
}

// Looks at the JSON text itself, because the order of the members is part of what is checked. The
// token reply has neither a refresh token nor an expiry: the first becomes an empty string, and
// expiresAt is still present.
TEST_F(SignIn, CommandAnswersWithTheFiveMembersInOrder)
{
    FakeHttpsServer server([](const std::string& request) {
        return route(request,
            { { "/token#authorization_code", json_reply(R"({"access_token":"a"})") },
                { "/oauth2/v2/userinfo", json_reply(R"({"email":"ann@example.com"})") } });
    });
    testing::LocalProvider provider(server.port());
    test::FakeOpener opener;
    // The locale is left out here, and the page is expected in English.
    auto command = std::async(std::launch::async, [] { return start_oauth("google", std::nullopt); });
    auto visit = play_browser(opener, [](const std::string& state) { return "code=c&state=" + state; });
    auto answer = command.get();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_NE(visit.page.find("Sign-in successful"), std::string::npos);
    std::string text = to_json_text(*answer);
    // The two checks stop on either side of the expiresAt value, which depends on the clock.
    EXPECT_TRUE(text.starts_with(R"({"email":"ann@example.com","accessToken":"a","refreshToken":"","expiresAt":)"))
        << text;
    EXPECT_TRUE(text.ends_with(R"(,"provider":"google"})")) << text;
}

} // namespace
} // namespace qb::oauth
