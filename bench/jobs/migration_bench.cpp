// A migration of the test generator's mailbox (QB_BENCH_MESSAGES messages,
// 10,000 by default) between two users of a private Dovecot, started with
// start_job and run to its end by the job's own task (the count check after
// the copy included), against mbsync copying
// the same mailbox server to server over the same TLS, in the same run.
// Prints both rates and their ratio; a figure, never a verdict.
#include "imap_client/job_folder_count.h"
#include "runtime/process.h"
#include "sidecar/job_start.h"
#include "sidecar/tool_bundle.h"
#include "support/environment.h"
#include "support/mail/dovecot.h"
#include "support/mail/dovecot_account.h"
#include "support/scratch_dir.h"
#include "verification/count_check.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace qb;
using Clock = std::chrono::steady_clock;

// Messages per folder on the server, the virtual view left out.
std::uint64_t stored(const imap_client::AccountConfig& config)
{
    std::uint64_t total = 0;
    // Folders whose name starts with "Virtual" add 0, as their messages are already counted where
    // they are stored: INBOX 60, Work 40 and Virtual/All 100 give 100.
    for (const auto& [folder, count] : imap_client::list_job_folders_blocking(config, {}, "", {}))
        total += folder.starts_with("Virtual") ? 0 : count;
    return total;
}

// Starts the job, waits for its end and returns the seconds it took. A job that reports errors, or
// leaves a different number of messages at the destination, gives an error instead of a time.
Result<double> time_start_job(const test::Dovecot& dovecot, std::uint64_t messages, const test::ScratchDir& scratch)
{
    jobs::JobSlot slot;
    TempFileRegistry temp_files;
    // Filled in by hand rather than by a mailbox check, with the same "bench" that start_job is
    // given beside it.
    preflight::CheckedMailbox check { .identity_key = "bench" };
    sidecar::JobStartRequest request;
    request.source = test::dovecot_tls_account(dovecot, "alice");
    request.destination = test::dovecot_tls_account(dovecot, "ours");
    // Keeps the virtual folders out, as the "!Virtual*" pattern does for mbsync. If they were
    // copied, the count at the destination would exceed the number of messages seeded.
    request.options.exclude_folders = { "^Virtual/" };
    auto began = Clock::now();
    QB_TRY(sidecar::start_job(request, &check, "bench",
        sidecar::JobServices { slot, temp_files, {}, verification::count_check_blocking, scratch / "reports" }));
    auto job = jobs::current_job_handle(slot);
    // The job runs on after start_job returns, so its end is polled for. The time can come out
    // about 20 ms too long, which matters only for very small mailboxes.
    while (job->running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    auto progress = job->progress.copy();
    if (!progress.errors.empty())
        return Error(fmt::format("the job failed: {}", progress.errors.front()));
    if (progress.verification)
        std::printf("start_job check: %s, %llu of %llu present\n", progress.verification->status.c_str(),
            static_cast<unsigned long long>(progress.verification->present),
            static_cast<unsigned long long>(progress.verification->expected));
    // Counted afresh on the server and after the clock was read, so that an incomplete copy never
    // yields a rate and the counting costs the job nothing.
    if (auto copied = stored(*request.destination); copied != messages)
        return Error(fmt::format("the job copied {} of {} messages", copied, messages));
    return seconds;
}

Result<double> time_mbsync(const test::Dovecot& dovecot, std::uint64_t messages, const test::ScratchDir& scratch)
{
    auto config = scratch / "mbsyncrc";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // mbsync reads it. Both accounts are on the same server and differ in user and password. Pull
    // copies from Far (alice) to Near (theirs), and Create Near makes the missing folders there.
    // The sync state is kept in the scratch directory, so no earlier run is remembered.
    std::ofstream(config) << fmt::format(R"(IMAPAccount source
Host localhost
Port {0}
User alice
Pass {1}
SSLType IMAPS
CertificateFile {2}

IMAPAccount destination
Host localhost
Port {0}
User theirs
Pass {3}
SSLType IMAPS
CertificateFile {2}

IMAPStore source
Account source

IMAPStore destination
Account destination

Channel copy
Far :source:
Near :destination:
Patterns * !Virtual*
Create Near
Sync Pull
Expunge None
CopyArrivalDate yes
SyncState {4}/
)",
        dovecot.tls_port(), dovecot.password("alice"), dovecot.ca_file().string(), dovecot.password("theirs"),
        (scratch / "state").string());
    std::filesystem::create_directories(scratch / "state");
    runtime::ProcessOptions options;
    // The last argument names the channel of the configuration above.
    options.argv = { "mbsync", "-q", "-c", config.string(), "copy" };
    auto began = Clock::now();
    auto done = QB_TRY(runtime::run_capture(options, std::chrono::minutes(60)));
    double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (!done.status.success())
        return Error(fmt::format("mbsync failed: {}", done.err));
    // The same recount as for our job, again outside the measured time.
    if (auto copied = stored(test::dovecot_tls_account(dovecot, "theirs")); copied != messages)
        return Error(fmt::format("mbsync copied {} of {} messages", copied, messages));
    return seconds;
}

int run()
{
    const char* wanted = std::getenv("QB_BENCH_MESSAGES");
    std::size_t count = wanted ? std::strtoull(wanted, nullptr, 10) : 10000;
    test::ScratchDir scratch;
    // Points the data and runtime directories into the scratch directory for the length of this
    // function. The overrides are declared after it, so they are undone before it is destroyed.
    test::ScopedEnv data_home("XDG_DATA_HOME", (scratch / "data").string());
    test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", (scratch / "runtime").string());
    // The runtime directory must exist and, by the XDG convention, be open to its owner alone,
    // hence the mode 0700 below.
    std::filesystem::create_directories(scratch / "runtime");
    ::chmod((scratch / "runtime").c_str(), 0700);
    // Made ready before either clock starts, so that preparing the bundle is not charged to the
    // job.
    auto bundle
        = sidecar::ensure_imapsync_bundle({ sidecar::default_bundle_locations().bundle_dir, { QB_BUNDLE_ARCHIVE } });
    if (!bundle) {
        std::fprintf(stderr, "no synchroniser bundle: %s\n", bundle.error().message.c_str());
        return 1;
    }
    // One source and a separate destination for each contender, so that neither finds messages the
    // other has already copied.
    auto dovecot = test::Dovecot::start(
        { { "alice", "alice-secret" }, { "ours", "ours-secret" }, { "theirs", "theirs-secret" } });
    if (!dovecot) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", dovecot.error().message.c_str());
        return 1;
    }
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages { .seed = 1, .count = count };
    auto manifest = dovecot->seed("alice", spec);
    if (!manifest) {
        std::fprintf(stderr, "seeding failed: %s\n", manifest.error().message.c_str());
        return 1;
    }
    std::uint64_t bytes = 0;
    for (const auto& message : manifest->messages)
        bytes += message.size;
    std::printf("mailbox: %zu messages, %.1f MB\n", count, bytes / 1e6);

    // The two run one after the other and never compete for the server. mbsync runs even when the
    // job failed, but if both fail only the job's error is printed.
    auto ours = time_start_job(*dovecot, count, scratch);
    auto theirs = time_mbsync(*dovecot, count, scratch);
    if (!ours || !theirs) {
        std::fprintf(stderr, "%s\n", (!ours ? ours.error() : theirs.error()).message.c_str());
        return 1;
    }
    std::printf("start_job migration: %.2f s, %.0f messages/s\n", *ours, count / *ours);
    std::printf("mbsync:              %.2f s, %.0f messages/s\n", *theirs, count / *theirs);
    // mbsync's time over ours equals our rate over its rate: 20 s for ours and 30 s for mbsync
    // give 1.50, so a figure above 1 means that start_job was faster.
    std::printf("ratio (start_job / mbsync): %.2f\n", *theirs / *ours);
    return 0;
}

} // namespace

int main()
{
    return run();
}
