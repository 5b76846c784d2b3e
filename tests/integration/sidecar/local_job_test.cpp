// Backups through the commands the page uses, against Dovecot. A stop while
// the server stalls in the middle of a message ends the run at once, the
// slot stays taken until the run's task has ended, and a job started
// afterwards leaves exactly a clean run's export. The download limits of
// the options hold for a backup as for a migration.
#include "export_support.h"
#include "sidecar/copy_job.h"
#include "sidecar/job_start.h"
#include "support/cutting_proxy.h"
#include "support/mail/dovecot.h"
#include "support/scratch_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qb::sidecar {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view password = "stall-secret";

class LocalJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = test::Dovecot::start({ { "stall", std::string(password) } });
        ASSERT_TRUE(started.ok()) << started.error().message;
        s_server = new test::Dovecot(std::move(*started));
        test::MailboxSpec spec;
        spec.generated = test::GeneratedMessages {
            .seed = 36, .count = 90, .folders = { "INBOX", "Archive" }, .min_size = 2000, .max_size = 90 * 1024
        };
        ASSERT_TRUE(s_server->seed("stall", spec).ok());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    JobServices services() { return JobServices { slot, temp_files, {}, {}, scratch / "reports" }; }

    JobStartRequest backup(std::uint16_t port, const std::filesystem::path& parent, jobs::LocalFormat format)
    {
        JobStartRequest request;
        request.source = test::loopback_account("stall", std::string(password), port);
        request.job_type = jobs::JobType::backup;
        request.local_destination = jobs::LocalDestinationConfig { .folder_path = parent.string(), .format = format };
        return request;
    }

    // The job in the slot once its task has ended.
    jobs::JobProgress ended()
    {
        auto job = jobs::current_job_handle(slot);
        EXPECT_TRUE(test::eventually([&] { return !job->running.load(); }));
        return job->progress.copy();
    }

    static test::Dovecot* s_server;
    test::ScratchDir scratch;
    jobs::JobSlot slot;
    TempFileRegistry temp_files;
    preflight::CheckedMailbox check { .identity_key = "key",
        .details = { { "INBOX", std::nullopt }, { "Archive", std::nullopt } },
        .folders = { "INBOX", "Archive" } };
};

test::Dovecot* LocalJobTest::s_server = nullptr;

bool logged(const jobs::JobProgress& progress, std::string_view text)
{
    return test::contains_line(progress.log_lines, std::string(text));
}

TEST_F(LocalJobTest, StopDuringAStalledMessageFreesTheSlotOnlyWhenTheRunHasEnded)
{
    for (auto format : { jobs::LocalFormat::eml, jobs::LocalFormat::mbox }) {
        SCOPED_TRACE(format == jobs::LocalFormat::eml ? "EML" : "MBOX");
        test::ScratchDir clean_parent;
        ASSERT_TRUE(start_job(backup(s_server->port(), clean_parent.path(), format), &check, "key", services()).ok());
        jobs::JobProgress clean = ended();
        ASSERT_TRUE(clean.errors.empty()) << clean.errors.front();
        auto clean_folder = test::only_export_folder(clean_parent.path());

        // The first body request passes; the answer to the next one stops
        // in the middle of a message and the connection stays open.
        test::CuttingProxy proxy(s_server->port(),
            { { .client_sends = "BODY.PEEK[]", .after_server_bytes = 30'000, .skip = 1, .stall = true } });
        test::ScratchDir parent;
        auto request = backup(proxy.port(), parent.path(), format);
        ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
        auto stopped = jobs::current_job_handle(slot);
        ASSERT_TRUE(test::eventually([&] { return proxy.cuts() == 1; }));

        auto asked = std::chrono::steady_clock::now();
        // While the page still sees the job unfinished (its task needs this
        // lock to end), a new start is refused.
        stopped->progress.with([&](jobs::JobProgress& shown) {
            ASSERT_TRUE(stop_job(slot).ok());
            EXPECT_FALSE(shown.finished);
            auto again = start_job(request, &check, "key", services());
            ASSERT_FALSE(again.ok());
            EXPECT_EQ(again.error().message, "A job is already running.");
        });
        EXPECT_EQ(jobs::current_job_handle(slot), stopped);
        jobs::JobProgress after_stop = ended();
        // Far below the 60 s a read waits for a silent server.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 20s) << "the stop waited for the stalled read";
        EXPECT_TRUE(after_stop.finished);
        EXPECT_TRUE(after_stop.errors.empty()) << "a stop is no failure: " << after_stop.errors.front();
        EXPECT_TRUE(logged(after_stop, "Job stopped by user. ")) << after_stop.log_lines.back();
        EXPECT_FALSE(after_stop.verification) << "a stopped run is not checked";

        // Once the task has ended, the same job starts and completes.
        ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
        EXPECT_NE(jobs::current_job_handle(slot), stopped);
        jobs::JobProgress resumed = ended();
        ASSERT_TRUE(resumed.errors.empty()) << resumed.errors.front();
        auto folder = test::only_export_folder(parent.path());
        auto files = test::exported_files(folder);
        files.erase(".last_run");
        auto reference = test::exported_files(clean_folder);
        reference.erase(".last_run");
        EXPECT_EQ(files, reference);
        ASSERT_TRUE(resumed.verification);
        ASSERT_TRUE(clean.verification);
        EXPECT_EQ(resumed.verification->status, clean.verification->status);
        EXPECT_EQ(resumed.verification->expected, 90u);
        EXPECT_EQ(resumed.verification->present, clean.verification->present);
        // An MBOX run lists the records an earlier run saved without their
        // hashes, so only EML manifests equal a clean run's byte for byte.
        if (format == jobs::LocalFormat::eml) {
            EXPECT_EQ(test::manifest_apart_from_its_date(folder), test::manifest_apart_from_its_date(clean_folder));
            EXPECT_EQ(resumed.verification->hash_verified, clean.verification->hash_verified);
        }
        EXPECT_EQ(resumed.processed_messages, 90u);
    }
}

// The slot rule on its own: a stopped job whose task has not ended keeps the
// slot, whatever the stop did.
TEST_F(LocalJobTest, AStoppedJobKeepsTheSlotUntilItsTaskEnds)
{
    auto winding_down = jobs::new_job_state(true);
    slot.current.set(winding_down);
    ASSERT_TRUE(stop_job(slot).ok());
    EXPECT_TRUE(winding_down->running.load());
    EXPECT_FALSE(winding_down->progress.copy().finished) << "the page would take the job for ended";
    EXPECT_TRUE(winding_down->network.cancelled());

    test::ScratchDir parent;
    auto request = backup(s_server->port(), parent.path(), jobs::LocalFormat::eml);
    auto refused = start_job(request, &check, "key", services());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "A job is already running.");

    // The task's end.
    winding_down->progress.with([](jobs::JobProgress& shown) { shown.finished = true; });
    winding_down->running.store(false);
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    EXPECT_TRUE(ended().errors.empty());
}

TEST_F(LocalJobTest, TheDownloadLimitsHold)
{
    struct Case {
        const char* name;
        std::optional<std::uint32_t> messages_per_second;
        std::optional<std::uint32_t> kib_per_second;
    };
    const Case cases[] = {
        { "messages a second", 20, std::nullopt },
        { "KiB a second", std::nullopt, 1000 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::ScratchDir parent;
        auto request = backup(s_server->port(), parent.path(), jobs::LocalFormat::eml);
        request.options.include_folders = { "Archive" };
        request.options.max_messages_per_second = row.messages_per_second;
        request.options.max_transfer_rate_kbps = row.kib_per_second;
        auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
        jobs::JobProgress done = ended();
        auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ASSERT_TRUE(done.errors.empty()) << done.errors.front();
        ASSERT_GT(done.processed_messages, 20u);
        // The time the download takes at the limit, at least.
        double least = row.messages_per_second
            ? static_cast<double>(done.processed_messages) / *row.messages_per_second
            : static_cast<double>(done.transferred_bytes) / (*row.kib_per_second * 1024.0);
        EXPECT_GE(took, least) << done.processed_messages << " messages, " << done.transferred_bytes << " bytes";
    }
}

} // namespace
} // namespace qb::sidecar
