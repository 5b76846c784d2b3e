// The client against a real Dovecot on loopback: the three connection modes,
// certificate and host-name checks, LOGIN and XOAUTH2, and the folder list.
#include "imap_client/connection_test.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "net/tls.h"
#include "support/mail/dovecot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qb::imap_client {
namespace {

// Runs each test against one shared server. A missing server fails the fatal assertion in SetUp,
// and gtest then skips the test body, so the tests use m_server without checking it.
class DovecotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = test::shared_dovecot();
        ASSERT_NE(m_server, nullptr);
        // A static local is initialized once per process, so the server's CA is added a single
        // time however many tests run.
        static bool trusted = [this] {
            net::test_only_add_trust_anchor(m_server->ca_file());
            return true;
        }();
        (void)trusted;
    }

    // Builds a valid login; tests change single fields to provoke a failure. It reads the password
    // from m_server and so works only after SetUp.
    AccountConfig alice(std::string host, std::uint16_t port, std::string encryption) const
    {
        AccountConfig account;
        account.email = "alice@example.org";
        account.imap_host = std::move(host);
        account.imap_port = port;
        account.encryption = std::move(encryption);
        account.username = "alice";
        account.password = m_server->password("alice");
        return account;
    }

    // Borrowed from shared_dovecot; the fixture does not delete it.
    test::Dovecot* m_server = nullptr;
};

TEST_F(DovecotTest, ConnectionTestSucceedsInEveryMode)
{
    struct Case {
        const char* name;
        AccountConfig account;
    };
    // Certificate checks are on for these accounts, so the two encrypted rows also need a
    // certificate valid for both "localhost" and 127.0.0.1.
    const Case cases[] = {
        { "plain", alice("127.0.0.1", m_server->port(), "None") },
        { "STARTTLS by host name", alice("localhost", m_server->port(), "STARTTLS") },
        { "TLS by address", alice("127.0.0.1", m_server->tls_port(), "SSL/TLS") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto answer = test_source_connection(row.account);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(to_json_text(*answer), R"({"ok":true,"message":"Connection successful."})");
    }
    auto session = imap_connect(alice("localhost", m_server->port(), "STARTTLS"));
    ASSERT_TRUE(session) << session.error().message;
    // A successful login alone would not show that STARTTLS took effect; this rules out a session
    // that stayed in plain text.
    EXPECT_TRUE(session->is_tls());
}

// A refused connection is still a valid answer: the call itself succeeds, and the failure is
// reported inside the JSON as "ok": false with a message. The test goes through the destination
// variant, while the success test uses the source variant.
TEST_F(DovecotTest, FailuresAnswerOkFalseWithTheConnectionText)
{
    // The TLS error names host and port, so the expected text has to be built from the port the
    // server was given.
    const std::string wrong_tls = "localhost:" + std::to_string(m_server->wrong_name_tls_port());
    struct Case {
        const char* name;
        AccountConfig account;
        // Only the beginning is compared, which leaves the rest of the wording to the server and
        // the TLS library.
        std::string message_start;
    };
    AccountConfig wrong_password = alice("127.0.0.1", m_server->port(), "None");
    wrong_password.password = "wrong";
    const Case cases[] = {
        { "wrong password", wrong_password, "authentication failed: No Response: " },
        { "certificate for another host, TLS", alice("localhost", m_server->wrong_name_tls_port(), "SSL/TLS"),
            "TLS handshake failed with " + wrong_tls + ": certificate verify failed" },
        { "certificate for another host, STARTTLS", alice("localhost", m_server->wrong_name_port(), "STARTTLS"),
            "STARTTLS upgrade failed: certificate verify failed" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto answer = test_destination_connection(row.account);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_FALSE((*answer)["ok"].get<bool>());
        EXPECT_TRUE((*answer)["message"].get<std::string>().starts_with(row.message_start))
            << (*answer)["message"].get<std::string>();
    }
}

// Uses the same two ports that the previous test expects to be refused, so the flag is the one
// thing that turns failure into success.
TEST_F(DovecotTest, SkipCertCheckAcceptsAnotherHostName)
{
    // Both pairs must deduce to the same type to form one list; std::pair turns the string
    // literals into plain pointers, which makes that work.
    for (const auto& [port, encryption] : { std::pair { m_server->wrong_name_tls_port(), "SSL/TLS" },
             std::pair { m_server->wrong_name_port(), "STARTTLS" } }) {
        SCOPED_TRACE(encryption);
        auto account = alice("localhost", port, encryption);
        account.skip_cert_check = true;
        auto outcome = probe_connection(account);
        EXPECT_TRUE(outcome.ok) << outcome.message;
    }
}

TEST_F(DovecotTest, Xoauth2WithGoodAndBadTokens)
{
    auto account = alice("127.0.0.1", m_server->tls_port(), "SSL/TLS");
    account.email = "alice"; // the XOAUTH2 user name the server knows
    account.auth_method = "oauth2";
    // With no password to fall back on, a successful login must come from the token.
    account.password = "";
    account.oauth_access_token = m_server->token("alice");
    auto good = probe_connection(account);
    EXPECT_TRUE(good.ok) << good.message;

    // Nothing but the token changes, so the refusal can be put down to it.
    account.oauth_access_token = "not-a-token";
    auto bad = probe_connection(account);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.message.starts_with("authentication failed: No Response: ")) << bad.message;
}

// Seeds folders with difficult names and checks how they are listed. The name stays in the encoded
// form the server uses, while display_name holds the readable one.
TEST_F(DovecotTest, FolderListShowsSpecialUsesAndDecodedNames)
{
    test::MailboxSpec spec;
    // Dovecot sends names with "[" unquoted: they list like any other.
    spec.folders = { "Entw\xC3\xBCrfe", "Parent/Child", "[Old", "Notes[2023" };
    auto seeded = m_server->seed("alice", spec);
    ASSERT_TRUE(seeded) << seeded.error().message;

    auto session = imap_connect(alice("127.0.0.1", m_server->tls_port(), "SSL/TLS"));
    ASSERT_TRUE(session) << session.error().message;
    auto folders = list_folders(*session);
    ASSERT_TRUE(folders) << folders.error().message;
    // Returns a pointer into folders, valid as long as that list is neither changed nor destroyed,
    // or null when no entry has the name.
    auto find = [&](std::string_view name) -> const FolderEntry* {
        auto found = std::find_if(
            folders->begin(), folders->end(), [&](const FolderEntry& entry) { return entry.name == name; });
        return found == folders->end() ? nullptr : &*found;
    };
    // Folders with a special use carry its lower-case name; ordinary ones, INBOX included, carry
    // no value.
    const struct {
        const char* name;
        std::optional<std::string> use;
    } expected[] = {
        { "INBOX", std::nullopt },
        { "Sent", "sent" },
        { "Drafts", "drafts" },
        { "Junk", "junk" },
        { "Trash", "trash" },
        { "Archive", "archive" },
        { "Virtual/All Mail", "all" },
        { "Parent/Child", std::nullopt },
        { "[Old", std::nullopt },
        { "Notes[2023", std::nullopt },
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.name);
        const FolderEntry* entry = find(row.name);
        // Has to be fatal, because the next line dereferences the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->special_use, row.use);
    }
    // The loop above has already proved that this entry exists, so it is dereferenced directly.
    EXPECT_TRUE(is_virtual_folder(find("Virtual/All Mail")->special_use));
    // Only "Parent/Child" was created, and its parent must not appear as a folder of its own.
    EXPECT_EQ(find("Parent"), nullptr);
    // IMAP's modified UTF-7 writes "ü", U+00FC, as "&APw-": the bytes 00 FC in Base64 are "APw".
    // The display name has the same letter as the UTF-8 bytes C3 BC.
    const FolderEntry* drafts_de = find("Entw&APw-rfe");
    ASSERT_NE(drafts_de, nullptr);
    EXPECT_EQ(drafts_de->display_name, "Entw\xC3\xBCrfe");
    EXPECT_TRUE(imap_logout(*session));
}

} // namespace
} // namespace qb::imap_client
