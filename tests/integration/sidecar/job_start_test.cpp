// Starting jobs: the checks before the slot is claimed, the slot, and the
// synchroniser started from a bundle whose script records its arguments.
#include "sidecar/job_start.h"

#include "runtime/thread_pool.h"
#include "support/environment.h"
#include "support/scratch_dir.h"
#include "support/stand_in_bundle.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;

// Checks how a job request becomes a plan, and how start_job claims the slot and runs a Perl
// script that logs its arguments. The plan tests call plan_job directly and need no process. The
// fixture tests share one slot and wait for a job to end before they start the next or read its
// results. Each script run appends one tab-separated line, so the file shows the passes in order;
// it is closed before anything is printed, and only the first run reports a folder. QB_HANG keeps
// the script alive until it is stopped.
constexpr std::string_view recorder = R"(use strict;
$| = 1;
my $calls = 0;
if (open(my $seen, '<', "$ENV{QB_RECORD}/argv")) { $calls++ while <$seen>; }
open(my $out, '>>', "$ENV{QB_RECORD}/argv") or die;
print $out join("\t", @ARGV), "\n";
close($out);
print "Transfer started at now\n";
print "Folder     1/1 [INBOX]                             -> [INBOX]\n" unless $calls;
sleep 60 if $ENV{QB_HANG};
)";

// Two of the four folders carry a role, "all" and "important". plan_job takes the virtual folders
// from these roles, and the identity key must equal the key given to it.
preflight::CheckedMailbox gmail_check()
{
    return preflight::CheckedMailbox {
        .identity_key = "key",
        .details = { { "INBOX", std::nullopt }, { "[Gmail]/All Mail", "all" }, { "[Gmail]/Important", "important" },
            { "Work", std::nullopt } },
        .folders = { "INBOX", "[Gmail]/All Mail", "[Gmail]/Important", "Work" },
    };
}

// Leaves out the destination and the job type. The default type is a migration, as the failure
// test below shows, so a request that should start needs a destination added.
JobStartRequest request_for(std::string host = "imap.gmail.com")
{
    JobStartRequest request;
    request.source.email = "alice@example.org";
    request.source.imap_host = std::move(host);
    request.source.imap_port = 993;
    request.source.username = "alice";
    request.source.password = "alice-secret";
    return request;
}

TEST(AnchoredFolderPattern, EscapesTheFourteenCharactersOnly)
{
    EXPECT_EQ(anchored_folder_pattern("[Gmail]/Important"), "^\\[Gmail\\]/Important$");
    // Holds each of the fourteen characters once, between two letters that must stay bare.
    EXPECT_EQ(anchored_folder_pattern("a\\^$.|?*+()[]{}b"), "^a\\\\\\^\\$\\.\\|\\?\\*\\+\\(\\)\\[\\]\\{\\}b$");
    // The slash and the bytes of non-ASCII letters pass through unchanged.
    EXPECT_EQ(anchored_folder_pattern("Entwürfe/日本"), "^Entwürfe/日本$");
}

TEST(PlanJob, ChecksBeforeAnythingChanges)
{
    preflight::CheckedMailbox check = gmail_check();
    // Each case changes a fresh request, so that one fault can't hide another. A null check stands
    // for a mailbox that was not checked.
    struct Case {
        const char* name;
        std::function<void(JobStartRequest&)> change;
        const preflight::CheckedMailbox* check;
        std::string key;
        std::string error;
    };
    // The third case has a valid check whose key "key" differs from "other". The last shows that
    // folder names are compared with case: "inbox" is not the checked "INBOX".
    const std::vector<Case> cases {
        { "bad date", [](JobStartRequest& r) { r.options.date_filter_before = "2020-13-01"; }, &check, "key",
            "Invalid date filter: expected a date as YYYY-MM-DD between 1970 and 2100." },
        { "no check", [](JobStartRequest&) {}, nullptr, "key",
            "The mailbox check is missing or belongs to another account. Please run the check (step 3) again." },
        { "another account", [](JobStartRequest&) {}, &check, "other",
            "The mailbox check is missing or belongs to another account. Please run the check (step 3) again." },
        { "folder in another case", [](JobStartRequest& r) { r.options.include_folders = { "inbox" }; }, &check, "key",
            "The selected folders do not match the last check. Please run the check (step 3) again." },
    };
    for (const Case& c : cases) {
        JobStartRequest request = request_for();
        c.change(request);
        auto plan = plan_job(request, c.check, c.key);
        ASSERT_FALSE(plan.ok()) << c.name;
        EXPECT_EQ(plan.error().message, c.error) << c.name;
    }
}

TEST(PlanJob, VirtualFoldersFolderListAndGmailPass)
{
    preflight::CheckedMailbox check = gmail_check();
    JobStartRequest request = request_for();
    auto plan = plan_job(request, &check, "key");
    ASSERT_TRUE(plan.ok());
    // Both folders with a role become anchored, escaped patterns, so a longer name such as
    // "[Gmail]/Important/Sub" would not match. They also leave the folder list below.
    EXPECT_EQ(
        plan->exclude_folders, (std::vector<std::string> { "^\\[Gmail\\]/All Mail$", "^\\[Gmail\\]/Important$" }));
    EXPECT_EQ(plan->job_folders, (std::vector<std::string> { "INBOX", "Work" }));
    EXPECT_EQ(plan->gmail_all_mail, "[Gmail]/All Mail");

    // Excluded by name: no pattern, and it stays on the folder list.
    request.options.exclude_folders = { "[Gmail]/Important" };
    plan = plan_job(request, &check, "key");
    ASSERT_TRUE(plan.ok());
    // The user's own entry comes first and as typed; only the all-mail folder still gets a derived
    // pattern.
    EXPECT_EQ(plan->exclude_folders, (std::vector<std::string> { "[Gmail]/Important", "^\\[Gmail\\]/All Mail$" }));
    EXPECT_EQ(plan->job_folders, (std::vector<std::string> { "INBOX", "[Gmail]/Important", "Work" }));

    // Selected: copied by the main pass, so neither excluded nor a Gmail pass.
    request.options.exclude_folders.clear();
    request.options.include_folders = { "[Gmail]/All Mail" };
    plan = plan_job(request, &check, "key");
    ASSERT_TRUE(plan.ok());
    // The selection lifts the exclusion for the selected folder only; the other virtual folder is
    // still excluded.
    EXPECT_EQ(plan->exclude_folders, (std::vector<std::string> { "^\\[Gmail\\]/Important$" }));
    EXPECT_EQ(plan->job_folders, (std::vector<std::string> { "[Gmail]/All Mail" }));
    EXPECT_EQ(plan->gmail_all_mail, std::nullopt);

    // Not Gmail: no Gmail pass.
    request = request_for("imap.example.org");
    // The check still lists an all-mail folder, so the host alone decides against the Gmail pass
    // here.
    plan = plan_job(request, &check, "key");
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->gmail_all_mail, std::nullopt);
}

class JobStartTest : public ::testing::Test {
protected:
    // Must precede runtime, bundle and record, which are initialised from it.
    test::StandInBundle files { recorder };
    const test::ScratchDir& runtime = files.runtime;
    test::ScopedEnv record { "QB_RECORD", runtime.path().string() };
    const fs::path& bundle = files.bundle;
    jobs::JobSlot slot;
    TempFileRegistry temp_files;
    std::vector<std::string> output_folders;
    preflight::CheckedMailbox check = gmail_check();

    // A stopped job's task may still wind down with this fixture's registry.
    void TearDown() override { qb::runtime::tasks().wait_idle(); }

    // The callback stores into this fixture and output_folders has no lock, so tests read it only
    // after finishes(). The empty fourth member leaves out the mailbox count.
    JobServices services()
    {
        return JobServices { slot, temp_files, [this](const std::string& path) { output_folders.push_back(path); }, {},
            runtime / "reports" };
    }

    // Source and destination share host and port and differ in user. Both passwords contain
    // "secret", so a single search of the recorded arguments covers them. The host is not Gmail,
    // so only one pass runs.
    JobStartRequest migration()
    {
        JobStartRequest request = request_for("imap.example.org");
        request.destination = request.source;
        request.destination->email = "bob@example.org";
        request.destination->username = "bob";
        request.destination->password = "bob-secret";
        return request;
    }

    // Keeps the handle it took at the start, so it follows that job even if the slot changes. Both
    // conditions are needed: a start that failed after the claim is not running but never becomes
    // finished, so this would return false for it.
    bool finishes()
    {
        auto job = jobs::current_job_handle(slot);
        return test::eventually([&] { return !job->running.load() && job->progress.copy().finished; });
    }
};

TEST_F(JobStartTest, MigrationStartsTheSynchroniserAndOneJobAtATime)
{
    // Keeps the first job's script asleep, so the slot is certain to be taken when the second
    // start is tried.
    test::ScopedEnv hang("QB_HANG", "1");
    JobStartRequest request = migration();
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    auto first = jobs::current_job_handle(slot);
    EXPECT_TRUE(first->running.load());

    auto again = start_job(request, &check, "key", services());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "A job is already running.");
    // The refused start must not have replaced the running job's state in the slot.
    EXPECT_EQ(jobs::current_job_handle(slot), first);

    // The recorder has written its arguments once its first line is there.
    ASSERT_TRUE(test::eventually([&] { return !first->progress.copy().current_folder.empty(); }));
    std::ifstream argv(runtime / "argv");
    std::string all((std::istreambuf_iterator<char>(argv)), {});
    EXPECT_TRUE(all.starts_with("--host1\timap.example.org\t")) << all;
    // The source host is not Gmail here, yet the folder is excluded, because the exclusion follows
    // from the roles in the check.
    EXPECT_NE(all.find("--exclude\t^\\[Gmail\\]/All Mail$\t"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret"), std::string::npos) << "passwords only in the environment";

    ASSERT_TRUE(stop_job(slot).ok());
    // A stop alone doesn't free the slot: another start is accepted only once running is false.
    ASSERT_TRUE(finishes());
    // Once that job ended, the same request starts a new one without a new check.
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    EXPECT_NE(jobs::current_job_handle(slot), first);
    // QB_HANG is still set, so without this stop the teardown would wait for the script's
    // 60-second sleep.
    ASSERT_TRUE(stop_job(slot).ok());
}

TEST_F(JobStartTest, FailuresAfterTheClaimLeaveTheNewJobNotRunningAndNoTokenFile)
{
    // The missing destination is noticed only after the claim, so the slot already holds the new
    // job. It must be left not running, or the starts below would be refused.
    JobStartRequest no_destination = request_for("imap.example.org");
    auto started = start_job(no_destination, &check, "key", services());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, "Destination IMAP account is required for migration jobs.");
    EXPECT_FALSE(jobs::current_job_handle(slot)->running.load());
    EXPECT_FALSE(jobs::current_job_handle(slot)->progress.copy().finished);

    JobStartRequest backup = request_for("imap.example.org");
    backup.job_type = jobs::JobType::backup;
    started = start_job(backup, &check, "key", services());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message, "Local destination is required for backup/archive jobs.");
    EXPECT_FALSE(jobs::current_job_handle(slot)->running.load());

    // An OAuth source whose token file is written, then a start that fails.
    JobStartRequest oauth = migration();
    oauth.source.auth_method = "oauth2";
    oauth.source.oauth_access_token = "token-value";
    oauth.source.password.clear();
    // A program that cannot be run.
    fs::permissions(bundle / "perl" / "bin" / "perl", fs::perms::owner_read | fs::perms::owner_write);
    // With the execute permission removed, the start fails after the token file has been written,
    // so the failure path has to remove that file.
    started = start_job(oauth, &check, "key", services());
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.error().message.starts_with("Failed to start imapsync: ")) << started.error().message;
    EXPECT_FALSE(jobs::current_job_handle(slot)->running.load());
    EXPECT_TRUE(temp_files.listed().empty());
    // Looks at the disk as well as the registry, since a file could be dropped from the list and
    // still exist. Only the top level of the runtime folder is searched.
    for (const auto& entry : fs::directory_iterator(runtime.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("quillbox-token-")) << entry.path();
}

TEST_F(JobStartTest, DryRunBackupListsNoExportFolder)
{
    JobStartRequest backup = request_for("127.0.0.1");
    backup.source.imap_port = 1; // nothing listens: the export ends with its error
    backup.job_type = jobs::JobType::backup;
    backup.local_destination = jobs::LocalDestinationConfig { .folder_path = (runtime / "exports").string() };
    backup.options.dry_run = true;
    // The start succeeds although the server can't be reached: the connection error belongs to the
    // job's task, not to start_job.
    ASSERT_TRUE(start_job(backup, &check, "key", services()).ok());
    ASSERT_TRUE(finishes());
    EXPECT_TRUE(output_folders.empty());

    backup.options.dry_run = false;
    ASSERT_TRUE(start_job(backup, &check, "key", services()).ok());
    ASSERT_TRUE(finishes());
    // The export folder is reported although the export itself fails, and the count of one shows
    // that the dry run before added nothing.
    ASSERT_EQ(output_folders.size(), 1u);
    EXPECT_TRUE(output_folders[0].starts_with((runtime / "exports").string())) << output_folders[0];
}

// A Gmail source: the main pass leaves the all-mail folder out, the second
// pass copies its mail without a label into the archive folder.
TEST_F(JobStartTest, GmailSourceGetsTheArchivePass)
{
    JobStartRequest request = migration();
    // Only the source becomes Gmail; the destination was copied earlier and keeps its own host.
    request.source.imap_host = "imap.gmail.com";
    request.options.destination_folder_prefix = "Old";
    request.options.date_filter_after = "2020-01-01";
    ASSERT_TRUE(start_job(request, &check, "key", services()).ok());
    ASSERT_TRUE(finishes());

    // Read only after the job has ended, because the second pass appends its line after the main
    // pass is over.
    std::ifstream argv(runtime / "argv");
    std::string main_pass, gmail_pass;
    std::getline(argv, main_pass);
    std::getline(argv, gmail_pass);
    EXPECT_NE(main_pass.find("--exclude\t^\\[Gmail\\]/All Mail$"), std::string::npos) << main_pass;
    EXPECT_NE(gmail_pass.find("--folder\t[Gmail]/All Mail\t"), std::string::npos) << gmail_pass;
    // The prefix "Old" is put before the archive name, so the mapping's target is "Old/Gmail
    // Archive".
    EXPECT_NE(gmail_pass.find("--f1f2\t[Gmail]/All Mail=Old/Gmail Archive"), std::string::npos) << gmail_pass;
    EXPECT_NE(gmail_pass.find("X-GM-RAW"), std::string::npos) << gmail_pass;
    // The option's 2020-01-01 is turned into the IMAP date form, with a month name and no leading
    // zero for the day.
    EXPECT_NE(gmail_pass.find("SINCE 1-Jan-2020"), std::string::npos) << gmail_pass;
    // The main pass's pattern matches the very folder this pass copies, so carrying it over would
    // leave nothing to copy.
    EXPECT_EQ(gmail_pass.find("--exclude"), std::string::npos) << gmail_pass;
    auto shown = jobs::current_job_handle(slot)->progress.copy();
    EXPECT_TRUE(std::ranges::any_of(shown.log_lines, [](const std::string& line) {
        return line == "Gmail: copying mail archived without a label to \"Old/Gmail Archive\" …";
    }));
}

} // namespace
} // namespace qb::sidecar
