// Kill -9 at random moments of EML and MBOX runs, each followed by a normal
// run: the export must then equal a clean run's export (same files, same
// MBOX records in the same order, same tracking lines) and its manifest must
// verify. QB_EXPORT_CRASH_KILLS sets how many kills per format (default 3;
// scripts/crash-test-export runs 50).
#include "export_files/manifest.h"
#include "export_support.h"
#include "runtime/process.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"
#include "util/file_io.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

using namespace qb;
using namespace qb::local_export;
using namespace qb::export_files;

namespace {

// Unset gives 3. Text that atoi cannot read gives 0 and is raised to 1, as are "0" and "-5", so
// the loop below kills at least once per format.
int kills_per_format()
{
    const char* text = std::getenv("QB_EXPORT_CRASH_KILLS");
    return text ? std::max(1, std::atoi(text)) : 3;
}

// A missing manifest is read as empty text and ends in a failed check, not in an exception. An
// ASSERT here leaves this helper only; the calling test goes on.
void expect_manifest_verifies(const std::filesystem::path& folder, std::uint64_t messages)
{
    auto manifest = parse_manifest(read_file(folder / ".manifest.json").value_or(""));
    ASSERT_TRUE(manifest.ok()) << manifest.error().message;
    EXPECT_EQ(manifest->total_messages, messages);
    // The hash is computed into a copy, because compute_manifest_hash overwrites the field that
    // holds the recorded value.
    auto recomputed = *manifest;
    compute_manifest_hash(recomputed);
    EXPECT_EQ(recomputed.manifest_hash, manifest->manifest_hash);
}

// Follows the layout of the build tree, so moving the runner's target to another folder means
// changing this path too.
std::filesystem::path runner_path()
{
    return std::filesystem::path(QB_BINARY_DIR) / "tests" / "integration" / "local_export" / "export_crash_runner";
}

} // namespace

// The mailbox is seeded once and left alone afterwards, which is what allows exports made at
// different times to be compared file by file.
TEST(ExportCrash, KilledRunsFollowedByANormalRunEqualACleanRun)
{
    auto started = test::Dovecot::start({ { "crash", "crash-secret" } });
    ASSERT_TRUE(started.ok()) << started.error().message;
    auto& server = *started;
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages {
        .seed = 9, .count = 160, .folders = { "INBOX", "Archive", "Sent" }, .min_size = 2000, .max_size = 400 * 1024
    };
    ASSERT_TRUE(server.seed("crash", spec).ok());
    auto account = test::loopback_account("crash", "crash-secret", server.port());
    // The kill moments differ from one test run to the next, while the mailbox seed is fixed. The
    // trace below prints the delay, so a failure shows when its kill came.
    std::mt19937 random(std::random_device {}());

    for (const std::string format : { "eml", "mbox" }) {
        SCOPED_TRACE(format);
        test::ScratchDir reference_parent;
        // The clean run serves twice: its files are the reference and its duration sets the range
        // of the kill delays.
        auto started_at = std::chrono::steady_clock::now();
        auto clean = test::run_export(test::export_job(account, reference_parent.path(), format));
        auto clean_time = std::chrono::steady_clock::now() - started_at;
        ASSERT_TRUE(clean.outcome.ok()) << clean.outcome.error().message;
        auto reference = test::exported_files(test::only_export_folder(reference_parent.path()));
        // A clean run of 1200 ms gives delays from 0 to 1200 ms; one of 20 ms is widened to 0 to
        // 50 ms.
        auto window_ms = std::max<long>(
            50, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clean_time).count()));

        for (int kill = 0; kill < kills_per_format(); ++kill) {
            auto delay = std::uniform_int_distribution<long>(0, window_ms)(random);
            SCOPED_TRACE("kill after " + std::to_string(delay) + " ms");
            test::ScratchDir parent;
            auto child = runtime::Child::spawn({ .argv
                = { runner_path().string(), std::to_string(server.port()), "crash", parent.path().string(), format },
                .set_env = { { "QB_CRASH_PASSWORD", "crash-secret" } },
                .stdout_mode = runtime::Stdio::null,
                .stderr_mode = runtime::Stdio::null });
            ASSERT_TRUE(child.ok()) << child.error().message;
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            // The result is ignored because the child may have finished before a late kill.
            std::ignore = child->kill();
            // The child must be gone before the next run starts in the same folder, or two
            // processes would write there at once.
            std::ignore = child->wait();

            auto rerun = test::run_export(test::export_job(account, parent.path(), format));
            ASSERT_TRUE(rerun.outcome.ok()) << rerun.outcome.error().message;
            auto folder = test::only_export_folder(parent.path());
            auto files = test::exported_files(folder);
            // Only this side is stripped of the entry, so the comparison relies on a single clean
            // run leaving no .last_run in the reference.
            files.erase(".last_run");
            EXPECT_EQ(files, reference);
            expect_manifest_verifies(folder, 160);
        }
    }
}
