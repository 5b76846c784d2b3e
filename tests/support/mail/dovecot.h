#pragma once

// A private Dovecot for integration tests, on free loopback ports, stopped by
// its process id when the object goes away (never the system service).
//
//   #include "support/mail/dovecot.h"
//
//   // One server for the whole test program (started on first use):
//   qb::test::Dovecot* server = qb::test::shared_dovecot();
//   ASSERT_NE(server, nullptr);
//   // or one of your own, with your users:
//   auto started = qb::test::Dovecot::start({ { "carol", "carol-secret" } });
//   ASSERT_TRUE(started.ok()) << started.error().message;
//   qb::test::Dovecot& mine = *started;
//
//   server.host()            "127.0.0.1"
//   server.port()            plain IMAP; STARTTLS offered, LOGIN allowed (loopback)
//   server.tls_port()        implicit TLS
//   server.ca_file()         the test CA; the server certificate is valid for
//                            "localhost", 127.0.0.1 and ::1
//   server.wrong_name_port(), server.wrong_name_tls_port()
//                            the same mail store behind a certificate for
//                            "wrong.example" only (same CA): host-name checks
//   server.password("alice"), server.token("alice")
//                            XOAUTH2/OAUTHBEARER: "user=alice\1auth=Bearer <token>\1\1";
//                            any other token fails like Gmail's does
//   server.seed("alice", spec)   fills folders with messages (see support/mail/mailbox.h)
//   server.set_uidvalidity("alice", "INBOX", 777)
//
// Default users: alice/alice-secret and bob/bob-secret, tokens "alice-token"
// and "bob-token". Folders of every user: INBOX, Sent, Drafts, Junk, Trash,
// Archive (SPECIAL-USE) and "Virtual/All Mail" (\All, every folder but Trash
// and Junk). The ID command is answered. Everything lives in a scratch folder
// that goes away with the server; the server's log is in log_dir(). Should
// the test program crash, a watcher stops its servers within a second.
//
// Perl and shell tests use the same server through
//   /usr/bin/python3 tests/support/mail/dovecot.py start --root DIR [--user N:P]...
// which prints one JSON line (imap_port, imaps_port, ca_cert, users, ...),
// and `dovecot.py stop --root DIR`.

#include "support/mail/mailbox.h"
#include "support/scratch_dir.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qb::test {

struct MailUser {
    std::string name;
    std::string password;
};

class Dovecot {
public:
    static Result<Dovecot> start(const std::vector<MailUser>& users = default_users());
    static std::vector<MailUser> default_users();

    Dovecot(Dovecot&& other) noexcept;
    Dovecot& operator=(Dovecot&&) noexcept;
    Dovecot(const Dovecot&) = delete;
    Dovecot& operator=(const Dovecot&) = delete;
    ~Dovecot();

    const std::string& host() const { return m_host; }
    std::uint16_t port() const { return m_port; }
    std::uint16_t tls_port() const { return m_tls_port; }
    std::uint16_t wrong_name_port() const { return m_wrong_name_port; }
    std::uint16_t wrong_name_tls_port() const { return m_wrong_name_tls_port; }
    const std::filesystem::path& ca_file() const { return m_ca_file; }
    std::filesystem::path log_dir() const;

    // The password and the accepted XOAUTH2 token of a user the server was
    // started with; empty for anyone else.
    std::string password(const std::string& user) const;
    std::string token(const std::string& user) const;

    // Writes the messages of `spec` into the user's folders (created as
    // needed) and returns what was written. Dovecot indexes them on first
    // access; UIDs follow the order of the messages given, within each folder.
    Result<Manifest> seed(const std::string& user, const MailboxSpec& spec) const;
    Result<void> set_uidvalidity(const std::string& user, const std::string& folder, std::uint32_t value) const;

    Result<void> stop();

private:
    Dovecot() = default;
    Result<std::string> run_tool(std::vector<std::string> arguments) const;

    std::unique_ptr<ScratchDir> m_root;
    bool m_running = false;
    std::string m_host;
    std::uint16_t m_port = 0;
    std::uint16_t m_tls_port = 0;
    std::uint16_t m_wrong_name_port = 0;
    std::uint16_t m_wrong_name_tls_port = 0;
    std::filesystem::path m_ca_file;
    std::map<std::string, std::string> m_passwords;
    std::map<std::string, std::string> m_tokens;
};

// A server with the default users, started on first call and stopped when
// the test program ends. When it could not start, every call fails the
// calling test and returns null.
Dovecot* shared_dovecot();

// The interpreter and folder of the Python helpers, for tests that run them.
std::filesystem::path mail_python();
std::filesystem::path mail_helper(const std::string& script_name);

} // namespace qb::test
