// The redirect listener with a raw socket playing the browser: what it
// answers, what it decides, and its limits.
#include "oauth/redirect_listener.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <future>

namespace qb::oauth {
namespace {

using namespace std::chrono_literals;

// Shared because a missing state, a wrong one and one beyond the read limit all end in this same
// error.
constexpr const char* mismatch = "OAuth state mismatch — possible CSRF attack. Please try again.";

// The connection completes in the kernel's queue, so it succeeds even if the listener has not
// called accept yet.
UniqueFd connect_to(const RedirectListener& listener)
{
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.port);
    EXPECT_EQ(connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return socket;
}

std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t received;
    // Ends when the listener closes the connection or on an error, so a reply is complete only
    // once the other side has closed.
    while ((received = recv(fd, buffer, sizeof buffer, 0)) > 0)
        text.append(buffer, static_cast<std::size_t>(received));
    return text;
}

struct Served {
    Result<std::string> code;
    std::string reply;
};

// Sends `request` (or nothing) on one connection, then closes its sending side.
Served serve(const std::string& request, std::string_view locale = "en", RedirectLimits limits = {})
{
    auto listener = bind_loopback();
    EXPECT_TRUE(listener);
    // The wait blocks until a browser connects, so it runs on its own thread while this one plays
    // the browser. It borrows the listener, locale and limits by reference, so its result must be
    // collected before this function returns.
    auto waiting = std::async(std::launch::async, [&] { return wait_for_redirect(*listener, "S1", locale, limits); });
    UniqueFd browser = connect_to(*listener);
    send(browser.get(), request.data(), request.size(), MSG_NOSIGNAL);
    // Closing only the sending side lets the listener see the end of the request, even an empty
    // one, while the reply can still be read.
    shutdown(browser.get(), SHUT_WR);
    std::string reply = read_all(browser.get());
    return { waiting.get(), reply };
}

TEST(RedirectQuery, TakesCodeStateAndErrorFromTheRequestLine)
{
    struct Case {
        const char* request;
        std::optional<std::string> code, state, error;
    };
    // Values stay as sent, without percent or plus decoding. The last of two equal names wins, a
    // name without "=" has an empty value, and names are case-sensitive. A value is split off at
    // the first "=", so "state=b=c" gives "b=c", while a second "?" ends the query.
    const Case cases[] = {
        { "GET /?code=a%2Fb&state=S&scope=x HTTP/1.1\r\n", "a%2Fb", "S", std::nullopt },
        { "GET /?code=1&code=2&state HTTP/1.1\r\n", "2", "", std::nullopt },
        { "GET /callback?error=access_denied+x&state=S?code=no HTTP/1.1\r\n", std::nullopt, "S", "access_denied+x" },
        { "GET /?Code=a&state=b=c HTTP/1.1\r\n", std::nullopt, "b=c", std::nullopt },
        { "GET / HTTP/1.1\r\n", std::nullopt, std::nullopt, std::nullopt },
        { "GET\r\ncode=x", std::nullopt, std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.request);
        auto query = parse_redirect_request(row.request);
        EXPECT_EQ(query.code, row.code);
        EXPECT_EQ(query.state, row.state);
        EXPECT_EQ(query.error, row.error);
    }
}

TEST(WaitForRedirect, AnswersThePageThenDecides)
{
    struct Case {
        const char* name;
        const char* request;
        std::string outcome; // the code, or the error text
        bool succeeds;
        const char* page_title;
    };
    // The page depends on the code and error alone, and the state is checked afterwards. That is
    // why a wrong state still shows the success page although the call fails, and why a missing
    // state hides the provider's error.
    const Case cases[] = {
        { "code and state", "GET /?code=C-1&state=S1 HTTP/1.1\r\n\r\n", "C-1", true, "Sign-in successful" },
        { "wrong state shows success", "GET /?code=C-1&state=S2 HTTP/1.1\r\n\r\n", mismatch, false,
            "Sign-in successful" },
        { "state checked before error", "GET /?error=denied HTTP/1.1\r\n\r\n", mismatch, false, "Sign-in failed" },
        { "provider error", "GET /?error=access_denied&code=C&state=S1 HTTP/1.1\r\n\r\n", "OAuth error: access_denied",
            false, "Sign-in failed" },
        { "no code", "GET /?state=S1 HTTP/1.1\r\n\r\n", "No authorization code received.", false, "Sign-in failed" },
        { "closed without a request", "", mismatch, false, "Sign-in failed" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto served = serve(row.request);
        ASSERT_EQ(served.code.ok(), row.succeeds);
        EXPECT_EQ(row.succeeds ? *served.code : served.code.error().message, row.outcome);
        EXPECT_TRUE(served.reply.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                             "Content-Length: "));
        // The 4 skips the empty line itself, so the announced length is compared with exactly the
        // bytes that follow the headers.
        auto body_start = served.reply.find("\r\n\r\n") + 4;
        EXPECT_NE(served.reply.find("Content-Length: " + std::to_string(served.reply.size() - body_start)
                      + "\r\nConnection: close\r\n\r\n<!DOCTYPE html>"),
            std::string::npos);
        EXPECT_NE(served.reply.find(row.page_title), std::string::npos);
    }
}

TEST(WaitForRedirect, ReadsOnlyTheFirstBytesOfTheFirstConnection)
{
    // Past 4096 bytes nothing is read: a state there is never seen.
    std::string request = "GET /?code=C&x=" + std::string(5000, 'x') + "&state=S1 HTTP/1.1\r\n\r\n";
    // The state starts at byte 5015, after 15 bytes of request and 5000 of filler, so it counts as
    // missing.
    auto served = serve(request);
    ASSERT_FALSE(served.code);
    EXPECT_EQ(served.code.error().message, mismatch);
}

TEST(WaitForRedirect, GivesUpOnASilentBrowserOrNoBrowser)
{
    auto listener = bind_loopback();
    ASSERT_TRUE(listener);
    RedirectLimits limits { 300ms, 20ms, 300ms };
    auto waiting = std::async(std::launch::async, [&] { return wait_for_redirect(*listener, "S1", "fr", limits); });
    // Must stay open until the result is in: a closed connection would read as an empty request
    // and end in the state error instead of a failed read.
    UniqueFd silent = connect_to(*listener);
    auto silent_result = waiting.get();
    ASSERT_FALSE(silent_result);
    EXPECT_TRUE(silent_result.error().message.starts_with("Read failed: ")) << silent_result.error().message;

    auto started = std::chrono::steady_clock::now();
    // The same listener is used again, so a failed wait must leave it able to wait once more.
    auto nobody = wait_for_redirect(*listener, "S1", "fr", limits);
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.error().message,
        "Anmeldung abgebrochen: Das Browser-Fenster wurde geschlossen oder die Zeit ist abgelaufen.");
    // Only a lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST(WaitForRedirect, SilentBrowserFailsAfterFiveSecondsByDefault)
{
    auto listener = bind_loopback();
    ASSERT_TRUE(listener);
    auto waiting = std::async(std::launch::async, [&] { return wait_for_redirect(*listener, "S1", "en"); });
    UniqueFd silent = connect_to(*listener);
    // Taken after connecting, so the listener may already have been reading for a moment. The
    // bound of 4900 ms leaves room for that below the default of five seconds.
    auto started = std::chrono::steady_clock::now();
    auto result = waiting.get();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Read failed: "));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4900ms);
}

} // namespace
} // namespace qb::oauth
