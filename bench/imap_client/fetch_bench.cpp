// Every body of the generated realistic mailbox (scale 1: 10,000 messages,
// about 600 MB, in the generator's folders) over TLS on loopback, one
// connection each: our client streaming the bodies, Python's imaplib, and
// the raw rate of `openssl s_client` piping the same commands to /dev/null.
// Ours and s_client send every EXAMINE and "UID FETCH 1:*" at once
// (pipelined); imaplib waits for each answer. Each runs QB_BENCH_ROUNDS times
// (at least 3), taking turns; the medians are printed with the ratios and the
// load average. Run on the cores of QB_BENCH_CPUS (bench/imap_client/run).
// Never fails the test run.
//   QB_BENCH_MESSAGES   messages of the generated mailbox (default 10000)
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "imap_client/uid_fetch.h"
#include "net/tls.h"
#include "runtime/process.h"
#include "support/mail/dovecot.h"
#include "util/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qb;

// The one account of the private server. main creates it with this pair, our client logs in with
// it, and the peer scripts get the name as an argument and the password through QB_BENCH_PASSWORD.
constexpr const char* user = "bencher";
constexpr const char* password = "bencher-secret";

// One timed fetch of all folders. The negative default of seconds stands for "no round succeeded":
// median_of returns it for an empty list, and main prints the ratios only when all three times are
// above zero.
struct Round {
    double seconds = -1;
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
};

// Counts what arrives, as a file writer would see it.
class CountingSink final : public imap_client::FetchBodySink {
public:
    imap_client::SinkAction begin_body(const imap_client::BodyStart&) override
    {
        // Counted when a body begins, so a message whose body brings no bytes is counted too.
        ++messages;
        return imap_client::SinkAction::proceed;
    }
    imap_client::SinkAction body_bytes(std::string_view piece) override
    {
        // The piece is measured and dropped, so no disk write enters our time.
        bytes += piece.size();
        return imap_client::SinkAction::proceed;
    }
    imap_client::SinkAction end_body() override { return imap_client::SinkAction::proceed; }
    imap_client::SinkAction fetch_record(imap_client::FetchRecord) override { return imap_client::SinkAction::proceed; }

    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
};

imap_client::AccountConfig account_of(const test::Dovecot& dovecot)
{
    imap_client::AccountConfig account;
    account.imap_host = "localhost";
    // This is the server's TLS port, so the encryption set below has to match it.
    account.imap_port = dovecot.tls_port();
    account.encryption = "SSL/TLS";
    account.username = user;
    account.password = password;
    return account;
}

// Lists the folders over a connection of its own, before any round is timed, so that each
// contender gets the same list and none pays for the listing. Virtual folders are left out because
// they show messages stored in other folders, which would be fetched twice.
Result<std::vector<std::string>> real_folders(const test::Dovecot& dovecot)
{
    auto session = QB_TRY(imap_client::imap_connect(account_of(dovecot)));
    std::vector<std::string> names;
    for (const auto& folder : QB_TRY(imap_client::list_folders(session))) {
        if (!imap_client::is_virtual_folder(folder.special_use))
            names.push_back(folder.name);
    }
    (void)imap_client::imap_logout(session);
    return names;
}

Result<Round> fetch_with_our_client(const test::Dovecot& dovecot, const std::vector<std::string>& folders)
{
    // The clock starts before the connection is made and stops after the logout, so the TLS
    // handshake and the login count in our time.
    auto start = std::chrono::steady_clock::now();
    auto session = QB_TRY(imap_client::imap_connect(account_of(dovecot)));
    CountingSink sink;
    // A lambda, because QB_TRY returns from the function around it and the session calls fail with
    // an ImapError; the check after the call turns that into the plain Error of this function.
    auto fetch_all = [&]() -> Result<void, imap_client::ImapError> {
        std::vector<std::string> commands;
        // Two commands per folder, in this order: a UID FETCH acts on the mailbox that the EXAMINE
        // before it selected. EXAMINE opens read-only and BODY.PEEK sets no \Seen flag, so each
        // round finds the mailbox unchanged.
        for (const auto& folder : folders) {
            auto examine = QB_TRY(imap_client::examine_command(folder));
            commands.push_back(std::move(examine));
            commands.push_back(imap_client::uid_fetch_command("1:*", "(UID BODY.PEEK[])"));
        }
        auto tags = QB_TRY(session.send(commands));
        // Answers are finished in the order sent. Even positions are EXAMINE, the next one its
        // fetch: two folders give tags 0 to 3, and the loop stops at 0 and 2.
        for (std::size_t index = 0; index < tags.size(); index += 2) {
            imap_client::MailboxStatus status;
            QB_TRY(session.finish(tags[index], imap_client::mailbox_status_reader(status)));
            QB_TRY(imap_client::finish_uid_fetch_streamed(session, tags[index + 1], sink));
        }
        return {};
    };
    if (auto fetched = fetch_all(); !fetched)
        return Error(fetched.error().message);
    (void)imap_client::imap_logout(session);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Round { seconds, sink.messages, sink.bytes };
}

// Runs a Python peer and returns the JSON it prints. The script gets host, port, CA file, user and
// the folders as a JSON array; a non-zero exit becomes an error with the first 500 bytes of its
// stderr.
Result<Json> run_peer(const char* script, const test::Dovecot& dovecot, const std::vector<std::string>& folders)
{
    runtime::ProcessOptions options;
    options.argv = { "/usr/bin/python3", std::string(QB_BENCH_DIR "/") + script, "localhost",
        std::to_string(dovecot.tls_port()), dovecot.ca_file().string(), user, Json(folders).dump() };
    // Passed in the environment, which keeps the password out of the argument list.
    options.set_env = { { "QB_BENCH_PASSWORD", password } };
    auto done = QB_TRY(runtime::run_capture(options, std::chrono::minutes(30)));
    if (!done.status.success())
        return Error(std::string(script) + " failed: " + done.err.substr(0, 500));
    return parse_json(done.out);
}

// The round of median duration.
Round median_of(std::vector<Round> rounds)
{
    if (rounds.empty())
        return {};
    std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.seconds < b.seconds; });
    // Three rounds of 5, 3 and 4 s sort to 3, 4, 5, and index 1 gives 4 s. For an even number this
    // is the slower of the middle two. The whole Round is returned, so its counts belong to its
    // time.
    return rounds[rounds.size() / 2];
}

std::string load_average()
{
    double load[3] = {};
    ::getloadavg(load, 3);
    return fmt::format("load average {:.2f} {:.2f} {:.2f}", load[0], load[1], load[2]);
}

} // namespace

int main()
{
    const char* wanted = std::getenv("QB_BENCH_MESSAGES");
    const char* wanted_rounds = std::getenv("QB_BENCH_ROUNDS");
    std::size_t count = wanted ? std::strtoull(wanted, nullptr, 10) : 10000;
    // atoi gives 0 for text that is no number, and max lifts that to 3: "5" gives 5 rounds, "1"
    // and "x" give 3.
    int rounds = std::max(3, wanted_rounds ? std::atoi(wanted_rounds) : 3);
    auto dovecot = test::Dovecot::start({ { user, password } });
    if (!dovecot) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", dovecot.error().message.c_str());
        return 0;
    }
    // Needed before our client first connects, in real_folders. The peers are handed the CA file
    // instead.
    net::test_only_add_trust_anchor(dovecot->ca_file());
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages { .seed = 1, .count = count };
    auto seeded = dovecot->seed(user, spec);
    // A seeding error is carried over into the folder list's Result, so that one check covers both
    // steps.
    auto folders = seeded ? real_folders(*dovecot) : Result<std::vector<std::string>>(seeded.error());
    if (!folders) {
        std::fprintf(stderr, "set-up failed: %s\n", folders.error().message.c_str());
        return 0;
    }
    std::vector<Round> our_rounds, imaplib_rounds, raw_rounds;
    for (int round = 0; round < rounds; ++round) {
        auto fetched = fetch_with_our_client(*dovecot, *folders);
        if (fetched)
            our_rounds.push_back(*fetched);
        else
            std::fprintf(stderr, "our client: %s\n", fetched.error().message.c_str());
        // Only the time is taken from this peer. The counts are those of our fetch in the same
        // turn, so a raw round is kept only when our fetch succeeded too.
        if (auto answer = run_peer("raw_fetch.py", *dovecot, *folders); answer && fetched)
            raw_rounds.push_back({ (*answer)["seconds"].get<double>(), fetched->messages, fetched->bytes });
        else if (!answer)
            std::fprintf(stderr, "openssl s_client: %s\n", answer.error().message.c_str());
        if (auto answer = run_peer("imaplib_fetch.py", *dovecot, *folders))
            imaplib_rounds.push_back({ (*answer)["seconds"].get<double>(), (*answer)["messages"].get<std::uint64_t>(),
                (*answer)["bytes"].get<std::uint64_t>() });
        else
            std::fprintf(stderr, "imaplib: %s\n", answer.error().message.c_str());
        std::printf("round %d done (%s)\n", round + 1, load_average().c_str());
    }
    Round ours = median_of(our_rounds), imaplib = median_of(imaplib_rounds), raw = median_of(raw_rounds);
    auto print = [](const char* name, const Round& round) {
        std::printf("%-18s %6llu messages %8.1f MB in %6.2f s: %7.0f messages/s %7.1f MB/s\n", name,
            static_cast<unsigned long long>(round.messages), static_cast<double>(round.bytes) / 1e6, round.seconds,
            static_cast<double>(round.messages) / round.seconds,
            static_cast<double>(round.bytes) / 1e6 / round.seconds);
    };
    std::printf("medians of %d rounds, %zu folders, one TLS connection each; %s\n", rounds, folders->size(),
        load_average().c_str());
    print("our client", ours);
    print("Python imaplib", imaplib);
    print("openssl s_client", raw);
    // The contenders fetch the same mail, so a ratio of rates is the inverse ratio of times. With
    // 4 s for ours, 12 s for imaplib and 3 s raw, this prints 3.00 times and 75%.
    if (ours.seconds > 0 && imaplib.seconds > 0 && raw.seconds > 0)
        std::printf("our client: %.2f times imaplib's rate, %.0f%% of the raw rate\n", imaplib.seconds / ours.seconds,
            100.0 * raw.seconds / ours.seconds);
    return 0;
}
