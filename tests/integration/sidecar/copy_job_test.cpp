// The copy job's task and stop_job against a replay bundle: a stand-in
// "imapsync" that prints a recorded transcript, records its arguments and
// ends the way a test asks.
#include "sidecar/copy_job.h"

#include "verification/report_files.h"

#include "support/environment.h"
#include "support/scratch_dir.h"
#include "support/stand_in_bundle.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;

// Stands in for imapsync and is steered by environment variables, while the tests run the copy job
// on it and read the job's progress afterwards. The fixture builds a bundle around the script,
// started() spawns the child, and run_job reads its lines to the end. Variables must be set before
// the spawn, since the child takes its environment then. Each run appends its arguments to one
// record file, and the lines already there give its number: with one line present $n is 2, so
// QB_REPLAY_FILE_2 is used before the general QB_REPLAY_FILE.
constexpr std::string_view replay = R"(use strict;
$| = 1;
my $n = 1;
if (open(my $seen, '<', "$ENV{QB_REPLAY_RECORD}/argv")) { $n++ while <$seen>; }
open(my $argv, '>>', "$ENV{QB_REPLAY_RECORD}/argv") or die;
print $argv join(' ', @ARGV), "\n";
close($argv);
my $file = $ENV{"QB_REPLAY_FILE_$n"} // $ENV{QB_REPLAY_FILE};
if ($file) {
    open(my $in, '<', $file) or die "$file: $!";
    print while <$in>;
}
sleep 60 if $ENV{QB_REPLAY_HANG};
kill 'SEGV', $$ if $ENV{QB_REPLAY_SIGNAL};
exit($ENV{QB_REPLAY_EXIT} // 0);
)";

// How long the stand-in sleeps with QB_REPLAY_HANG.
constexpr std::chrono::seconds replay_hang { 60 };

const fs::path transcripts = QB_IMAPSYNC_TRANSCRIPTS;

class CopyJobTest : public ::testing::Test {
protected:
    // Declared first because the members below refer into it, and members are initialised in the
    // order of declaration.
    test::StandInBundle files { replay };
    const test::ScratchDir& runtime = files.runtime;
    // Kept for the whole test: the script dies if it cannot append its arguments in this
    // directory.
    test::ScopedEnv record { "QB_REPLAY_RECORD", runtime.path().string() };
    const fs::path& bundle = files.bundle;
    std::shared_ptr<jobs::JobState> job = jobs::new_job_state(true);

    // A run of the main pass as the job start hands it over.
    CopyJobRun started(const std::vector<std::string>& args = { "--main" })
    {
        auto spawned = spawn_imapsync(resolve_imapsync(), args, {});
        EXPECT_TRUE(spawned.ok()) << spawned.error().message;
        // The child belongs to the job while its lines go with the run. That lets stop_job reach
        // the process from another thread while run_job is reading.
        store_sidecar_child(*job, std::move(spawned.value().child));
        CopyJobRun run { .lines = std::move(spawned.value().lines) };
        run.job = job;
        run.locale = "en";
        run.reports_dir = runtime / "reports";
        return run;
    }

    // A snapshot: what the job changes later does not show in it, so tests take it after run_job
    // has returned.
    jobs::JobProgress progress() { return job->progress.copy(); }

    static bool contains(const std::vector<std::string>& lines, std::string_view text)
    {
        return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != line.npos; });
    }
};

TEST_F(CopyJobTest, TranscriptDrivesCountersLinesAndTheEnd)
{
    test::ScopedEnv file("QB_REPLAY_FILE", (transcripts / "main-pass.out").string());
    job->started_at.set(std::chrono::system_clock::now());
    run_job(started());

    jobs::JobProgress shown = progress();
    EXPECT_TRUE(shown.finished);
    EXPECT_FALSE(job->running.load());
    EXPECT_EQ(shown.processed_messages, 8u);
    // The text behind the check is evaluated only if the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(shown.errors.empty()) << shown.errors.front();
    EXPECT_TRUE(contains(shown.log_lines, "Folder 4/4: [Work]/Reports -> [Work]/Reports"));
    EXPECT_TRUE(contains(shown.log_lines, "Job completed"));
    EXPECT_FALSE(shown.verification) << "no pre-run count, no check";
}

// A tool that ends badly never looks like a success, whether or not it said so.
TEST_F(CopyJobTest, AnEndNoStopCausedAddsOneErrorLine)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        const char* error; // nullptr: no such line
    };
    // No transcript is set, so the script prints nothing and the error line can only come from how
    // the process ended. Signal 11 is the SIGSEGV the script sends itself.
    const std::vector<Case> cases {
        { "exit 0", {}, nullptr },
        { "exit 3 without an error line", { { "QB_REPLAY_EXIT", "3" } }, "imapsync ended with exit status 3" },
        { "a signal", { { "QB_REPLAY_SIGNAL", "1" } }, "imapsync was ended by signal 11" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new job for each row, since errors and the finished flag of the row before would
        // otherwise carry over.
        job = jobs::new_job_state(true);
        // Lives for one row, so a variable set for one case does not reach the next. The pointers
        // keep the objects in place while the vector grows.
        std::vector<std::unique_ptr<test::ScopedEnv>> env;
        for (auto [key, value] : c.env)
            env.push_back(std::make_unique<test::ScopedEnv>(key, value));
        run_job(started());
        jobs::JobProgress shown = progress();
        EXPECT_TRUE(shown.finished);
        if (c.error) {
            // Compares the whole list, so a second error line for the same end would fail too.
            EXPECT_EQ(shown.errors, std::vector<std::string> { c.error });
            EXPECT_TRUE(contains(shown.log_lines, std::string("✗ ") + c.error));
        } else {
            EXPECT_TRUE(shown.errors.empty());
        }
    }
}

TEST_F(CopyJobTest, StopDuringThePassEndsEverythingAtOnce)
{
    test::ScopedEnv hang("QB_REPLAY_HANG", "1");
    // Reached only if the sleep runs out by itself; the status would then appear as an error line.
    test::ScopedEnv exit_code("QB_REPLAY_EXIT", "3");
    CopyJobRun run = started();
    pid_t pid = 0;
    {
        std::scoped_lock lock(job->child_mutex);
        // Read under the lock that guards the child and before the task starts, because the job
        // may have let go of the child once the run is over.
        pid = job->child->pid();
    }
    // A second pass is waiting, so the missing "Gmail:" line further down shows that a stop also
    // keeps it from starting.
    run.gmail_args = ImapsyncArgs { "--gmail" };
    std::thread task([&] { run_job(std::move(run)); });

    auto begin = std::chrono::steady_clock::now();
    jobs::JobSlot slot;
    slot.current.set(job);
    ASSERT_TRUE(stop_job(slot).ok());
    task.join();
    // A third of the 60 seconds allows 20, ample for a stop and still far from the full sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, replay_hang / 3) << "the child's sleep was awaited";

    jobs::JobProgress shown = progress();
    EXPECT_TRUE(contains(shown.log_lines, "Job stopped by user. Already copied/saved messages are kept."));
    EXPECT_TRUE(shown.errors.empty()) << "a stop is no failure: " << shown.errors.front();
    EXPECT_FALSE(contains(shown.log_lines, "Gmail:"));
    EXPECT_TRUE(shown.finished);
    EXPECT_FALSE(job->running.load());
    // Signal 0 sends nothing and only asks whether the process exists. A child that ended but was
    // not reaped would still be found, so this covers the reaping too.
    EXPECT_NE(::kill(pid, 0), 0) << "no process left";
}

// Stopping is no error in either state: a finished job gets the stop line in its log, and an empty
// slot still hands out a handle that reads as finished and not running.
TEST_F(CopyJobTest, StopAfterTheEndAndBeforeAnyJob)
{
    run_job(started());
    jobs::JobSlot slot;
    slot.current.set(job);
    ASSERT_TRUE(stop_job(slot).ok());
    EXPECT_TRUE(contains(progress().log_lines, "Job stopped by user."));

    jobs::JobSlot idle;
    ASSERT_TRUE(stop_job(idle).ok());
    auto first = jobs::current_job_handle(idle);
    EXPECT_TRUE(first->progress.copy().finished);
    EXPECT_FALSE(first->running.load());
}

TEST_F(CopyJobTest, GmailPassCarriesTheCountersOnAndSumsTheSummaries)
{
    test::ScopedEnv main_pass("QB_REPLAY_FILE_1", (transcripts / "main-pass.out").string());
    test::ScopedEnv gmail_pass("QB_REPLAY_FILE_2", (transcripts / "second-pass.out").string());
    CopyJobRun run = started();
    run.gmail_args = ImapsyncArgs { "--gmail-pass" };
    // The spaces and outer slashes are trimmed away, which leaves "Old" in front of the archive
    // folder's name.
    run.options.destination_folder_prefix = " /Old/ ";
    run.precount.emplace(runtime::spawn_on(runtime::blocking(), [] {
        return verification::FolderCounts { { "INBOX", 5 } };
    }));
    verification::CountCheckInput seen;
    // Replaces the real check and keeps a copy of its input, so the test can see what both passes
    // handed over. The summary it returns has no folders, hence the "0 of 0" in the log line.
    run.count_check = [&](const verification::CountCheckInput& input) {
        seen = input;
        jobs::VerificationSummary summary;
        summary.kind = std::string(jobs::summary_kind::migration);
        jobs::finalize_verification(summary);
        return summary;
    };
    run_job(std::move(run));

    jobs::JobProgress shown = progress();
    EXPECT_TRUE(contains(shown.log_lines, "Gmail: copying mail archived without a label to \"Old/Gmail Archive\" …"));
    // The second transcript skips all 8: the counters go on from the first pass.
    EXPECT_EQ(shown.processed_messages, 16u);
    // One line for each run in the order they started, which shows that the Gmail pass came second
    // and with its own arguments.
    std::ifstream argv(runtime / "argv");
    std::string first, second;
    std::getline(argv, first);
    std::getline(argv, second);
    EXPECT_EQ(first, "--main");
    EXPECT_EQ(second, "--gmail-pass");
    EXPECT_EQ(seen.counted_before, (verification::FolderCounts { { "INBOX", 5 } }));
    // The first transcript alone has four folders, so the second pass added no pair of its own.
    EXPECT_EQ(seen.pairs.size(), 4u);
    EXPECT_EQ(seen.summary.errors_detected, 0u);
    EXPECT_TRUE(contains(shown.log_lines, "Checking the copy: counting messages per folder"));
    EXPECT_TRUE(
        contains(shown.log_lines, "Check: 0 of 0 messages in the destination, 0 missing, 0 new during the run"));
    ASSERT_TRUE(shown.verification);
    EXPECT_FALSE(shown.verification->report_path.empty());
    EXPECT_TRUE(fs::exists(shown.verification->report_path));
}

TEST_F(CopyJobTest, AFailingCheckIsStoredAsNotVerifiedAndOldReportsArePruned)
{
    // The number has to exceed kept_migration_reports, or nothing would be pruned. With the report
    // of this run there are 26.
    for (int i = 0; i < 25; ++i)
        test::write_text(runtime / "reports" / fmt::format("Verification-report-2020-01-{:02}-1200.txt", i + 1), "old");
    CopyJobRun run = started();
    // The count before the run fails as well as the check after it, and neither exception may
    // escape from run_job.
    run.precount.emplace(
        runtime::spawn_on(runtime::blocking(), []() -> verification::FolderCounts { throw std::runtime_error("x"); }));
    run.count_check = [](const verification::CountCheckInput&) -> jobs::VerificationSummary {
        throw std::runtime_error("the check broke");
    };
    run_job(std::move(run));

    jobs::JobProgress shown = progress();
    ASSERT_TRUE(shown.verification);
    EXPECT_EQ(shown.verification->note, "not_verified");
    std::size_t reports = 0;
    // The name test yields true or false, which adds 1 or 0, so other files in the folder do not
    // count.
    for (const auto& entry : fs::directory_iterator(runtime / "reports"))
        reports += verification::is_verification_report_name(entry.path().filename().string());
    EXPECT_EQ(reports, verification::kept_migration_reports);
    EXPECT_TRUE(fs::exists(shown.verification->report_path)) << "the newest report stays";
}

// No prefix and an empty one give the same name. Only the ends are trimmed: the slash inside "A/B"
// stays and keeps the folder nested.
TEST(GmailArchiveFolderName, FollowsTheTrimmedPrefix)
{
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases {
        { std::nullopt, "Gmail Archive" },
        { "", "Gmail Archive" },
        { " /Old/ ", "Old/Gmail Archive" },
        { "A/B", "A/B/Gmail Archive" },
    };
    for (const auto& [prefix, expected] : cases) {
        jobs::JobOptions options;
        options.destination_folder_prefix = prefix;
        EXPECT_EQ(gmail_archive_folder_name(options), expected) << prefix.value_or("(none)");
    }
}

} // namespace
} // namespace qb::sidecar
