// UID FETCH of every body of a generated folder: our client against a plain
// Python imaplib loop over the same Dovecot, in one run, chunk for chunk.
// QB_BENCH_MESSAGES sets the folder's size (default 10000 messages of 1 to
// 100 KiB).
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "imap_client/uid_fetch.h"
#include "runtime/process.h"
#include "support/mail/dovecot.h"
#include "util/json.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>

namespace {

using namespace qb;

constexpr const char* folder = "Bench";
constexpr const char* user = "bencher";
constexpr const char* password = "bencher-secret";
constexpr std::size_t chunk = 500;

struct Server {
    test::Dovecot dovecot;
    std::size_t messages = 0;
};

Server* server()
{
    static std::unique_ptr<Server> started = []() -> std::unique_ptr<Server> {
        const char* wanted = std::getenv("QB_BENCH_MESSAGES");
        std::size_t count = wanted ? std::strtoull(wanted, nullptr, 10) : 10000;
        auto dovecot = test::Dovecot::start({ { user, password } });
        if (!dovecot) {
            std::fprintf(stderr, "Dovecot did not start: %s\n", dovecot.error().message.c_str());
            return nullptr;
        }
        test::MailboxSpec spec;
        spec.generated
            = test::GeneratedMessages { .seed = 3, .count = count, .folders = { folder }, .max_size = 100 * 1024 };
        auto manifest = dovecot->seed(user, spec);
        if (!manifest) {
            std::fprintf(stderr, "seeding failed: %s\n", manifest.error().message.c_str());
            return nullptr;
        }
        return std::make_unique<Server>(Server { std::move(dovecot).value(), manifest->messages.size() });
    }();
    return started.get();
}

struct Totals {
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
};

Result<Totals> fetch_with_our_client(const test::Dovecot& dovecot)
{
    imap_client::AccountConfig account;
    account.imapHost = dovecot.host();
    account.imapPort = dovecot.port();
    account.encryption = "None";
    account.username = user;
    account.password = password;
    auto session = QB_TRY(imap_client::imap_connect(account));
    auto found = QB_TRY(imap_client::examine_and_search(session, folder, ""));
    Totals totals;
    for (std::size_t start = 0; start < found.uids.size(); start += chunk) {
        std::span<const std::uint32_t> part(found.uids.data() + start, std::min(chunk, found.uids.size() - start));
        auto set = imap_client::uid_sequence_set({ part.begin(), part.end() });
        auto records = imap_client::session_uid_fetch(session, set, "(UID BODY.PEEK[])");
        if (!records)
            return Error(records.error().message);
        for (const auto& record : *records) {
            if (record.body) {
                ++totals.messages;
                totals.bytes += record.body->size();
            }
        }
    }
    (void)imap_client::imap_logout(session);
    return totals;
}

void report(benchmark::State& state, const Totals& totals)
{
    state.counters["messages/s"]
        = benchmark::Counter(static_cast<double>(totals.messages), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(totals.bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["messages"] = static_cast<double>(totals.messages);
}

void BM_FetchBodiesWithOurClient(benchmark::State& state)
{
    Server* running = server();
    if (!running) {
        state.SkipWithError("no server");
        return;
    }
    Totals totals;
    for (auto _ : state) {
        auto fetched = fetch_with_our_client(running->dovecot);
        if (!fetched) {
            state.SkipWithError(fetched.error().message.c_str());
            return;
        }
        totals = *fetched;
    }
    report(state, totals);
}

void BM_FetchBodiesWithPythonImaplib(benchmark::State& state)
{
    Server* running = server();
    if (!running) {
        state.SkipWithError("no server");
        return;
    }
    Totals totals;
    for (auto _ : state) {
        runtime::ProcessOptions options;
        options.argv = { "/usr/bin/python3", QB_BENCH_DIR "/imaplib_fetch.py", running->dovecot.host(),
            std::to_string(running->dovecot.port()), user, folder, std::to_string(chunk) };
        options.set_env = { { "QB_BENCH_PASSWORD", password } };
        auto done = runtime::run_capture(options, std::chrono::minutes(30));
        auto answer = done ? parse_json(done->out) : Result<Json>(Error("imaplib run failed"));
        if (!done || !done->status.success() || !answer) {
            state.SkipWithError("imaplib run failed");
            return;
        }
        state.SetIterationTime((*answer)["seconds"].get<double>());
        totals = { (*answer)["messages"].get<std::uint64_t>(), (*answer)["bytes"].get<std::uint64_t>() };
    }
    report(state, totals);
}

BENCHMARK(BM_FetchBodiesWithOurClient)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FetchBodiesWithPythonImaplib)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

// Prints both rates and their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            auto rate = run.counters.find("messages/s");
            if (rate != run.counters.end())
                m_rates[run.run_name.function_name] = rate->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double ours = m_rates["BM_FetchBodiesWithOurClient"];
        double python = m_rates["BM_FetchBodiesWithPythonImaplib"];
        if (ours > 0 && python > 0)
            std::printf("our client %.0f messages/s, imaplib %.0f messages/s: %.2f times as fast\n", ours, python,
                ours / python);
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
