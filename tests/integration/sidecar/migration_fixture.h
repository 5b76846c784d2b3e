#pragma once

// Migrations through start_job with this build's synchroniser bundle between
// users of a private Dovecot. A suite starts its server with
// start_server(users, messages) in SetUpTestSuite: alice holds the generated
// messages. Each test gets the data folder <scratch>/data and the runtime
// folder <scratch>/runtime, with the bundle unpacked.
#include "runtime/thread_pool.h"
#include "sidecar/job_start.h"
#include "sidecar/tool_bundle.h"
#include "support/environment.h"
#include "support/mail/dovecot.h"
#include "support/mail/dovecot_account.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "verification/count_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qb::sidecar {

class MigrationFixture : public ::testing::Test {
protected:
    static inline std::unique_ptr<test::Dovecot> server;
    static inline std::unique_ptr<test::ScratchDir> files;
    // The application's list lives as long as the process: a job's task may
    // still let go of its token files after a test's end.
    static inline TempFileRegistry temp_files;
    std::unique_ptr<test::ScopedEnv> data_home;
    std::unique_ptr<test::ScopedEnv> runtime_dir;
    jobs::JobSlot slot;
    preflight::CheckedMailbox check { .identity_key = "key" };

    static void start_server(const std::vector<test::MailUser>& users, const test::GeneratedMessages& messages)
    {
        auto started = test::Dovecot::start(users);
        ASSERT_TRUE(started.ok()) << started.error().message;
        server = std::make_unique<test::Dovecot>(std::move(started).value());
        test::MailboxSpec spec;
        spec.generated = messages;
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
        data_home = std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", data_dir().string());
        runtime_dir = std::make_unique<test::ScopedEnv>("XDG_RUNTIME_DIR", runtime_dir_path().string());
        std::filesystem::create_directories(runtime_dir_path());
        ::chmod(runtime_dir_path().c_str(), 0700);
        unpack_bundle();
    }

    // A stopped job's pre-run count may still be connecting after the job
    // ended; it must not outlive the test (nor run into the process's exit).
    void TearDown() override { runtime::blocking().wait_idle(); }

    static std::filesystem::path data_dir() { return *files / "data"; }
    static std::filesystem::path runtime_dir_path() { return *files / "runtime"; }

    static void unpack_bundle()
    {
        auto bundle = ensure_imapsync_bundle({ default_bundle_locations().bundle_dir, { QB_BUNDLE_ARCHIVE } });
        ASSERT_TRUE(bundle.ok()) << bundle.error().message;
    }

    // alice to `destination`, both over TLS, the virtual folders left out.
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

    jobs::JobProgress wait_for_end()
    {
        auto job = jobs::current_job_handle(slot);
        EXPECT_TRUE(test::eventually([&] { return !job->running.load(); }));
        return job->progress.copy();
    }
};

} // namespace qb::sidecar
