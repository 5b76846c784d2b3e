// Connection behaviour a real server cannot be made to show: refusals at
// chosen points, dropped and silent connections, oversized answers, and a
// STARTTLS answer with plain text injected after it.
#include "fake_imap_server.h"
#include "imap_client/connection_test.h"
#include "imap_client/folders.h"
#include "imap_client/id_exchange.h"
#include "imap_client/imap_connect.h"
#include "net/tcp.h"
#include "net/tls.h"
#include "support/loopback.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <vector>

namespace qb::imap_client {
namespace {

using namespace std::chrono_literals;
using testing::FakeConnection;
using testing::FakeImapServer;

// The user name and password given here are the ones that the LOGIN lines expected in the tests
// below spell out.
AccountConfig account_on(std::uint16_t port, std::string encryption = "None")
{
    AccountConfig account;
    account.email = "ann@example.org";
    account.imap_host = "127.0.0.1";
    account.imap_port = port;
    account.encryption = std::move(encryption);
    account.username = "ann";
    account.password = "secret";
    return account;
}

std::string address_of(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// The script answers in step with the client: each send replies to the line read just before it.
// ID has a tag of its own, m0, so the numbered tags still start at a1 with LOGIN and go on to a2
// for LIST and a3 for LOGOUT.
TEST(FakeServer, PlainSessionSendsIdLogsInAndListsFolders)
{
    std::vector<std::string> received;
    FakeImapServer server([&](FakeConnection& client) {
        client.send("* OK [CAPABILITY IMAP4rev1 ID IDLE] ready\r\n");
        received.push_back(client.read_line());
        client.send("* ID (\"name\" \"fake\")\r\nm0 OK ID completed.\r\n");
        received.push_back(client.read_line());
        client.send("a1 OK Logged in\r\n");
        received.push_back(client.read_line());
        // Three answers, two folders: Parent is \Noselect and must be left out. The last name
        // comes as a literal, where {4} announces the four octets of "Sent" after the line break,
        // and its attribute is in capitals to show that case does not matter.
        client.send("* LIST (\\HasNoChildren) \"/\" INBOX\r\n"
                    "* LIST (\\Noselect \\HasChildren) \"/\" Parent\r\n"
                    "* LIST (\\HasNoChildren \\SENT) \"/\" {4}\r\nSent\r\n"
                    "a2 OK List completed.\r\n");
        received.push_back(client.read_line());
        client.send("* BYE\r\na3 OK Logout completed.\r\n");
    });
    auto session = imap_connect(account_on(server.port()));
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_FALSE(session->is_tls());
    auto folders = list_folders(*session);
    ASSERT_TRUE(folders) << folders.error().message;
    ASSERT_EQ(folders->size(), 2u);
    EXPECT_EQ((*folders)[1].name, "Sent");
    EXPECT_EQ((*folders)[1].special_use, "sent");
    EXPECT_TRUE(imap_logout(*session));
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], id_command);
    EXPECT_EQ(received[1], "a1 LOGIN \"ann\" \"secret\"\r\n");
    EXPECT_EQ(received[2], "a2 LIST \"\" \"*\"\r\n");
    EXPECT_EQ(received[3], "a3 LOGOUT\r\n");
}

TEST(FakeServer, LongGreetingLongIdAnswerAndStrayTagStillReachLogin)
{
    std::string login;
    FakeImapServer server([&](FakeConnection& client) {
        // A greeting line of more than 9000 octets, with the capability in front of the filler:
        // the client has to take the whole line and still find ID in it.
        client.send("* OK [CAPABILITY ID] " + std::string(9000, 'x') + "\r\n");
        client.read_line(); // ID
        std::string answer;
        // The 25 untagged lines and the m0 completion go out in one write. The client has to get
        // past every one of them before it reads the answer to a1, or it would take an ID line for
        // the LOGIN result.
        for (int line = 0; line < 25; ++line)
            answer += "* ID (\"line\" \"" + std::to_string(line) + "\")\r\n";
        client.send(answer + "m0 OK ID completed.\r\n");
        // Stored before the OK is sent, so once imap_connect has succeeded the test can read it.
        login = client.read_line();
        client.send("a1 OK Logged in\r\n");
    });
    auto session = imap_connect(account_on(server.port()));
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(login, "a1 LOGIN \"ann\" \"secret\"\r\n");
}

TEST(FakeServer, ClosingBeforeTheGreetingReadsDifferentlyByMode)
{
    struct Case {
        const char* encryption;
        const char* cause;
    };
    // The server does the same in both rows. The greeting is read in plain text in either mode, so
    // the message starts alike and just the cause at its end depends on the mode.
    const Case cases[] = { { "None", "connection closed" }, { "STARTTLS", "Connection Lost" } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.encryption);
        FakeImapServer server([](FakeConnection& client) { client.close(); });
        auto session = imap_connect(account_on(server.port(), row.encryption));
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message,
            "Failed to read IMAP greeting from " + address_of(server.port()) + ": " + row.cause);
    }
}

TEST(FakeServer, SilentServersTimeOut)
{
    // A listener that never accepts: once its backlog is full the kernel
    // drops further connection attempts, which then time out.
    auto listener = test::listen_on_loopback(0);
    std::uint16_t port = listener.port;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::vector<UniqueFd> fillers;
    // With a backlog of 0 Linux still queues one finished connection, so three attempts are more
    // than enough to fill it. The sockets are non-blocking because connect would otherwise wait on
    // the attempts that get no answer.
    for (int filler = 0; filler < 3; ++filler)
        fillers.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    for (auto& filler : fillers)
        connect(filler.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);

    // Short limits for both halves of the test. They also run out well before the mute server's
    // read_line gives up, so it is the client that ends the wait.
    ConnectLimits quick { 300ms, 300ms };
    auto unreachable = imap_connect(account_on(port), quick);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(
        unreachable.error().message, "connection timed out: Could not reach " + address_of(port) + " within timeout");

    // Reading without having sent a greeting keeps the connection open and silent. Returning at
    // once would close it, and the client would report a lost connection instead of a timeout.
    FakeImapServer mute([](FakeConnection& client) { client.read_line(); });
    auto silent = imap_connect(account_on(mute.port()), quick);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message,
        "Failed to read IMAP greeting from " + address_of(mute.port()) + ": Connection timed out");
}

TEST(FakeServer, ServerClosingMidAnswerBreaksTheConnection)
{
    FakeImapServer server([](FakeConnection& client) {
        // This greeting does not announce ID, so the first line the client sends is already the
        // LOGIN with tag a1.
        client.send("* OK ready\r\n");
        client.read_line();
        client.send("a1 OK Logged in\r\n");
        client.read_line();
        // The INBOX line is complete, but the second one announces 20 octets and delivers 3 before
        // the close. The client must report the broken connection and not return the one folder it
        // has already read.
        client.send("* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST () \"/\" {20}\r\nabc");
        client.close();
    });
    auto session = imap_connect(account_on(server.port()));
    ASSERT_TRUE(session) << session.error().message;
    auto folders = list_folders(*session);
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error().message, "connection broken: Failed to list folders: Connection Lost");
}

TEST(FakeServer, ListRefusalCarriesNoPrefix)
{
    FakeImapServer server([](FakeConnection& client) {
        client.send("* OK ready\r\n");
        client.read_line();
        client.send("a1 OK Logged in\r\n");
        client.read_line();
        // A tagged NO is a proper answer that leaves the connection intact, so the message must
        // lack the "connection broken: " that the previous test expects for a lost one.
        client.send("a2 NO [SERVERBUG] Internal error\r\n");
    });
    auto session = imap_connect(account_on(server.port()));
    ASSERT_TRUE(session) << session.error().message;
    auto folders = list_folders(*session);
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error().message, "Failed to list folders: No Response: [SERVERBUG] Internal error");
}

TEST(FakeServer, PlainTextInjectedAfterStarttlsIsIgnored)
{
    std::string login;
    FakeImapServer server([&](FakeConnection& client) {
        client.send("* OK [CAPABILITY IMAP4rev1 STARTTLS ID] ready\r\n");
        // STARTTLS is the first command although the greeting announces ID: nothing else is sent
        // in plain text beforehand.
        EXPECT_EQ(client.read_line(), "a1 STARTTLS\r\n");
        // One write, so the injected lines arrive with the OK: a client that
        // kept them would take "a1 OK" as the answer to its LOGIN.
        client.send("a1 OK Begin TLS negotiation now.\r\n* OK [CAPABILITY IMAP4rev1]\r\na1 OK Logged in\r\n");
        if (!client.start_tls())
            return;
        // Tags start again at a1 inside TLS, which is why the injected "a1 OK" would fit this
        // command. LOGIN being the first line here also shows that the ID capability from the
        // plain greeting was not carried over.
        login = client.read_line();
        // The true answer is a refusal, so a session that opens could only have come from the
        // injected OK.
        client.send("a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    });
    auto account = account_on(server.port(), "STARTTLS");
    account.skip_cert_check = true;
    auto session = imap_connect(account);
    ASSERT_FALSE(session);
    EXPECT_EQ(
        session.error().message, "authentication failed: No Response: [AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_EQ(login, "a1 LOGIN \"ann\" \"secret\"\r\n");
}

TEST(FakeServer, RefusalsBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::string auth_method;
        std::string password;
        const char* error;
    };
    // The first row lacks the token its method needs. In the second, a line feed inside the quoted
    // password would end the LOGIN line early and make the rest of it a new command.
    const Case cases[] = {
        { "oauth2 without a token", "oauth2", "secret", "OAuth2 selected but no access token provided" },
        { "line feed in the password", "password", "sec\nret",
            "authentication failed: Invalid character in input: '\\n'" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Differs from the empty string expected at the end, so the test also fails if the client
        // never connects and the script never runs.
        std::string after_greeting = "unset";
        {
            FakeImapServer server([&](FakeConnection& client) {
                client.send("* OK ready\r\n");
                after_greeting = client.read_line();
            });
            auto account = account_on(server.port());
            account.auth_method = row.auth_method;
            account.password = row.password;
            auto session = imap_connect(account);
            ASSERT_FALSE(session);
            EXPECT_EQ(session.error().message, row.error);
        } // the server has seen the connection end
        // An empty result from read_line means that not a single byte came after the greeting. The
        // inner block matters: leaving it joins the script's thread, so the value is final when it
        // is compared.
        EXPECT_EQ(after_greeting, "");
    }
}

TEST(FakeServer, TcpAndTlsFailuresNameTheAddress)
{
    // The greeting arrives where the client expects the server's part of the handshake. The read
    // after it keeps the connection open meanwhile, so that the failure comes from the greeting
    // and not from a close.
    FakeImapServer plain_server([](FakeConnection& client) {
        client.send("* OK plain IMAP\r\n");
        client.read_line();
    });
    auto tls_on_plain = imap_connect(account_on(plain_server.port(), "SSL/TLS"));
    ASSERT_FALSE(tls_on_plain);
    // Compares just the start, since the text after the address comes from the TLS library. The
    // unresolved name below is treated alike for the resolver's text.
    EXPECT_TRUE(
        tls_on_plain.error().message.starts_with("TLS handshake failed with " + address_of(plain_server.port()) + ": "))
        << tls_on_plain.error().message;

    std::uint16_t closed_port = test::listen_on_loopback(1).port; // closed again at once
    auto refused = imap_connect(account_on(closed_port));
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error().message, "connection refused: Server " + address_of(closed_port) + " refused the connection");

    // The .invalid ending is reserved and never resolves, so no connection to port 993 is
    // attempted.
    auto account = account_on(993);
    account.imap_host = "nonexistent.invalid";
    auto unresolved = imap_connect(account);
    ASSERT_FALSE(unresolved);
    EXPECT_TRUE(unresolved.error().message.starts_with("connection refused: Could not connect to "
                                                       "nonexistent.invalid:993: "))
        << unresolved.error().message;
}

TEST(FakeServer, ConnectionTestAnswersCompactJson)
{
    FakeImapServer server([](FakeConnection& client) {
        client.send("* OK ready\r\n");
        client.read_line();
        client.send("a1 OK Logged in\r\n");
        client.read_line();
        client.close(); // no answer to LOGOUT: still a success
    });
    auto answer = test_source_connection(account_on(server.port()));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(to_json_text(*answer), R"({"ok":true,"message":"Connection successful."})");

    FakeImapServer refusing([](FakeConnection& client) {
        client.send("* OK ready\r\n");
        client.read_line();
        client.send("a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    });
    // A login the server refuses is still a completed test: the call succeeds and the refusal is
    // told by "ok":false in its answer, which is why the result itself is asserted to be true.
    auto refused = test_destination_connection(account_on(refusing.port()));
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ(to_json_text(*refused),
        R"({"ok":false,"message":"authentication failed: No Response: [AUTHENTICATIONFAILED] Authentication failed."})");
}

TEST(FakeServer, TlsFailuresAfterAnUncheckedHandshakeAreNotBlamedOnTheCertificate)
{
    FakeImapServer server([](FakeConnection& client) {
        client.send("* OK ready\r\n");
        client.read_line();
        client.send("a1 OK Begin TLS negotiation now.\r\n");
        if (!client.start_tls())
            return;
        // Sent in place of an encrypted record, so the handshake succeeds and the client fails on
        // its first read afterwards, while it waits for the answer to LOGIN.
        client.send_raw("a1 OK not a TLS record\r\n");
        client.read_line();
    });
    auto account = account_on(server.port(), "STARTTLS");
    account.skip_cert_check = true; // the certificate is self-signed
    auto session = imap_connect(account);
    ASSERT_FALSE(session);
    // OpenSSL's own error texts begin with "error:". The failure must be passed on as such, with
    // no hint at the certificate, which was not checked.
    EXPECT_TRUE(session.error().message.starts_with("authentication failed: error:")) << session.error().message;
    EXPECT_EQ(session.error().message.find("certificate"), std::string::npos) << session.error().message;
}

TEST(FakeServer, WritingToAClosedTlsPeerIsAnErrorNotASignal)
{
    FakeImapServer server([](FakeConnection& client) {
        client.start_tls();
        client.close();
    });
    // Built from the network layer and not with imap_connect, because the test needs the
    // descriptor and the stream. The number is kept in fd before the socket moves into the stream,
    // which uses it from then on.
    auto socket = net::tcp_connect("127.0.0.1", server.port(), test::wait_limit);
    ASSERT_TRUE(socket);
    const int fd = socket->get();
    net::set_io_timeouts(fd, test::wait_limit, test::wait_limit);
    auto context = net::TlsContext::create(net::CertificateCheck::skip);
    ASSERT_TRUE(context);
    auto stream = net::TlsStream::handshake(std::move(socket).value(), *context, "127.0.0.1");
    ASSERT_TRUE(stream) << stream.error().message;
    // The default SIGPIPE action would end this test program.
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    // Once the server's close has arrived, the first write may still be taken
    // in; the peer answers it with a reset, after which a write must fail.
    ASSERT_TRUE(test::eventually([fd] { return test::socket_shows(fd, POLLRDHUP); }));
    auto written = (*stream)->write_all(std::string(64 * 1024, 'x'));
    // A first write that was refused already proves the point. If it was taken, the second has to
    // wait until the reset shows on the socket, or it could be taken too; written then holds the
    // second result.
    if (written) {
        ASSERT_TRUE(test::eventually([fd] { return test::socket_shows(fd, POLLERR | POLLHUP); }));
        written = (*stream)->write_all(std::string(64 * 1024, 'x'));
    }
    EXPECT_FALSE(written);
}

} // namespace
} // namespace qb::imap_client
