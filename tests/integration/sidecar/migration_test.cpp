// Migrations through start_job with this build's synchroniser bundle between
// two users of a private Dovecot: to the end with the check and its report,
// a refused login, and a stop in the middle.
#include "migration_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MigrationTest : public MigrationFixture {
protected:
    static void SetUpTestSuite()
    {
        start_server({ { "alice", "alice-secret" }, { "bob", "bob-secret" }, { "carol", "carol-secret" },
                         { "dave", "dave-secret" }, { "erin", "erin-secret" } },
            test::GeneratedMessages { .seed = 7, .count = 40, .max_size = 20 * 1024 });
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
    jobs::JobProgress done = wait_for_end();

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
    jobs::JobProgress done = wait_for_end();
    EXPECT_TRUE(done.errors.empty()) << done.errors.front();
    EXPECT_EQ(done.processed_messages, 40u);
    // The count check logs in by XOAUTH2 itself, with the token, not the file.
    ASSERT_TRUE(done.verification);
    EXPECT_EQ(done.verification->status, "complete") << jobs::verification_summary_json(*done.verification).dump();
    EXPECT_EQ(done.verification->present, 40u);
    EXPECT_TRUE(test::eventually([] { return !token_files_left(); }));
    EXPECT_TRUE(temp_files.listed().empty());
}

TEST_F(MigrationTest, AWrongDestinationPasswordFailsWithTheToolsOwnText)
{
    JobStartRequest request = migration("carol");
    request.destination->password = "wrong-secret";
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    jobs::JobProgress done = wait_for_end();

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
    // At one message a second, the rest of the run takes over half a minute.
    JobStartRequest request = migration("dave");
    request.options.max_messages_per_second = 1;
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    auto job = jobs::current_job_handle(slot);
    pid_t pid = 0;
    ASSERT_TRUE(test::eventually([&] { return job->progress.copy().processed_messages > 0; }));
    {
        std::scoped_lock lock(job->child_mutex);
        ASSERT_TRUE(job->child);
        pid = job->child->pid();
    }
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(stop_job(slot).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "the stop waited for the run";
    jobs::JobProgress done = wait_for_end();
    EXPECT_TRUE(std::ranges::any_of(done.log_lines, [](const std::string& line) {
        return line == "Job stopped by user. Already copied/saved messages are kept.";
    }));
    EXPECT_FALSE(done.verification) << "a stopped job is not checked";
    EXPECT_NE(::kill(pid, 0), 0) << "no process left";
    // A second job may start at once.
    ASSERT_TRUE(start_job(migration("dave"), &check, "key", services()).ok());
    ASSERT_TRUE(stop_job(slot).ok());
    wait_for_end();
}

} // namespace
} // namespace qb::sidecar
