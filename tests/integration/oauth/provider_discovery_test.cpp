// Provider discovery with stand-ins for dig and nslookup first on PATH, and
// the IMAP guess against a listener on 127.0.0.1:993.
#include "oauth/provider_discovery.h"
#include "support/environment.h"
#include "util/unique_fd.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace qb::oauth {
namespace {

// A default-constructed script stands for a tool that succeeds and prints nothing.
struct ToolScript {
    std::string output;
    int exit_code = 0;
};

// Stand-ins for dig and nslookup that print a fixed answer, exit with a fixed
// status and record their arguments, one call per line.
class FakeDnsTools {
public:
    // The scripts are written before PATH changes. The old PATH stays behind the new folder,
    // because the scripts themselves need cat from it.
    FakeDnsTools(ToolScript dig, ToolScript nslookup)
    {
        write_tool("dig", dig);
        write_tool("nslookup", nslookup);
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", m_dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    }

    // The file appears with the first call, so a missing file means that no tool was run.
    std::string calls() const
    {
        auto file = m_dir / "calls";
        return std::filesystem::exists(file) ? test::read_text(file) : std::string();
    }

private:
    // The answer goes into a file of its own that the script prints with cat, so its tabs,
    // newlines and other characters need no shell quoting. Calling dig with "+short MX
    // example.org" adds the line "dig +short MX example.org" to the calls file.
    void write_tool(const std::string& name, const ToolScript& script)
    {
        test::write_text(m_dir / (name + ".out"), script.output);
        auto tool = m_dir / name;
        test::write_text(tool,
            fmt::format("#!/bin/sh\necho \"{} $*\" >> '{}'\ncat '{}'\nexit {}\n", name, (m_dir / "calls").string(),
                (m_dir / (name + ".out")).string(), script.exit_code));
        ::chmod(tool.c_str(), 0755);
    }

    // Declared before m_path and so destroyed after it: the folder outlives the PATH entry that
    // names it.
    test::ScratchDir m_dir;
    // Optional so that it can be filled in the constructor's body, once the scripts exist.
    std::optional<test::ScopedEnv> m_path;
};

// Every key is present, with null where there is no value. The tests compare the JSON as text, so
// a missing key would not pass for a null one.
Json expected_guess(bool found, Json provider_id, Json host, Json port, Json encryption, Json method, Json mx_hosts)
{
    Json answer = Json::object();
    answer["found"] = found;
    answer["providerId"] = provider_id;
    answer["imapHost"] = host;
    answer["imapPort"] = port;
    answer["encryption"] = encryption;
    answer["method"] = method;
    answer["mxHosts"] = mx_hosts;
    return answer;
}

// The exchangers that were looked up are still listed when they lead to no provider.
Json not_found(Json mx_hosts = Json::array())
{
    return expected_guess(false, nullptr, nullptr, nullptr, nullptr, nullptr, mx_hosts);
}

// A match through the exchangers names only the provider; the IMAP host, port and encryption stay
// null.
Json recognised(const char* provider, Json mx_hosts)
{
    return expected_guess(true, provider, nullptr, nullptr, nullptr, "mx_lookup", mx_hosts);
}

// The expected calls show when nslookup is used: after dig fails, or after it succeeds without a
// usable line, such as "single". Exchangers that match no provider are still an answer, so
// nslookup is not run for them. Names lose the preference number and the final dot but keep their
// case, even though "MX01.Mail.Protonmail.CH" has to match without regard to it.
TEST(ProviderDiscovery, RecognisesProvidersFromTheMailExchangers)
{
    struct Case {
        const char* name;
        ToolScript dig;
        ToolScript nslookup;
        Json expected;
        const char* calls;
    };
    const Case cases[] = {
        { "first exchanger matches", { "5 gmail-smtp-in.l.google.com.\n10 alt1.gmail-smtp-in.l.google.com.\n" }, {},
            recognised("gmail", { "gmail-smtp-in.l.google.com", "alt1.gmail-smtp-in.l.google.com" }),
            "dig +short MX example.org\n" },
        { "the second exchanger decides, case kept", { "10 mx.example.org.\n20 MX01.Mail.Protonmail.CH.\n" }, {},
            recognised("protonmail", { "mx.example.org", "MX01.Mail.Protonmail.CH" }), "dig +short MX example.org\n" },
        { "the earlier row wins", { "10 mx.a1.net.t-online.de.\n" }, {},
            recognised("tonline", { "mx.a1.net.t-online.de" }), "dig +short MX example.org\n" },
        { "dig fails: nslookup, preference dropped", { "garbage words\n", 9 },
            { "Server:\t\t127.0.0.53\n\nexample.org\tmail exchanger = 10 mx00.ionos.de.\n" },
            recognised("ionos", { "mx00.ionos.de" }), "dig +short MX example.org\nnslookup -type=mx example.org\n" },
        { "dig prints nothing usable", { "single\n" }, { "Non-authoritative answer:\n", 0 }, not_found(),
            "dig +short MX example.org\nnslookup -type=mx example.org\n" },
        { "no provider, no guess", { "10 mx.example.org.\n" }, {}, not_found({ "mx.example.org" }),
            "dig +short MX example.org\n" },
        { "both tools fail", { "", 1 }, { "", 1 }, not_found(),
            "dig +short MX example.org\nnslookup -type=mx example.org\n" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeDnsTools tools(row.dig, row.nslookup);
        // The expected query for example.org shows that the spaces are trimmed, the domain starts
        // after the last "@" and is put in lower case. The false turns the IMAP guess off, so only
        // the exchangers count.
        auto answer = discover_provider("  Ann@x@Example.ORG  ", false);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(to_json_text(*answer), to_json_text(row.expected));
        EXPECT_EQ(tools.calls(), row.calls);
    }
}

// The fake dig would name a Google exchanger, so a lookup by mistake would show both in the answer
// and in the calls. An address without "@" is an error, while one with an unusable domain is an
// ordinary "not found".
TEST(ProviderDiscovery, RunsNoToolForAnAddressItCannotLookUp)
{
    FakeDnsTools tools({ "10 mx.google.com.\n" }, {});
    auto no_at = discover_provider("ann.example.org", true);
    ASSERT_FALSE(no_at);
    EXPECT_EQ(no_at.error().message, "Invalid email");
    // The domains break the rules for host names in different ways: nothing at all, a leading
    // hyphen, a leading dot, an underscore, a space, and a single label of 254 characters, where
    // DNS allows 63.
    for (const std::string& email : std::vector<std::string> {
             "ann@", "ann@-x.org", "ann@.x.org", "ann@a_b.org", "ann@a b.org", "ann@" + std::string(254, 'a') }) {
        SCOPED_TRACE(email);
        auto answer = discover_provider(email, std::nullopt);
        ASSERT_TRUE(answer);
        EXPECT_EQ(to_json_text(*answer), to_json_text(not_found()));
    }
    // Checked once after the loop, as the file collects the calls of all the addresses.
    EXPECT_EQ(tools.calls(), "");
}

// A listener on 127.0.0.1:993 (the guess always uses the IMAPS port), or none
// when this user may not bind it.
class ImapsListener {
public:
    ImapsListener()
        : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        int reuse = 1;
        // Lets the port be bound again while connections from an earlier test are still in
        // TIME_WAIT.
        setsockopt(m_socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(993);
        // Ports below 1024 usually need a privilege on Linux, and another program may hold this
        // one. Either case leaves m_bound false, which the tests turn into a skip.
        m_bound = bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && listen(m_socket.get(), 4) == 0;
    }
    bool bound() const { return m_bound; }
    // A timeout of 0 only looks and does not wait. The kernel completes connections up to the
    // backlog without an accept(), so a client that has connected shows up here although this
    // class never accepts one.
    bool has_pending_connection() const
    {
        pollfd waiting { m_socket.get(), POLLIN, 0 };
        return poll(&waiting, 1, 0) > 0;
    }

private:
    UniqueFd m_socket;
    bool m_bound = false;
};

TEST(ProviderDiscovery, GuessesTheImapHostOnlyWhenAsked)
{
    ImapsListener listener;
    if (!listener.bound())
        GTEST_SKIP() << "port 993 on 127.0.0.1 cannot be bound here";
    // "imap.localhost" and "mail.localhost" do not resolve; "localhost" does.
    FakeDnsTools tools({ "10 mx.localhost.\n" }, {});

    // The call without a guess has to come first: a connection left in the queue by the guess
    // would make the check for no connection fail.
    auto without_guess = discover_provider("ann@localhost", false);
    ASSERT_TRUE(without_guess);
    EXPECT_EQ(to_json_text(*without_guess), to_json_text(not_found({ "mx.localhost" })));
    EXPECT_FALSE(listener.has_pending_connection());

    // Leaving the choice out means that the guess is made. The listener sends no TLS or IMAP data,
    // so a TCP connection alone is enough for a host to be accepted.
    auto guessed = discover_provider("ann@localhost", std::nullopt);
    ASSERT_TRUE(guessed);
    EXPECT_EQ(to_json_text(*guessed),
        to_json_text(expected_guess(true, nullptr, "localhost", 993, "SSL/TLS", "imap_guess", { "mx.localhost" })));
}

// The inner block closes the probe before the lookup starts. The skip inside it returns from the
// whole test, not just from the block.
TEST(ProviderDiscovery, FindsNothingWhenNoGuessedHostAnswers)
{
    {
        ImapsListener probe;
        if (!probe.bound())
            GTEST_SKIP() << "port 993 on 127.0.0.1 is in use or cannot be bound";
    } // nothing listens there once the probe is gone
    // Both tools succeed with empty output, so there are no exchangers and only the guess,
    // switched on below, could find something.
    FakeDnsTools tools({ "" }, { "" });
    auto answer = discover_provider("ann@localhost", true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(to_json_text(*answer), to_json_text(not_found()));
}

} // namespace
} // namespace qb::oauth
