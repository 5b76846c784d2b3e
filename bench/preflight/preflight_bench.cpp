// The mailbox check (run_preflight of a backup, no local folder) over
// generated mailboxes of a private Dovecot, over TLS on loopback, against the
// floor for the same work: one `openssl s_client` connection that pipelines
// EXAMINE and "UID FETCH 1:* (RFC822.SIZE)" for every listed folder (virtual
// ones included, as the check measures them too). Both read the same warm
// server; the medians of QB_BENCH_ROUNDS rounds (at least 3), taking turns,
// are printed with the ratio and the load average, on the cores of
// QB_BENCH_CPUS (bench/preflight/run). Then the check once more over plain IMAP through a
// counting proxy: its connections and requests. Never fails the test run.
//   QB_BENCH_MAILBOXES   which mailboxes, comma-separated (default
//                        "10000,100000,folders")
// The 10,000-message mailbox is the generator's realistic one (about 560 MB);
// the 100,000-message one keeps messages below 64 KiB and the one with 300
// folders below 16 KiB, since the check reads only sizes.
#include "imap_client/folder_sizes.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "net/tls.h"
#include "preflight/preflight.h"
#include "runtime/process.h"
#include "support/cutting_proxy.h"
#include "support/mail/dovecot.h"
#include "support/mail/dovecot_account.h"
#include "util/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qb;
using Clock = std::chrono::steady_clock;

struct Mailbox {
    std::string key; // as QB_BENCH_MAILBOXES names it
    std::string user;
    std::string shown;
    test::GeneratedMessages generated;
};

std::vector<Mailbox> mailboxes()
{
    std::vector<std::string> many_folders;
    for (int i = 1; i <= 300; ++i)
        many_folders.push_back(fmt::format("Projects/{:03}", i));
    return {
        { "10000", "ten", "10,000 messages", { .seed = 1, .count = 10000 } },
        { "100000", "hundred", "100,000 messages", { .seed = 2, .count = 100000, .max_size = 64 * 1024 } },
        { "folders", "many", "10,000 messages in 300 folders",
            { .seed = 3, .count = 10000, .folders = many_folders, .max_size = 16 * 1024 } },
    };
}

std::string password_of(const std::string& user)
{
    return user + "-bench-secret";
}

// The check as the application runs it: the certificate verified (the test
// authority is trusted below), as the peer does.
imap_client::AccountConfig account(const test::Dovecot& dovecot, const std::string& user)
{
    auto config = test::dovecot_tls_account(dovecot, user);
    config.skip_cert_check = false;
    return config;
}

Result<std::vector<std::string>> listed_folders(const imap_client::AccountConfig& config)
{
    auto session = QB_TRY(imap_client::imap_connect(config));
    std::vector<std::string> names;
    for (const auto& folder : QB_TRY(imap_client::list_folders(session)))
        names.push_back(folder.name);
    (void)imap_client::imap_logout(session);
    return names;
}

Result<double> time_check(const imap_client::AccountConfig& config, preflight::PreflightResult* answer = nullptr)
{
    preflight::LastPreflight last;
    auto began = Clock::now();
    QB_TRY(preflight::run_preflight(config, std::nullopt, std::nullopt, jobs::JobType::backup, last));
    double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    auto stored = last.copy();
    if (answer && stored)
        *answer = stored->result;
    return seconds;
}

Result<double> time_raw(const test::Dovecot& dovecot, const std::string& user, const std::vector<std::string>& folders)
{
    runtime::ProcessOptions options;
    options.argv = { "/usr/bin/python3", std::string(QB_BENCH_DIR "/../imap_client/raw_fetch.py"), "localhost",
        std::to_string(dovecot.tls_port()), dovecot.ca_file().string(), user, Json(folders).dump(), "(RFC822.SIZE)" };
    options.set_env = { { "QB_BENCH_PASSWORD", password_of(user) } };
    auto done = QB_TRY(runtime::run_capture(options, std::chrono::minutes(30)));
    if (!done.status.success())
        return Error("raw_fetch.py failed: " + done.err.substr(0, 500));
    return QB_TRY(parse_json(done.out))["seconds"].get<double>();
}

void keep(std::vector<double>& rounds, const Result<double>& round, const char* who)
{
    if (!round) {
        std::fprintf(stderr, "%s: %s\n", who, round.error().message.c_str());
        return;
    }
    rounds.push_back(*round);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string load_average()
{
    double load[3] = {};
    ::getloadavg(load, 3);
    return fmt::format("load average {:.2f} {:.2f} {:.2f}", load[0], load[1], load[2]);
}

// The check over plain IMAP through a proxy that counts what the client
// sends: connections, and sends (a write of pipelined requests counts once).
void count_requests(const test::Dovecot& dovecot, const Mailbox& mailbox)
{
    test::CuttingProxy proxy(dovecot.port(), {});
    auto config = account(dovecot, mailbox.user);
    config.imap_host = "127.0.0.1";
    config.imap_port = proxy.port();
    config.encryption = "None";
    preflight::PreflightResult answer;
    if (auto timed = time_check(config, &answer); !timed) {
        std::fprintf(stderr, "counted check: %s\n", timed.error().message.c_str());
        return;
    }
    std::uint64_t size_requests = 0;
    for (const auto& folder : answer.folder_details)
        size_requests
            += (folder.messages + imap_client::size_request_messages - 1) / imap_client::size_request_messages;
    std::size_t folders = answer.folder_details.size();
    std::printf("%s: the check made %d connections and %d requests; the scan itself needs LIST 1, EXAMINE %zu, "
                "size FETCH %llu = %llu\n",
        mailbox.shown.c_str(), proxy.connections(), proxy.client_sends(), folders,
        static_cast<unsigned long long>(size_requests), static_cast<unsigned long long>(1 + folders + size_requests));
    std::printf("requests %s: %d %llu\n", mailbox.key.c_str(), proxy.client_sends(),
        static_cast<unsigned long long>(1 + folders + size_requests));
}

} // namespace

int main()
{
    const char* wanted = std::getenv("QB_BENCH_MAILBOXES");
    const char* wanted_rounds = std::getenv("QB_BENCH_ROUNDS");
    std::string selection = wanted ? wanted : "10000,100000,folders";
    int rounds = std::max(3, wanted_rounds ? std::atoi(wanted_rounds) : 3);

    std::vector<Mailbox> chosen;
    std::vector<test::MailUser> users;
    for (auto& mailbox : mailboxes()) {
        if (("," + selection + ",").find("," + mailbox.key + ",") == std::string::npos)
            continue;
        users.push_back({ mailbox.user, password_of(mailbox.user) });
        chosen.push_back(std::move(mailbox));
    }
    auto dovecot = test::Dovecot::start(users);
    if (!dovecot) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", dovecot.error().message.c_str());
        return 0;
    }
    net::test_only_add_trust_anchor(dovecot->ca_file());

    for (const auto& mailbox : chosen) {
        auto seeding = Clock::now();
        test::MailboxSpec spec;
        spec.generated = mailbox.generated;
        auto seeded = dovecot->seed(mailbox.user, spec);
        auto config = account(*dovecot, mailbox.user);
        auto folders = seeded ? listed_folders(config) : Result<std::vector<std::string>>(seeded.error());
        if (!folders) {
            std::fprintf(stderr, "%s: set-up failed: %s\n", mailbox.shown.c_str(), folders.error().message.c_str());
            continue;
        }
        // Dovecot indexes and caches the sizes on first access; neither side
        // pays for that.
        (void)time_raw(*dovecot, mailbox.user, *folders);
        std::printf("%s: seeded and indexed in %.0f s\n", mailbox.shown.c_str(),
            std::chrono::duration<double>(Clock::now() - seeding).count());

        std::vector<double> our_rounds, raw_rounds;
        for (int round = 0; round < rounds; ++round) {
            keep(our_rounds, time_check(config), "run_preflight");
            keep(raw_rounds, time_raw(*dovecot, mailbox.user, *folders), "openssl s_client");
        }
        double ours = median(our_rounds), raw = median(raw_rounds);
        std::printf("%s, %zu folders, medians of %d rounds (%s):\n", mailbox.shown.c_str(), folders->size(), rounds,
            load_average().c_str());
        std::printf("  run_preflight      %8.3f s\n", ours);
        std::printf("  openssl s_client   %8.3f s  (one connection, EXAMINE and UID FETCH 1:* (RFC822.SIZE) per "
                    "folder, pipelined)\n",
            raw);
        if (ours > 0 && raw > 0)
            std::printf("  ratio              %8.2f\n", ours / raw);
        std::printf("seconds %s: %.3f %.3f\n", mailbox.key.c_str(), ours, raw);
        count_requests(*dovecot, mailbox);
    }
    return 0;
}
