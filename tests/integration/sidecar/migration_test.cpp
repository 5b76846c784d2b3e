// Migrations through start_job with this build's synchroniser bundle between
// two users of a private Dovecot: to the end with the check and its report,
// a refused login, and a stop in the middle.
#include "runtime/thread_pool.h"
#include "sidecar/job_start.h"
#include "sidecar/tool_bundle.h"
#include "support/environment.h"
#include "support/mail/dovecot.h"
#include "support/mail/dovecot_account.h"
#include "support/scratch_dir.h"
#include "verification/count_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MigrationTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::Dovecot> server;
    static inline std::unique_ptr<test::ScratchDir> files;
    std::unique_ptr<test::ScopedEnv> data_home;
    std::unique_ptr<test::ScopedEnv> runtime_dir;
    jobs::JobSlot slot;
    // The application's list lives as long as the process: a job's task may
    // still let go of its token files after a test's end.
    static inline TempFileRegistry temp_files;
    preflight::CheckedMailbox check { .identity_key = "key" };

    static void SetUpTestSuite()
    {
        auto started = test::Dovecot::start({ { "alice", "alice-secret" }, { "bob", "bob-secret" },
            { "carol", "carol-secret" }, { "dave", "dave-secret" }, { "erin", "erin-secret" } });
        ASSERT_TRUE(started.ok()) << started.error().message;
        server = std::make_unique<test::Dovecot>(std::move(started).value());
        test::MailboxSpec spec;
        spec.generated = test::GeneratedMessages { .seed = 7, .count = 40, .max_size = 20 * 1024 };
        ASSERT_TRUE(server->seed("alice", spec).ok());
        files = std::make_unique<test::ScratchDir>();
    }
    static void TearDownTestSuite()
    {
        server.reset();
        files.reset();
    }

    void SetUp() override
    {
        data_home = std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", (*files / "data").string());
        runtime_dir = std::make_unique<test::ScopedEnv>("XDG_RUNTIME_DIR", (*files / "runtime").string());
        fs::create_directories(*files / "runtime");
        ::chmod((*files / "runtime").c_str(), 0700);
        auto bundle = ensure_imapsync_bundle({ default_bundle_locations().bundle_dir, { QB_BUNDLE_ARCHIVE } });
        ASSERT_TRUE(bundle.ok()) << bundle.error().message;
    }

    // A stopped job's pre-run count may still be connecting after the job
    // ended; it must not outlive the test (nor run into the process's exit).
    void TearDown() override { runtime::blocking().wait_idle(); }

    JobStartRequest migration(const std::string& destination)
    {
        JobStartRequest request;
        request.source = test::dovecot_tls_account(*server, "alice");
        request.destination = test::dovecot_tls_account(*server, destination);
        request.options.exclude_folders = { "^Virtual/" };
        return request;
    }

    JobServices services()
    {
        return JobServices { slot, temp_files, {}, verification::count_check_blocking, *files / "reports" };
    }

    jobs::JobProgress wait_for_end(std::chrono::seconds limit)
    {
        auto job = jobs::current_job_handle(slot);
        auto until = std::chrono::steady_clock::now() + limit;
        while (job->running.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(job->running.load());
        return job->progress.copy();
    }

    static bool token_files_left()
    {
        return std::ranges::any_of(
            fs::recursive_directory_iterator(*files / "runtime"), [](const fs::directory_entry& entry) {
                return entry.path().filename().string().starts_with("quillbox-token-");
            });
    }
};

TEST_F(MigrationTest, CopiesEverythingAndChecksIt)
{
    ASSERT_TRUE(start_job(migration("bob"), &check, "key", services()).ok());
    jobs::JobProgress done = wait_for_end(120s);

    EXPECT_TRUE(done.finished);
    EXPECT_TRUE(done.errors.empty()) << done.errors.front();
    EXPECT_EQ(done.processed_messages, 40u);
    ASSERT_TRUE(done.verification);
    EXPECT_EQ(done.verification->status, "complete") << jobs::verification_summary_json(*done.verification).dump();
    EXPECT_EQ(done.verification->present, 40u);
    EXPECT_TRUE(fs::exists(done.verification->report_path));
}

// The source by XOAUTH2: its token travels in a file that lives for the run
// only. The synchroniser signs in as the user name and the count check as the
// address; a browser sign-in sets both to the address the provider returned,
// which for the test server is the bare login name.
TEST_F(MigrationTest, AnAccessTokenFileLivesForTheRunOnly)
{
    JobStartRequest request = migration("erin");
    request.source.email = request.source.username;
    request.source.auth_method = "oauth2";
    request.source.oauth_access_token = server->token("alice");
    request.source.password.clear();
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    EXPECT_TRUE(token_files_left());
    jobs::JobProgress done = wait_for_end(120s);
    EXPECT_TRUE(done.errors.empty()) << done.errors.front();
    EXPECT_EQ(done.processed_messages, 40u);
    // The count check logs in by XOAUTH2 itself, with the token, not the file.
    ASSERT_TRUE(done.verification);
    EXPECT_EQ(done.verification->status, "complete") << jobs::verification_summary_json(*done.verification).dump();
    EXPECT_EQ(done.verification->present, 40u);
    for (int i = 0; i < 100 && token_files_left(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(token_files_left());
    EXPECT_TRUE(temp_files.listed().empty());
}

TEST_F(MigrationTest, AWrongDestinationPasswordFailsWithTheToolsOwnText)
{
    JobStartRequest request = migration("carol");
    request.destination->password = "wrong-secret";
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    jobs::JobProgress done = wait_for_end(60s);

    ASSERT_FALSE(done.errors.empty());
    EXPECT_TRUE(done.errors.front().starts_with(
        "ERR Host2 failure: Error login on [localhost] with user [carol] auth [LOGIN]: NO "))
        << done.errors.front();
    EXPECT_EQ(done.errors.back(), "imapsync ended with exit status 16");
    for (const auto& line : done.debug_log)
        EXPECT_EQ(line.find("wrong-secret"), std::string::npos) << line;
}

TEST_F(MigrationTest, AStopInTheMiddleEndsTheChildAtOnce)
{
    JobStartRequest request = migration("dave");
    request.options.max_messages_per_second = 2;
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    auto job = jobs::current_job_handle(slot);
    pid_t pid = 0;
    for (int i = 0; i < 3000 && job->progress.copy().processed_messages == 0; ++i)
        std::this_thread::sleep_for(10ms);
    {
        std::scoped_lock lock(job->child_mutex);
        ASSERT_TRUE(job->child);
        pid = job->child->pid();
    }
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(stop_job(slot).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    jobs::JobProgress done = wait_for_end(10s);
    EXPECT_TRUE(std::ranges::any_of(done.log_lines, [](const std::string& line) {
        return line == "Job stopped by user. Already copied/saved messages are kept.";
    }));
    EXPECT_FALSE(done.verification) << "a stopped job is not checked";
    EXPECT_NE(::kill(pid, 0), 0) << "no process left";
    // A second job may start at once.
    ASSERT_TRUE(start_job(migration("dave"), &check, "key", services()).ok());
    ASSERT_TRUE(stop_job(slot).ok());
    wait_for_end(10s);
}

} // namespace
} // namespace qb::sidecar
