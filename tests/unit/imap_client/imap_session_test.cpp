/*
 * Runs ImapSession against scripted server bytes over a local socket pair, then checks both what
 * the caller gets and what the client wrote. The server's bytes are queued before the session
 * starts, so each script must already use the tags the session will assign, beginning with a1.
 * Commands pass through run, or through send followed by finish for pipelining, while login,
 * XOAUTH2 and logout are tested through their own entry points. The last test needs no connection
 * and covers how an ImapError becomes text and a scope.
 */
#include "imap_client/imap_quote.h"
#include "imap_client/imap_session.h"
#include "util/base64.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace qb::imap_client {
namespace {

// A session over one end of a socket pair; the test plays the server on the
// other end with bytes written up front (the session reads them in order).
struct Conversation {
    // Holding this end open keeps the connection alive for the session; closing it early would
    // make the client's writes fail.
    UniqueFd server;
    ImapSession session;

    // Everything is sent from the test's own thread before the client reads, so the script has to
    // fit in the socket buffer or send would block.
    static Conversation start(std::string_view server_bytes, bool close_after = false)
    {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        UniqueFd server(ends[0]);
        UniqueFd client(ends[1]);
        EXPECT_EQ(
            send(server.get(), server_bytes.data(), server_bytes.size(), 0), static_cast<ssize_t>(server_bytes.size()));
        // Shutting down only the write side gives the client end of file after the queued bytes,
        // while its own commands can still be written and read back. Without this, a script with
        // no tagged answer would leave the client waiting.
        if (close_after)
            shutdown(server.get(), SHUT_WR);
        return { std::move(server), ImapSession(std::make_unique<net::SocketStream>(std::move(client))) };
    }

    // Everything the client has written so far.
    std::string client_bytes()
    {
        std::string received;
        char buffer[4096];
        ssize_t size;
        // MSG_DONTWAIT makes recv return -1 once nothing is queued, which ends the loop instead of
        // blocking on the open socket. The bytes are consumed, so a second call returns only what
        // was written since.
        while ((size = recv(server.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.append(buffer, static_cast<std::size_t>(size));
        return received;
    }
};

TEST(ImapSession, CollectsUntaggedResponsesAndSkipsLinesNotTaggedForTheCommand)
{
    // The m0 answer belongs to no command of this session and the continuation was not asked for,
    // so both are dropped. The {5} literal is I, n, CR, LF and x: its line break is data and must
    // not end the response.
    auto talk = Conversation::start("* 3 EXISTS\r\n"
                                    "m0 OK ID completed.\r\n"
                                    "+ stray continuation\r\n"
                                    "* LIST () \"/\" {5}\r\nIn\r\nx\r\n"
                                    "a1 OK done\r\n"
                                    "a2 OK again\r\n");
    auto responses = talk.session.run("NOOP");
    ASSERT_TRUE(responses) << responses.error().message;
    ASSERT_EQ(responses->size(), 2u);
    EXPECT_TRUE((*responses)[0].word_at(1, "EXISTS"));
    EXPECT_TRUE((*responses)[1].word_at(0, "LIST"));
    // The values are LIST, the empty attribute list, the delimiter and then the name, which puts
    // the literal at index 3.
    EXPECT_EQ((*responses)[1].values[3].text, "In\r\nx");
    // Reading stopped at the a1 line, so the second run starts directly at its own tagged answer
    // and collects nothing.
    auto again = talk.session.run("NOOP");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(talk.client_bytes(), "a1 NOOP\r\na2 NOOP\r\n");
}

// Pipelined commands go out in one write; each answer, read in order, goes
// to its own command's handler, a refusal to its own command alone.
TEST(ImapSession, SendsCommandsTogetherAndFinishesEachInOrder)
{
    auto talk = Conversation::start("* 2 EXISTS\r\na1 OK opened\r\n"
                                    "* 1 FETCH (UID 7)\r\na2 NO not now\r\n"
                                    "* 5 EXISTS\r\na3 OK opened\r\n");
    const std::vector<std::string> commands { "EXAMINE A", "UID FETCH 1:* (UID)", "EXAMINE B" };
    auto tags = talk.session.send(commands);
    ASSERT_TRUE(tags) << tags.error().message;
    EXPECT_EQ(*tags, (std::vector<std::string> { "a1", "a2", "a3" }));
    // All three commands are already on the wire here, before any answer has been read.
    EXPECT_EQ(talk.client_bytes(), "a1 EXAMINE A\r\na2 UID FETCH 1:* (UID)\r\na3 EXAMINE B\r\n");
    std::vector<std::string> seen[3];
    std::vector<bool> succeeded;
    for (std::size_t index = 0; index < tags->size(); ++index) {
        // Finish must be called in the order of the tags, because the untagged responses before
        // each tagged line belong to that command. The handler runs for each of them, even when
        // the command is refused afterwards.
        auto done = talk.session.finish((*tags)[index], [&](Response&& response) -> Result<void, ImapError> {
            seen[index].push_back(response.values.front().text);
            return {};
        });
        succeeded.push_back(done.ok());
    }
    EXPECT_EQ(succeeded, (std::vector<bool> { true, false, true }));
    // The handler stores the first value, the number in front of EXISTS or FETCH, so seen[1] holds
    // "1" although its command got NO.
    EXPECT_EQ(seen[0], std::vector<std::string> { "2" });
    EXPECT_EQ(seen[1], std::vector<std::string> { "1" });
    EXPECT_EQ(seen[2], std::vector<std::string> { "5" });
}

TEST(ImapSession, TurnsTheTaggedStatusIntoAnErrorKind)
{
    struct Case {
        const char* answer;
        ImapErrorKind kind;
        const char* message;
    };
    // The status word is matched in any letter case and the rest of the line is kept, bracketed
    // code included. An empty remainder still leaves the "No Response: " prefix, and an unknown
    // status word is a parse error rather than a refusal.
    const Case cases[] = {
        { "a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", ImapErrorKind::no,
            "No Response: [AUTHENTICATIONFAILED] Authentication failed." },
        { "a1 BAD Error in IMAP command\r\n", ImapErrorKind::bad, "Bad Response: Error in IMAP command" },
        { "a1 no lower case\r\n", ImapErrorKind::no, "No Response: lower case" },
        { "a1 NO\r\n", ImapErrorKind::no, "No Response: " },
        { "a1 MAYBE later\r\n", ImapErrorKind::parse, "Unable to parse status response" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.answer);
        auto talk = Conversation::start(row.answer);
        auto result = talk.session.run("NOOP");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, row.kind);
        EXPECT_EQ(result.error().message, row.message);
    }
}

TEST(ImapSession, QuotesLoginArgumentsAndRefusesLineBreaksBeforeSending)
{
    auto talk = Conversation::start("a1 OK Logged in\r\n");
    // Quotes and backslashes are escaped with a backslash, while the two UTF-8 octets of the last
    // letter pass through unchanged.
    ASSERT_TRUE(talk.session.login("ann \"x\"", "p\\w\xC3\xA4"));
    EXPECT_EQ(talk.client_bytes(), "a1 LOGIN \"ann \\\"x\\\"\" \"p\\\\w\xC3\xA4\"\r\n");

    auto refused = Conversation::start("a1 OK\r\n");
    // The input holds both kinds of line break and the message names the first one met. An
    // unescaped line break would end the command line early, so nothing may be written, not even a
    // part of the command.
    auto result = refused.session.login("ann", "pass\nword\r");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImapErrorKind::invalid_character);
    EXPECT_EQ(result.error().message, "Invalid character in input: '\\n'");
    EXPECT_EQ(refused.client_bytes(), "");
    EXPECT_EQ(quote_imap_string("a\rb").error().message, "Invalid character in input: '\\r'");
}

TEST(ImapSession, AnswersEveryXoauth2ContinuationWithTheSameString)
{
    // The literal is split after \x01 because the following "a" is a hex digit and would be read
    // as part of the escape.
    const std::string xoauth2 = "user=ann@example.org\x01"
                                "auth=Bearer tok\x01\x01";
    const std::string encoded = base64::encode(xoauth2);
    // The first continuation is empty and the second carries the server's error data, yet both get
    // the same encoded string. Only after the second reply does the tagged NO arrive, and its text
    // becomes the error; the untagged line between them needs no answer.
    auto talk = Conversation::start("+ \r\n"
                                    "* CAPABILITY IMAP4rev1\r\n"
                                    "+ eyJzdGF0dXMiOiI0MDEifQ==\r\n"
                                    "a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    auto result = talk.session.authenticate_xoauth2(xoauth2);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No Response: [AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_EQ(talk.client_bytes(), "a1 AUTHENTICATE XOAUTH2\r\n" + encoded + "\r\n" + encoded + "\r\n");

    auto accepted = Conversation::start("+\r\na1 OK Logged in\r\n");
    EXPECT_TRUE(accepted.session.authenticate_xoauth2(xoauth2));

    // Continuation text that is not valid base64 ends the exchange with a parse error, although an
    // OK line follows it.
    auto garbled = Conversation::start("+ not base64!\r\na1 OK\r\n");
    auto failed = garbled.session.authenticate_xoauth2(xoauth2);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ImapErrorKind::parse);
    EXPECT_EQ(failed.error().message, "Unable to parse authentication response");
}

TEST(ImapSession, LogoutAcceptsByeAndReportsALostConnection)
{
    auto talk = Conversation::start("* BYE Logging out\r\na1 OK Logout completed.\r\n");
    EXPECT_TRUE(imap_logout(talk.session));

    // BYE alone does not complete the logout: the tagged answer is still awaited, and end of file
    // before it is an error.
    auto closed = Conversation::start("* BYE\r\n", true);
    auto result = imap_logout(closed.session);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Logout failed: Connection Lost");
}

TEST(ImapErrorText, PrefixesEverythingButServerRefusals)
{
    struct Case {
        ImapError error;
        const char* text;
    };
    // Only NO and BAD leave the connection usable, so only they go without the "connection broken:
    // " prefix. The position stored in a parse error does not show up in this text.
    const Case cases[] = {
        { no_response("[NONEXISTENT] Mailbox doesn't exist: X"),
            "Failed to examine folder 'X': No Response: [NONEXISTENT] Mailbox doesn't exist: X" },
        { bad_response("Invalid messageset"), "Failed to examine folder 'X': Bad Response: Invalid messageset" },
        { { ImapErrorKind::io, "Connection timed out" },
            "connection broken: Failed to examine folder 'X': Connection timed out" },
        { { ImapErrorKind::tls, "error:0A000126:SSL routines::unexpected eof while reading" },
            "connection broken: Failed to examine folder 'X': error:0A000126:SSL routines::unexpected eof while "
            "reading" },
        { connection_lost(), "connection broken: Failed to examine folder 'X': Connection Lost" },
        { parse_error(unexpected_response, { ParseErrorKind::value, 9, ")" }),
            "connection broken: Failed to examine folder 'X': Encountered unexpected parse response" },
        { invalid_character('\n'),
            "connection broken: Failed to examine folder 'X': Invalid character in input: '\\n'" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(imap_error_text(row.error, "Failed to examine folder 'X'"), row.text);
        // The same text, and the scope callers decide by: a refusal spoils
        // what the command was about, anything else the connection.
        Error failure = imap_failure(row.error, "Failed to examine folder 'X'", ErrorScope::folder);
        EXPECT_EQ(failure.message, row.text);
        bool refused = row.error.kind == ImapErrorKind::no || row.error.kind == ImapErrorKind::bad;
        EXPECT_EQ(failure.scope, refused ? ErrorScope::folder : ErrorScope::connection);
        // Adding context must not change the scope, or a caller could mistake a broken connection
        // for a folder problem.
        EXPECT_EQ(failure.with_context("Export").scope, failure.scope);
    }
    EXPECT_EQ(auth_failed_text(no_response("bad")), "authentication failed: No Response: bad");
}

} // namespace
} // namespace qb::imap_client
