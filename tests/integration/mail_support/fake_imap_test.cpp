/*
 * Checks the scripted IMAP server: which rule answers a command, what is logged, and how it cuts,
 * delays, fills and encrypts its answers. Except for TLS, the tests talk to it over a raw socket
 * and compare exact bytes, which an IMAP client would hide by parsing them. Each raw client must
 * read the greeting first, as whatever it leaves unread would turn up in the next comparison. The
 * TLS test uses the Python probe, which does the handshake.
 */
#include "probe.h"
#include "support/mail/fake_imap.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace qb;
using namespace std::chrono_literals;

namespace {

// A raw client: what arrives is compared byte for byte.
class RawClient {
public:
    explicit RawClient(std::uint16_t port)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With a limit of 10 seconds on each read, a server that stays silent makes a test fail
        // instead of hang.
        timeval limit { 10, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // The result is kept and not thrown; connected() lets the test decide.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }

    bool connected() const { return m_connected; }
    // The `!` is there because GCC still warns about an ignored write() result behind a plain cast
    // to void.
    void send(const std::string& text) { (void)!::write(m_fd, text.data(), text.size()); }
    // Everything up to and including `end`, or up to the close (or time-out).
    std::string read_until(const std::string& end)
    {
        // Bytes left from an earlier call are searched first, so several answers that arrive in
        // one read are handed out one by one.
        while (m_buffer.find(end) == std::string::npos) {
            char chunk[65536];
            ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            // Zero means the server closed the connection, a negative value a time-out or an
            // error; only the first sets closed(). Either way the caller gets the partial text,
            // and the buffer is left empty.
            if (got <= 0) {
                m_closed = got == 0;
                return std::exchange(m_buffer, {});
            }
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        // With "a\r\nb\r\n" in the buffer and "\r\n" as `end`, the match is at 1 and the cut at 3:
        // "a\r\n" is returned and "b\r\n" stays for the next call.
        auto cut = m_buffer.find(end) + end.size();
        std::string head = m_buffer.substr(0, cut);
        m_buffer.erase(0, cut);
        return head;
    }
    bool closed() const { return m_closed; }

private:
    int m_fd;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_buffer;
};

Json rule(const std::string& match, Json reply)
{
    // A braced list of pairs that each begin with a string becomes a JSON object, here with the
    // keys `match` and `reply`.
    return { { "match", match }, { "reply", std::move(reply) } };
}

const std::string gmail_greeting = "* OK [CAPABILITY IMAP4rev1 X-GM-EXT-1 AUTH=XOAUTH2] Gimap ready";

TEST(FakeImap, PlaysScriptedAnswersAndLogsCommands)
{
    // Each reply is a list of lines, in which {tag} stands for the tag of the command being
    // answered.
    auto server = test::FakeImap::start({ { "greeting", gmail_greeting },
        { "rules",
            Json::array({ rule("LOGIN ", { "{tag} OK Logged in" }),
                rule("UID FETCH", { "* 1 FETCH (UID 7 X-GM-LABELS (\"\\\\Important\" Work))", "{tag} OK Success" }),
                rule("NOOP", Json::array({ "{tag} NO first" })) }) } });
    ASSERT_TRUE(server.ok()) << server.error().message;
    RawClient client(server->port());
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.read_until("\r\n"), gmail_greeting + "\r\n");
    // A literal written {5} makes the client wait for the `+` line before it sends its 5 bytes;
    // the {3+} below is sent at once, so no second `+` line may appear.
    client.send("a1 LOGIN {5}\r\n");
    EXPECT_EQ(client.read_until("\r\n"), "+ Ready for literal data\r\n");
    client.send("alice {3+}\r\npw!\r\n");
    EXPECT_EQ(client.read_until("\r\n"), "a1 OK Logged in\r\n");
    // Sent in lower case while the rule says "UID FETCH": matching ignores case.
    client.send("a2 uid fetch 7 (X-GM-LABELS)\r\n");
    EXPECT_EQ(client.read_until("a2 OK Success\r\n"),
        "* 1 FETCH (UID 7 X-GM-LABELS (\"\\\\Important\" Work))\r\na2 OK Success\r\n");
    // No rule matches EXPUNGE, so the server's built-in BAD answer is expected.
    client.send("a3 EXPUNGE\r\n");
    EXPECT_EQ(client.read_until("\r\n"), "a3 BAD Unknown command\r\n");
    // In the log a literal is reduced to its length and {3+} becomes {3}, so neither the user name
    // nor the password shows up. The rest keeps its spelling.
    EXPECT_EQ(server->commands(),
        (std::vector<std::string> { "a1 LOGIN {5} {3}", "a2 uid fetch 7 (X-GM-LABELS)", "a3 EXPUNGE" }));
}

TEST(FakeImap, RulesCanAnswerOnlySomeTimes)
{
    // Both rules match NOOP and the earlier one wins until its single use is spent; then the
    // second takes over.
    auto server = test::FakeImap::start({ { "greeting", "* OK ready" },
        { "rules",
            Json::array({ { { "match", "NOOP" }, { "reply", { "{tag} NO not yet" } }, { "times", 1 } },
                rule("NOOP", { "{tag} OK now" }) }) } });
    ASSERT_TRUE(server.ok()) << server.error().message;
    RawClient client(server->port());
    client.read_until("\r\n");
    // Both commands go out in one write, so this also shows that the server splits and answers
    // them in order.
    client.send("a NOOP\r\nb NOOP\r\n");
    EXPECT_EQ(client.read_until("b OK now\r\n"), "a NO not yet\r\nb OK now\r\n");
}

TEST(FakeImap, CutsDelaysAndHugeLiterals)
{
    // 20 << 20 is 20971520, the length that the FETCH line below has to announce.
    constexpr std::size_t huge = 20u << 20;
    // A plain string is sent as a full line, while a `text` item gets no line end. That is how a
    // literal can follow on the same line, and how "* 3 EXI" can break off in the middle of a
    // word.
    auto server = test::FakeImap::start({ { "greeting", "* OK ready" },
        { "rules",
            Json::array({ rule("SELECT", Json::array({ Json { { "text", "* 3 EXI" } }, Json { { "close", true } } })),
                rule("NOOP", Json::array({ Json { { "delay", 0.5 } }, "{tag} OK late" })),
                rule("UID FETCH",
                    Json::array({ Json { { "text", "* 1 FETCH (UID 4 BODY[] " } },
                        Json { { "literal", { { "size", huge } } } }, ")", "{tag} OK done" })) }) } });
    ASSERT_TRUE(server.ok()) << server.error().message;

    RawClient fetching(server->port());
    fetching.read_until("\r\n");
    fetching.send("f UID FETCH 4 BODY.PEEK[]\r\n");
    EXPECT_EQ(fetching.read_until("\r\n"), "* 1 FETCH (UID 4 BODY[] {20971520}\r\n");
    std::string rest = fetching.read_until("f OK done\r\n");
    // What remains is the literal itself, the closing parenthesis line and the tagged line, so the
    // total size proves that no byte of the body is lost or added.
    ASSERT_EQ(rest.size(), huge + std::string(")\r\nf OK done\r\n").size());
    EXPECT_EQ(rest.substr(0, 10), "0123456789");

    RawClient slow(server->port());
    slow.read_until("\r\n");
    auto before = std::chrono::steady_clock::now();
    slow.send("n NOOP\r\n");
    EXPECT_EQ(slow.read_until("\r\n"), "n OK late\r\n");
    // The script delays by 0.5 s; the bound of 400 ms leaves some margin for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 400ms);

    RawClient dropped(server->port());
    dropped.read_until("\r\n");
    dropped.send("s SELECT INBOX\r\n");
    // No line end ever comes, so read_until() returns the fragment when the connection closes.
    // closed() then tells this from a time-out.
    EXPECT_EQ(dropped.read_until("\r\n"), "* 3 EXI");
    EXPECT_TRUE(dropped.closed());
}

TEST(FakeImap, SpeaksTlsAndStarttlsWithTheTestCa)
{
    const Json capability = rule("CAPABILITY", { "* CAPABILITY IMAP4rev1 STARTTLS", "{tag} OK done" });
    const Json login = rule("LOGIN ", { "{tag} OK Logged in" });
    const Json logout = rule("LOGOUT", { "* BYE", "{tag} OK bye" });
    // `tls` encrypts from the first byte, greeting included. The other server starts in plain text
    // and switches only after its OK to STARTTLS has been sent.
    auto implicit = test::FakeImap::start(
        { { "greeting", "* OK ready" }, { "tls", true }, { "rules", Json::array({ capability, login, logout }) } });
    auto upgraded = test::FakeImap::start({ { "greeting", "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready" },
        { "rules",
            Json::array({ rule("STARTTLS", Json::array({ "{tag} OK Begin TLS", Json { { "starttls", true } } })),
                capability, login, logout }) } });
    ASSERT_TRUE(implicit.ok() && upgraded.ok());
    // The pairs hold pointers, so the running servers are not copied.
    for (const auto& [server, mode] : { std::pair { &*implicit, "tls" }, std::pair { &*upgraded, "starttls" } }) {
        Json answer = test::run_probe({ "login", "--port", std::to_string(server->port()), "--mode", mode, "--ca",
            server->ca_file().string(), "--host", "localhost", "--user", "alice", "--password", "pw" });
        EXPECT_TRUE(answer.value("ok", false)) << mode << ": " << answer.dump();
    }
}

} // namespace
