/*
 * Checks the Dovecot test server itself: logins over plain IMAP, STARTTLS and TLS, its folder
 * list, its shutdown and the users it refuses. Logins and listings go through the Python probe,
 * while a bare TCP connect tells whether a port is still being listened on. The login and listing
 * tests use the shared server; the tests about starting and stopping launch their own, so that
 * ending it does not disturb the others.
 */
#include "probe.h"
#include "runtime/process.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace qb;

namespace {

// A completed TCP connect is enough for true; no IMAP is spoken. Nothing listening on the loopback
// port gives false.
bool port_accepts(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

TEST(TestDovecot, AcceptsLoginsOverEveryTransport)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    const std::string plain = std::to_string(server->port());
    const std::string tls = std::to_string(server->tls_port());
    const std::string ca = server->ca_file().string();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool ok;
    };
    // Each row holds the options after `login`, and leaves out those where the probe's default
    // will do. The last row uses the port of the STARTTLS row before it with the same user and
    // password but no TLS, so its success shows that the certificate's name is what makes that row
    // fail.
    const std::vector<Case> cases {
        { "plain", { "--port", plain, "--mode", "plain", "--user", "alice", "--password", "alice-secret" }, true },
        { "STARTTLS by name",
            { "--port", plain, "--mode", "starttls", "--ca", ca, "--host", "localhost", "--user", "bob", "--password",
                "bob-secret" },
            true },
        { "TLS by address",
            { "--port", tls, "--mode", "tls", "--ca", ca, "--user", "alice", "--password", "alice-secret" }, true },
        { "XOAUTH2, good token",
            { "--port", tls, "--mode", "tls", "--ca", ca, "--user", "alice", "--token", server->token("alice") },
            true },
        { "XOAUTH2, another user's token",
            { "--port", tls, "--mode", "tls", "--ca", ca, "--user", "alice", "--token", server->token("bob") }, false },
        { "XOAUTH2, unknown token",
            { "--port", tls, "--mode", "tls", "--ca", ca, "--user", "alice", "--token", "not-a-token" }, false },
        { "wrong password", { "--port", plain, "--user", "alice", "--password", "wrong" }, false },
        { "password as token", { "--port", plain, "--user", "alice", "--token", "alice-secret" }, false },
        { "certificate for another name, TLS",
            { "--port", std::to_string(server->wrong_name_tls_port()), "--mode", "tls", "--ca", ca, "--host",
                "localhost", "--user", "alice", "--password", "alice-secret" },
            false },
        { "certificate for another name, STARTTLS",
            { "--port", std::to_string(server->wrong_name_port()), "--mode", "starttls", "--ca", ca, "--host",
                "localhost", "--user", "alice", "--password", "alice-secret" },
            false },
        { "same port, no certificate check",
            { "--port", std::to_string(server->wrong_name_port()), "--mode", "plain", "--user", "alice", "--password",
                "alice-secret" },
            true },
    };
    for (const auto& test_case : cases) {
        std::vector<std::string> arguments { "login" };
        arguments.insert(arguments.end(), test_case.arguments.begin(), test_case.arguments.end());
        Json answer = test::run_probe(arguments);
        // An answer without `ok`, such as {"error": ...}, counts as a refused login; the dump then
        // shows the reason.
        EXPECT_EQ(answer.value("ok", false), test_case.ok) << test_case.what << ": " << answer.dump();
    }
}

TEST(TestDovecot, ListsSpecialUseFolders)
{
    auto* server = test::shared_dovecot();
    ASSERT_NE(server, nullptr);
    // at() throws when the answer has no `folders`, so a failed probe ends the test here.
    Json folders = test::probe_as(*server, "alice", { "list" }).at("folders");
    // These are the LIST answers as sent, attributes and separator included. The last name is in
    // quotes because it contains a space.
    for (const char* expected : { R"((\HasNoChildren \Sent) "/" Sent)", R"((\HasNoChildren \Drafts) "/" Drafts)",
             R"((\HasNoChildren \Junk) "/" Junk)", R"((\HasNoChildren \Trash) "/" Trash)",
             R"((\HasNoChildren \Archive) "/" Archive)", R"((\HasNoChildren \All) "/" "Virtual/All Mail")" }) {
        // Only presence is checked: the order is free and further folders, such as INBOX, may be
        // there.
        EXPECT_NE(std::find(folders.begin(), folders.end(), expected), folders.end()) << expected;
    }
}

TEST(TestDovecot, OwnServerStopsAndFreesItsPorts)
{
    // The quotes and spaces in the password have to survive both the server's password file and
    // the quoting in the LOGIN command.
    auto started = test::Dovecot::start({ { "carol", "carol \"secret\" with spaces" } });
    ASSERT_TRUE(started.ok()) << started.error().message;
    // Both ports are noted now, since they are needed after the server has stopped.
    const auto port = started->port();
    const auto tls_port = started->tls_port();
    Json answer = test::run_probe(
        { "login", "--port", std::to_string(port), "--user", "carol", "--password", "carol \"secret\" with spaces" });
    EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
    // The list given to start() is the full set of users: alice, known to the shared server,
    // cannot log in here.
    EXPECT_FALSE(
        test::run_probe({ "login", "--port", std::to_string(port), "--user", "alice", "--password", "alice-secret" })
            .value("ok", false));
    ASSERT_TRUE(started->stop().ok());
    EXPECT_FALSE(port_accepts(port));
    EXPECT_FALSE(port_accepts(tls_port));
}

TEST(TestDovecot, StopsWhenItsOwnerDiesWithoutStoppingIt)
{
    runtime::ProcessOptions sleeper_options;
    // Ended by the test (or by its Child's end), never by itself first.
    sleeper_options.argv = { "sleep", "infinity" };
    // This process stands in for the owner, so the test can kill an owner without ending itself.
    auto owner = runtime::Child::spawn(sleeper_options);
    ASSERT_TRUE(owner.ok()) << owner.error().message;
    test::ScratchDir root;
    runtime::ProcessOptions start;
    // The helper is called directly and not through Dovecot::start(), so no object in this test
    // would stop the server. The owner's pid is the only link it gets.
    start.argv = { test::mail_python().string(), test::mail_helper("dovecot.py").string(), "start", "--root",
        root.path().string(), "--owner-pid", std::to_string(owner->pid()) };
    // The start command returns while the server keeps running, and prints a JSON description from
    // which the port is read.
    auto started = runtime::run_capture(start, test::wait_limit);
    ASSERT_TRUE(started.ok() && started->status.success()) << (started.ok() ? started->err : "");
    auto description = parse_json(started->out);
    ASSERT_TRUE(description.ok());
    const auto port = description->at("imap_port").get<std::uint16_t>();
    // Shows that the port was open at first; without this, a server that never came up would also
    // pass the final check.
    EXPECT_TRUE(port_accepts(port));

    ASSERT_TRUE(owner->kill().ok());
    // A killed child keeps its pid as a zombie until it is waited for, and could still look alive
    // to a process that checks that pid.
    ASSERT_TRUE(owner->wait().ok());
    // The server ends some time after its owner, so the port is polled and not checked once.
    EXPECT_TRUE(test::eventually([port] { return !port_accepts(port); }));
}

TEST(TestDovecot, RefusesUserNamesAndPasswordsThePasswordFileCannotHold)
{
    // A colon separates the fields of a password file and a line break ends the entry, so either
    // would be read back as something else. An empty name leaves no user to look up.
    for (const auto& user :
        std::vector<test::MailUser> { { "eve", "line\nbreak" }, { "eve", "a:b" }, { "eve:x", "pw" }, { "", "pw" } }) {
        auto started = test::Dovecot::start({ user });
        EXPECT_FALSE(started.ok()) << user.name;
    }
}

} // namespace
