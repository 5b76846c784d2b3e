// Our local export (EML and MBOX) against mbsync (isync, Maildir) and
// interimap, in one run, from the same Dovecot over TLS on loopback, each
// with its normal durability; then our nothing-new rerun. Prints messages/s
// and the ratios; never fails the test run.
//   QB_BENCH_MESSAGES   messages of the generated mailbox (default 10000)
#include "export_support.h"
#include "net/tls.h"
#include "runtime/process.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace qb;

namespace {

// The server's only account. Our exports log in with it, and it is written into the configuration
// files of mbsync and interimap.
constexpr const char* user = "bencher";
constexpr const char* password = "bencher-secret";

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Replaces the file, making its parent folders first. The temporary stream closes at the end of
// its statement, so a tool started next reads the whole text.
void write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Runs a peer tool; the seconds it took, or a negative value when it failed.
double time_tool(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env)
{
    auto start = std::chrono::steady_clock::now();
    runtime::ProcessOptions options { .argv = argv, .set_env = env };
    auto done = runtime::run_capture(options, std::chrono::hours(2));
    auto elapsed = seconds_since(start);
    // Two kinds of failure: the run itself gave an error, which carries a message, or the tool
    // ended without success, in which case up to 2000 bytes of its stderr are shown.
    if (!done.ok() || !done->status.success()) {
        std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(),
            done.ok() ? done->err.substr(0, 2000).c_str() : done.error().message.c_str());
        // Negative, so that main shows a rate of 0 for this tool and leaves out its ratios.
        return -1;
    }
    return elapsed;
}

double time_mbsync(const test::Dovecot& server, const std::filesystem::path& root)
{
    auto maildir = root / "mbsync";
    std::filesystem::create_directories(maildir);
    // The inbox is placed inside the same tree as the other folders. "SyncState *" keeps mbsync's
    // state in the local mailboxes themselves, so a fresh root means a full copy.
    write(root / "mbsyncrc",
        fmt::format("IMAPAccount source\nHost localhost\nPort {}\nUser {}\nPass {}\nSSLType IMAPS\n"
                    "CertificateFile {}\n\nIMAPStore source-remote\nAccount source\n\n"
                    "MaildirStore local\nPath {}/\nInbox {}/INBOX\nSubFolders Verbatim\n\n"
                    "Channel backup\nFar :source-remote:\nNear :local:\nPatterns * !Virtual*\nCreate Near\n"
                    "Sync Pull\nSyncState *\n",
            server.tls_port(), user, password, server.ca_file().string(), maildir.string(), maildir.string()));
    return time_tool({ "mbsync", "-q", "-c", (root / "mbsyncrc").string(), "-a" }, {});
}

double time_interimap(const test::Dovecot& server, const std::filesystem::path& root)
{
    // interimap keeps its copy in a local Dovecot reached through a tunnel;
    // Dovecot's imap refuses to run as root on a socket, so it runs as nobody.
    auto local = root / "interimap-local";
    std::filesystem::create_directories(local / "Maildir");
    write(local / "dovecot.conf",
        fmt::format("mail_location = maildir:{0}/Maildir\nlog_path = {0}/dovecot.log\nbase_dir = {0}/run\nssl = no\n",
            local.string()));
    // Has to follow the writes above: the recursive chown hands the folder, the Maildir and the
    // configuration to the user that the local imap runs as.
    runtime::run_capture({ .argv = { "chown", "-R", "nobody:nogroup", local.string() } }, std::chrono::seconds(30))
        .value_or({});
    // The doubled directory is intended: XDG_CONFIG_HOME is set to the outer one, and interimap
    // looks for interimap/config below it. In ignore-mailbox, \x00 stands for the hierarchy
    // separator, so "Virtual" and "Virtual/All" are skipped but a folder called "Virtually" is
    // not.
    write(root / "interimap" / "interimap" / "config",
        fmt::format("database = {}/interimap.db\nignore-mailbox = ^Virtual(?:\\x00|$)\n\n[local]\ntype = tunnel\n"
                    "command = /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/env "
                    "USER=nobody HOME={} /usr/bin/doveadm -c {}/dovecot.conf exec imap\n\n"
                    "[remote]\ntype = imaps\nhost = 127.0.0.1\nport = {}\nusername = {}\npassword = {}\n"
                    "SSL_CAfile = {}\n",
            root.string(), local.string(), local.string(), server.tls_port(), user, password,
            server.ca_file().string()));
    return time_tool({ "interimap" }, { { "XDG_CONFIG_HOME", (root / "interimap").string() } });
}

// Times one export into the given folder. The job description is built inside the measured span,
// and the clock is read before the outcome is looked at.
double time_ours(const imap_client::AccountConfig& account, const std::filesystem::path& parent,
    const std::string& format, bool& failed)
{
    auto start = std::chrono::steady_clock::now();
    auto run = test::run_export(test::export_job(account, parent, format));
    auto elapsed = seconds_since(start);
    failed = !run.outcome.ok();
    if (failed)
        std::fprintf(stderr, "our %s export failed: %s\n", format.c_str(), run.outcome.error().message.c_str());
    return elapsed;
}

} // namespace

int main()
{
    const char* wanted = std::getenv("QB_BENCH_MESSAGES");
    std::size_t count = wanted ? std::strtoull(wanted, nullptr, 10) : 10000;
    auto started = test::Dovecot::start({ { user, password } });
    if (!started.ok()) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", started.error().message.c_str());
        return 0;
    }
    // Refers to the server held in started, which therefore has to live until the end of main.
    auto& server = *started;
    // Needed before our client first connects over TLS. The peers find the same CA file through
    // their configuration.
    net::test_only_add_trust_anchor(server.ca_file());
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages { .seed = 1, .count = count };
    auto seeded = server.seed(user, spec);
    if (!seeded.ok()) {
        std::fprintf(stderr, "seeding failed: %s\n", seeded.error().message.c_str());
        return 0;
    }
    std::uint64_t bytes = 0;
    for (const auto& message : seeded->messages)
        bytes += message.size;
    std::printf("mailbox: %zu messages, %.0f MB, Dovecot over TLS on loopback\n", seeded->messages.size(),
        static_cast<double>(bytes) / 1e6);
    // Warm the server's indexes and caches once, so that no tool pays for it alone.
    auto account = test::loopback_account(user, password, server.tls_port());
    // The port given above is the TLS one, so the encryption has to match it.
    account.encryption = "SSL/TLS";
    std::ignore = test::read_server_mailbox(account);

    test::ScratchDir root;
    // interimap's local server runs as nobody and must reach its folder.
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    // A failed tool's negative time becomes a rate of 0 rather than a negative one; 10,000
    // messages in 4 s give 2,500.
    auto rate = [&](double seconds) { return seconds > 0 ? static_cast<double>(count) / seconds : 0.0; };
    bool failed = false;
    auto eml = time_ours(account, root / "eml", "eml", failed);
    // The same folder and format as the export just before, so this run meets what that one
    // stored. The order matters: run first, it would be a full export. The MBOX export gets its
    // own folder and starts empty.
    auto rerun = time_ours(account, root / "eml", "eml", failed);
    auto mbox = time_ours(account, root / "mbox", "mbox", failed);
    // The peers follow one at a time, each with its own place under root, so no contender shares
    // the server with another.
    auto mbsync = time_mbsync(server, root.path());
    auto interimap = time_interimap(server, root.path());

    std::printf("our EML export      %8.0f messages/s (%.1f s)\n", rate(eml), eml);
    std::printf("our MBOX export     %8.0f messages/s (%.1f s)\n", rate(mbox), mbox);
    std::printf("mbsync (Maildir)    %8.0f messages/s (%.1f s)\n", rate(mbsync), mbsync);
    std::printf("interimap           %8.0f messages/s (%.1f s)\n", rate(interimap), interimap);
    // Peer time over our time equals our rate over the peer's: interimap in 30 s and EML in 10 s
    // give 3.00. The check leaves out a tool that failed with -1.
    if (interimap > 0)
        std::printf("EML / interimap %.2f, MBOX / interimap %.2f\n", interimap / eml, interimap / mbox);
    if (mbsync > 0)
        std::printf("EML / mbsync %.2f, MBOX / mbsync %.2f\n", mbsync / eml, mbsync / mbox);
    // Given in seconds and not as a rate, since the rerun has no new messages to export.
    std::printf("nothing-new EML rerun of %zu messages: %.2f s\n", count, rerun);
    return 0;
}
