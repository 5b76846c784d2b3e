#pragma once

// A scripted IMAP server (mail/fake_imap.py) for what Dovecot cannot show:
// Gmail's X-GM-EXT-1 and X-GM-LABELS, answers cut off, delayed or huge.
//
//   #include "support/mail/fake_imap.h"
//
//   auto server = qb::test::FakeImap::start({
//       { "greeting", "* OK [CAPABILITY IMAP4rev1 X-GM-EXT-1 AUTH=XOAUTH2] Gimap ready" },
//       { "rules", qb::Json::array({
//           { { "match", "LOGIN " }, { "reply", { "{tag} OK Logged in" } } },
//           { { "match", "UID FETCH" }, { "reply", qb::Json::array({
//                 qb::Json { { "text", "* 1 FETCH (UID 4 BODY[] " } },
//                 qb::Json { { "literal", { { "size", 20 << 20 } } } },
//                 ")", "{tag} OK done" }) } },
//           { { "match", "SELECT" }, { "reply", qb::Json::array({
//                 qb::Json { { "text", "* 3 EXI" } }, qb::Json { { "close", true } } }) } },
//       }) },
//   });
//   ASSERT_TRUE(server.ok()) << server.error().message;
//   connect to server->host():server->port(); trust server->ca_file() for
//   "tls": true or STARTTLS ({"starttls": true} after the OK line);
//   server->commands() lists what clients sent (tags included, literal data
//   shown as "{size}").
//
// The script format is described at the top of fake_imap.py. Perl tests run
// `/usr/bin/python3 tests/support/mail/fake_imap.py --script F --dir D`,
// which prints {"port": N, "ca_cert": ..., "log": ...} and serves until killed.

#include "runtime/process.h"
#include "support/scratch_dir.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

class FakeImap {
public:
    static Result<FakeImap> start(const Json& script);

    const std::string& host() const { return m_host; }
    std::uint16_t port() const { return m_port; }
    const std::filesystem::path& ca_file() const { return m_ca_file; }
    // Every command received so far, in order, over all connections.
    std::vector<std::string> commands() const;

private:
    FakeImap() = default;

    std::unique_ptr<ScratchDir> m_dir;
    // Killed and reaped when the server goes away.
    std::optional<runtime::Child> m_process;
    std::string m_host = "127.0.0.1";
    std::uint16_t m_port = 0;
    std::filesystem::path m_ca_file;
    std::filesystem::path m_log;
};

} // namespace qb::test
