// The count check after a real copy: start_job runs this build's synchroniser
// bundle between two users of a private Dovecot, and the check it runs at the
// end finds the copy whole; then, with one message deleted on the destination
// and one folder removed there, the check reports both in its figures, in the
// job's "Check:" line and in the report it writes.
#include "imap_client/imap_connect.h"
#include "runtime/thread_pool.h"
#include "sidecar/job_start.h"
#include "sidecar/tool_bundle.h"
#include "support/environment.h"
#include "support/mail/dovecot.h"
#include "support/mail/dovecot_account.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "util/file_io.h"
#include "verification/count_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace qb::verification {
namespace {

namespace fs = std::filesystem;

const jobs::FolderCheck* row_named(const jobs::VerificationSummary& summary, const std::string& name)
{
    auto found = std::ranges::find(summary.folders, name, &jobs::FolderCheck::name);
    return found == summary.folders.end() ? nullptr : &*found;
}

// One message of Reports expunged and the folder Notes deleted, on the
// destination, as a user or another client might between copy and check.
void damage_destination(const imap_client::AccountConfig& destination)
{
    auto session = imap_client::imap_connect(destination);
    ASSERT_TRUE(session.ok()) << session.error().message;
    for (const char* command :
        { "SELECT Reports", "UID STORE 1 +FLAGS.SILENT (\\Deleted)", "EXPUNGE", "CLOSE", "DELETE Notes" })
        ASSERT_TRUE(session->run(command).ok()) << command;
    (void)imap_client::imap_logout(*session);
}

TEST(MigrationCountCheck, AfterARealCopyEveryPairIsEqualAndDamageIsReported)
{
    auto started = test::Dovecot::start({ { "alice", "alice-secret" }, { "bob", "bob-secret" } });
    ASSERT_TRUE(started.ok()) << started.error().message;
    test::Dovecot& server = *started;
    test::MailboxSpec spec;
    spec.generated = test::GeneratedMessages {
        .seed = 11, .count = 36, .folders = { "INBOX", "Notes", "Reports", "Travel" }, .max_size = 8 * 1024
    };
    ASSERT_TRUE(server.seed("alice", spec).ok());

    test::ScratchDir files;
    test::ScopedEnv data_home("XDG_DATA_HOME", (files / "data").string());
    test::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", (files / "runtime").string());
    fs::create_directories(files / "runtime");
    ::chmod((files / "runtime").c_str(), 0700);
    auto bundle
        = sidecar::ensure_imapsync_bundle({ sidecar::default_bundle_locations().bundle_dir, { QB_BUNDLE_ARCHIVE } });
    ASSERT_TRUE(bundle.ok()) << bundle.error().message;

    // The job's own check, run twice on the input the job built: once on the
    // copy as the synchroniser left it, once after the damage.
    std::optional<jobs::VerificationSummary> whole;
    sidecar::CountCheck check_twice = [&](const CountCheckInput& input) {
        whole = count_check_blocking(input);
        damage_destination(input.destination);
        return count_check_blocking(input);
    };

    jobs::JobSlot slot;
    TempFileRegistry temp_files;
    preflight::CheckedMailbox checked { .identity_key = "key" };
    sidecar::JobStartRequest request;
    request.source = test::dovecot_tls_account(server, "alice");
    request.destination = test::dovecot_tls_account(server, "bob");
    request.options.exclude_folders = { "^Virtual/" };
    auto reports = files / "reports";
    ASSERT_TRUE(sidecar::start_job(
        request, &checked, "key", sidecar::JobServices { slot, temp_files, {}, check_twice, reports })
                    .ok());
    auto job = jobs::current_job_handle(slot);
    ASSERT_TRUE(test::eventually([&] { return !job->running.load(); }));
    runtime::blocking().wait_idle();
    auto done = job->progress.copy();
    ASSERT_TRUE(done.errors.empty()) << done.errors.front();
    EXPECT_EQ(done.processed_messages, 36u);

    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, "complete") << jobs::verification_summary_json(*whole).dump();
    EXPECT_EQ(whole->present, 36u);
    for (const auto& row : whole->folders) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.unchecked);
        EXPECT_EQ(row.present, row.expected);
        EXPECT_EQ(row.missing, 0u);
    }

    ASSERT_TRUE(done.verification);
    const jobs::VerificationSummary& damaged = *done.verification;
    EXPECT_EQ(damaged.status, "incomplete") << jobs::verification_summary_json(damaged).dump();
    const auto* reports_row = row_named(damaged, "Reports");
    const auto* notes_row = row_named(damaged, "Notes");
    const auto* travel_row = row_named(damaged, "Travel");
    ASSERT_TRUE(reports_row && notes_row && travel_row);
    EXPECT_EQ(reports_row->missing, 1u);
    EXPECT_EQ(reports_row->present + 1, reports_row->expected);
    EXPECT_EQ(notes_row->unchecked, "count_failed");
    // A refused EXAMINE spoils that folder only: the pairs after it are counted.
    EXPECT_FALSE(travel_row->unchecked);
    EXPECT_EQ(travel_row->present, travel_row->expected);
    EXPECT_EQ(damaged.missing, 1u);
    EXPECT_FALSE(damaged.note);

    auto check_line
        = std::ranges::find_if(done.log_lines, [](const std::string& line) { return line.starts_with("Check: "); });
    ASSERT_NE(check_line, done.log_lines.end());
    EXPECT_EQ(*check_line,
        "Check: " + std::to_string(damaged.present) + " of " + std::to_string(damaged.expected)
            + " messages in the destination, 1 missing, 0 new during the run — incomplete");

    ASSERT_TRUE(fs::exists(damaged.report_path));
    auto report = read_file(damaged.report_path);
    ASSERT_TRUE(report.ok());
    EXPECT_NE(report->find("\nResult: 1 email is missing from the copy.\n"), std::string::npos) << *report;
    // The removed folder's row: its name padded to the table's column, then
    // why it was not checked.
    std::string notes_row_line;
    for (std::size_t start = 0, end = 0; start < report->size(); start = end + 1) {
        end = std::min(report->find('\n', start), report->size());
        if (report->compare(start, 6, "Notes ") == 0)
            notes_row_line = report->substr(start, end - start);
    }
    std::string reason = "not checked: The number of emails in the source or destination could not be read.";
    ASSERT_TRUE(notes_row_line.ends_with(reason)) << *report;
    EXPECT_EQ(notes_row_line.find_first_not_of(' ', 5), notes_row_line.size() - reason.size()) << *report;
}

} // namespace
} // namespace qb::verification
