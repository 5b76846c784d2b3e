// The mailbox check against a private Dovecot: the measured source with its
// special-use and virtual folders, an unreachable source that is still
// remembered, the destination's probe and count, and the local folder.
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "net/tls.h"
#include "preflight/preflight.h"
#include "support/cutting_proxy.h"
#include "support/mail/dovecot.h"
#include "support/mail/fake_imap.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qb::preflight {
namespace {

using imap_client::AccountConfig;
using jobs::JobType;

// Runs the mailbox check against one Dovecot server shared by the suite, with carol as the source
// and dave as the destination. The suite setup starts the server and seeds both mailboxes; the
// tests build account settings from its port, run the check with a LastPreflight of their own, and
// compare the JSON answer and the stored record. The expected counts rest on the seeded mail, so
// the two must change together. Where a test needs a server that stalls or refuses, a scripted
// fake IMAP server takes the place of one account's host.
class PreflightDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = test::Dovecot::start({ { "carol", "carol-secret" }, { "dave", "dave-secret" } });
        ASSERT_TRUE(started) << started.error().message;
        s_server = new test::Dovecot(std::move(*started));
        net::test_only_add_trust_anchor(s_server->ca_file());

        test::MailboxSpec carol;
        // The umlaut makes the server's name for the folder differ from the one shown: it is
        // listed as "Entw&APw-rfe". It gets no mail, so it also stands for an empty folder.
        carol.folders = { "Entwürfe" };
        // INBOX holds 2000 + 3000 = 5000 bytes, Sent 1500 and Trash 1200: four messages and 7700
        // bytes in all.
        carol.messages = {
            { .folder = "INBOX", .date = 1700000000, .size = 2000 },
            { .folder = "INBOX", .date = 1700000100, .size = 3000 },
            { .folder = "Sent", .date = 1700000200, .size = 1500 },
            { .folder = "Trash", .date = 1700000300, .size = 1200 },
        };
        auto seeded = s_server->seed("carol", carol);
        ASSERT_TRUE(seeded) << seeded.error().message;

        test::MailboxSpec dave;
        // One message in each of two folders, so a count that looked at INBOX alone would give 1
        // instead of 2.
        dave.messages = { { .folder = "INBOX", .date = 1700000000, .size = 1000 },
            { .folder = "Archive", .date = 1700000000, .size = 1000 } };
        auto seeded_dave = s_server->seed("dave", dave);
        ASSERT_TRUE(seeded_dave) << seeded_dave.error().message;
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        // Cleared so that, if the suite is repeated in one process and the start fails, SetUp
        // finds null and not a dangling pointer.
        s_server = nullptr;
    }

    // account() dereferences the pointer without a check, so a server that never started has to
    // end the test here.
    void SetUp() override { ASSERT_NE(s_server, nullptr); }

    static AccountConfig account(const std::string& user, std::string password)
    {
        AccountConfig config;
        config.email = user + "@example.org";
        config.imap_host = "127.0.0.1";
        config.imap_port = s_server->port();
        config.encryption = "None";
        config.username = user;
        config.password = std::move(password);
        return config;
    }

    static AccountConfig carol() { return account("carol", "carol-secret"); }
    static AccountConfig dave() { return account("dave", "dave-secret"); }

    // For checks that are expected to answer. ASSERT needs a void function, so an error is
    // recorded with EXPECT and a null Json returned; the caller goes on and its own comparisons
    // run against null.
    static Json run(const AccountConfig& source, const std::optional<AccountConfig>& destination,
        const std::optional<jobs::LocalDestinationConfig>& local, JobType type, LastPreflight& last)
    {
        auto answer = run_preflight(source, destination, local, type, last);
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? *answer : Json();
    }

    static inline test::Dovecot* s_server = nullptr;
};

// Builds the expected record from a LIST of its own plus the known sizes, because the order and
// the special-use marks are the server's. The virtual folder must show up with its figures but
// stay out of the totals.
TEST_F(PreflightDovecotTest, MeasuresEveryListedFolderAndTotalsOnlyRealOnes)
{
    // The expected answer in the server's own LIST order.
    auto session = imap_client::imap_connect(carol());
    ASSERT_TRUE(session) << session.error().message;
    auto listed = imap_client::list_folders(*session);
    ASSERT_TRUE(listed) << listed.error().message;

    // The view repeats INBOX and Sent: 2 + 1 = 3 messages and 5000 + 1500 = 6500 bytes. Added to
    // the totals it would turn 4 messages and 7700 bytes into 7 and 14200.
    const std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> sizes = {
        { "INBOX", { 2, 5000 } }, { "Sent", { 1, 1500 } }, { "Trash", { 1, 1200 } },
        { "Virtual/All Mail", { 3, 6500 } }, // every folder but Trash and Junk
    };
    PreflightResult expected;
    expected.source_reachable = true;
    // With no destination given, a backup counts as local and reachable.
    expected.destination_reachable = true;
    expected.source_mailbox_estimated_bytes = 5000 + 1500 + 1200;
    expected.total_messages = 4;
    expected.auth_mode_destination = "local";
    expected.job_type = JobType::backup;
    expected.new_messages = 4;
    for (const auto& folder : *listed) {
        // A folder without an entry in the table, such as the one with the umlaut, is expected
        // with 0 messages and 0 bytes.
        auto [messages, bytes]
            = sizes.contains(folder.name) ? sizes.at(folder.name) : std::pair<std::uint32_t, std::uint64_t> {};
        expected.folders.push_back(folder.name);
        expected.folder_details.push_back(
            { folder.name, folder.display_name, messages, bytes, true, folder.special_use, std::nullopt });
    }
    expected.folder_count = static_cast<std::uint32_t>(listed->size());
    // This and the next check guard the expected record itself. It is built from the server's
    // list, so without them a list lacking these folders would still match and their cases would
    // go untested.
    ASSERT_TRUE(std::ranges::any_of(expected.folder_details, [](const FolderDetail& d) {
        return d.name == "Entw&APw-rfe" && d.display_name == "Entwürfe" && !d.special_use;
    }));
    ASSERT_TRUE(std::ranges::any_of(expected.folder_details,
        [](const FolderDetail& d) { return d.special_use == std::optional<std::string>("all"); }));

    LastPreflight last;
    Json answer = run(carol(), std::nullopt, std::nullopt, JobType::backup, last);
    // Comparing the text instead of the parsed values also pins the order of the keys and how the
    // numbers are written.
    EXPECT_EQ(to_json_text(answer), to_json_text(preflight_result_json(expected)));

    auto stored = last.copy();
    ASSERT_TRUE(stored);
    // The key is made of address, user, host and port. The password has no part in it.
    EXPECT_EQ(stored->identity_key, "carol@example.org|carol|127.0.0.1|" + std::to_string(s_server->port()));
    EXPECT_EQ(stored->result, expected);
}

// The probe of the source is the scan's own login: a reachable source is
// probed, listed and measured over one connection.
TEST_F(PreflightDovecotTest, ProbesAndMeasuresTheSourceOverOneConnection)
{
    test::CuttingProxy proxy(s_server->port(), {});
    // Same mailbox and login, with only the port changed, so the check's traffic has to pass the
    // proxy that counts connections.
    auto through_proxy = carol();
    through_proxy.imap_port = proxy.port();
    LastPreflight last;
    Json answer = run(through_proxy, std::nullopt, std::nullopt, JobType::backup, last);
    EXPECT_EQ(answer["sourceReachable"], true);
    EXPECT_EQ(answer["totalMessages"], 4);
    EXPECT_EQ(answer["sourceMailboxEstimatedBytes"], 5000 + 1500 + 1200);
    EXPECT_EQ(proxy.connections(), 1);
}

// A refused login of the source is an answer, not an error: run() gets a record with a blocker,
// and that record replaces the stored one.
TEST_F(PreflightDovecotTest, WrongPasswordGivesTheUnreachableRecordAndStoresIt)
{
    LastPreflight last;
    test::ScratchDir scratch;
    auto wrong = account("carol", "not-the-password");
    Json migration = run(wrong, dave(), std::nullopt, JobType::migration, last);
    EXPECT_EQ(migration["sourceReachable"], false);
    // The password for dave is right, so false here comes from the source's failure alone.
    EXPECT_EQ(migration["destinationReachable"], false);
    ASSERT_EQ(migration["blockers"].size(), 1u);
    EXPECT_TRUE(migration["blockers"][0].get<std::string>().starts_with("authentication failed"))
        << migration["blockers"][0];
    EXPECT_EQ(to_json_text(migration).find("not-the-password"), std::string::npos);
    EXPECT_EQ(migration["folders"], Json::array());
    EXPECT_EQ(migration["folderDetails"], Json::array());
    EXPECT_EQ(migration["authModeSource"], "password");
    EXPECT_EQ(migration["authModeDestination"], "password");
    EXPECT_EQ(migration["totalMessages"], 0);
    // Null stands for a count that was not made, unlike the plain 0 of the source's total.
    EXPECT_EQ(migration["destinationMessages"], nullptr);

    auto stored = last.copy();
    ASSERT_TRUE(stored);
    // Only the password is wrong, so the failed check is stored under the same key as a good one.
    // The key alone therefore cannot tell that the mailbox was reached.
    EXPECT_EQ(stored->identity_key, mailbox_identity_key(carol()));
    EXPECT_FALSE(stored->result.source_reachable);
    // A job start must not take it for a check of the mailbox.
    EXPECT_FALSE(checked_mailbox(last));

    // A backup keeps its output folder and the local folder's outcome.
    jobs::LocalDestinationConfig local { (scratch / "exports").string(), jobs::LocalFormat::eml, std::nullopt };
    Json backup = run(wrong, std::nullopt, local, JobType::backup, last);
    EXPECT_EQ(backup["sourceReachable"], false);
    EXPECT_EQ(backup["destinationReachable"], true);
    EXPECT_EQ(backup["authModeDestination"], "local");
    ASSERT_TRUE(backup["outputDir"].is_string());
    // The answer names a folder one level below the chosen one, not the chosen folder itself.
    EXPECT_EQ(std::filesystem::path(backup["outputDir"].get<std::string>()).parent_path(), scratch / "exports");
    EXPECT_TRUE(backup["destinationFreeBytes"].is_number_unsigned());
}

// Goes through the destinations a migration can have: a good one, a refused one, none, and a local
// folder next to an account. The source is good in each, so the differences come from the
// destination.
TEST_F(PreflightDovecotTest, MigrationProbesAndCountsTheDestination)
{
    LastPreflight last;
    Json counted = run(carol(), dave(), std::nullopt, JobType::migration, last);
    EXPECT_EQ(counted["destinationReachable"], true);
    EXPECT_EQ(counted["authModeDestination"], "password");
    // INBOX and Archive hold one message each, 1 + 1 = 2. With the view on top it would be 4.
    EXPECT_EQ(counted["destinationMessages"], 2) << "the all-mail view is not counted";
    EXPECT_TRUE(checked_mailbox(last));

    Json refused = run(carol(), account("dave", "wrong"), std::nullopt, JobType::migration, last);
    EXPECT_EQ(refused["sourceReachable"], true);
    EXPECT_EQ(refused["destinationReachable"], false);
    EXPECT_EQ(refused["destinationMessages"], nullptr);
    // A refused destination adds no blocker, unlike a refused source, so a caller has to look at
    // destinationReachable as well.
    EXPECT_EQ(refused["blockers"], Json::array());

    Json without = run(carol(), std::nullopt, std::nullopt, JobType::migration, last);
    // With no account given nothing is probed and the destination still counts as reachable; the
    // missing count is the visible difference from a probed one.
    EXPECT_EQ(without["destinationReachable"], true);
    EXPECT_EQ(without["authModeDestination"], "password");
    EXPECT_EQ(without["destinationMessages"], nullptr);

    // With a local folder as well, reachability is the folder's; the count stays.
    test::ScratchDir scratch;
    // A plain file where a folder is expected cannot be used as one, whatever rights the test runs
    // with.
    test::write_text(scratch / "file", "x");
    jobs::LocalDestinationConfig local { (scratch / "file").string(), jobs::LocalFormat::eml, std::nullopt };
    Json with_file = run(carol(), dave(), local, JobType::migration, last);
    EXPECT_EQ(with_file["destinationReachable"], false);
    EXPECT_EQ(with_file["authModeDestination"], "local");
    EXPECT_EQ(with_file["destinationMessages"], 2);
    EXPECT_EQ(with_file["outputDir"], nullptr);
}

// The first check supplies the output folder, the test then fills it by hand like an earlier
// export, and the second check has to find and count it.
TEST_F(PreflightDovecotTest, BackupContinuingAnEarlierExportCountsWhatItHolds)
{
    test::ScratchDir scratch;
    LastPreflight last;
    jobs::LocalDestinationConfig local { (scratch / "new" / "exports").string(), jobs::LocalFormat::eml, std::nullopt };
    Json first = run(carol(), std::nullopt, local, JobType::backup, last);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "new" / "exports")) << "the missing folder is created";
    EXPECT_EQ(first["destinationReachable"], true);
    ASSERT_TRUE(first["outputDir"].is_string());

    std::filesystem::path out = first["outputDir"].get<std::string>();
    test::write_text(out / ".backup_info", "Source: carol@example.org\nHost: 127.0.0.1\n");
    // The file is empty and still counts as one message.
    test::write_text(out / "INBOX" / "1.eml", "");
    // Lists Sent only, for which no message file is written, so the figures of the two folders
    // come from different places: INBOX from the file, Sent from here.
    test::write_text(out / ".manifest.json",
        R"({"created":"2026-03-01T14:05:09+01:00","folders":[{"name":"Sent","message_count":1}]})");
    Json again = run(carol(), std::nullopt, local, JobType::backup, last);
    EXPECT_EQ(again["outputDir"], first["outputDir"]);
    EXPECT_EQ(again["existingMessages"], 1);
    // Four messages in the source less the one existing message of the total: 4 - 1 = 3.
    EXPECT_EQ(again["newMessages"], 3);
    EXPECT_EQ(again["isIncremental"], true);
    // 14:05:09 at +01:00 is 13:05:09 in UTC, and the answer adds milliseconds.
    EXPECT_EQ(again["existingCreated"], "2026-03-01T13:05:09.000Z");
    for (const Json& detail : again["folderDetails"]) {
        if (detail["name"] == "INBOX" || detail["name"] == "Sent") {
            EXPECT_EQ(detail["existingMessages"], 1) << detail["name"];
        }
    }
}

// Both threads write to the same LastPreflight, one with a refused login and one with a good one.
TEST_F(PreflightDovecotTest, TwoChecksAtOnceLeaveOneWholeRecord)
{
    LastPreflight last;
    std::thread other([&] { run(account("carol", "wrong"), std::nullopt, std::nullopt, JobType::backup, last); });
    run(carol(), std::nullopt, std::nullopt, JobType::backup, last);
    // Joined before the copy is taken, so both checks have ended. Which of them stored last is
    // open, so the checks below relate fields to each other instead of naming values.
    other.join();
    auto stored = last.copy();
    ASSERT_TRUE(stored);
    // Either record, whole: a reachable one has its folders, the other none.
    EXPECT_EQ(stored->result.source_reachable, !stored->result.folders.empty());
    EXPECT_EQ(stored->result.blockers.empty(), stored->result.source_reachable);
}

TEST_F(PreflightDovecotTest, ASlowDestinationCountIsNotAwaitedPastItsLimit)
{
    // Has to stay far above the count's limit, or waiting for the count and giving up on it would
    // look alike. A passing run does not last this long.
    constexpr std::chrono::seconds folder_delay { 120 };
    // Answers the probe at once, then takes far longer than the count's limit
    // to open a folder: an answer that waited for it would come after that.
    auto fake = test::FakeImap::start({
        { "greeting", "* OK [CAPABILITY IMAP4rev1] ready" },
        { "rules",
            Json::array({
                { { "match", "LOGIN " }, { "reply", { "{tag} OK Logged in" } } },
                { { "match", "LOGOUT" }, { "reply", { "* BYE", "{tag} OK Bye" } } },
                { { "match", "LIST " },
                    { "reply",
                        { "* LIST (\\HasNoChildren) \"/\" \"INBOX\"", "* LIST (\\HasNoChildren) \"/\" \"Later\"",
                            "{tag} OK List done" } } },
                { { "match", "EXAMINE" },
                    { "reply",
                        Json::array({ Json { { "delay", folder_delay.count() } }, "* 1 EXISTS",
                            "{tag} OK [READ-ONLY] done" }) } },
            }) },
    });
    ASSERT_TRUE(fake) << fake.error().message;
    AccountConfig slow;
    slow.email = "slow@example.org";
    slow.imap_host = fake->host();
    slow.imap_port = fake->port();
    slow.encryption = "None";
    slow.username = "slow";
    slow.password = "slow-secret";

    LastPreflight last;
    // A steady clock, so a change of the system time during the run cannot distort the measured
    // span.
    auto started = std::chrono::steady_clock::now();
    Json answer = run(carol(), slow, std::nullopt, JobType::migration, last);
    auto took = std::chrono::steady_clock::now() - started;
    // The login was answered, so the destination stays reachable; giving up costs only the count.
    EXPECT_EQ(answer["destinationReachable"], true);
    EXPECT_EQ(answer["destinationMessages"], nullptr);
    EXPECT_LT(took, folder_delay) << "the count's answer was awaited";
}

// Unlike a refused login, a refused list gives an error and no record, and the record of the
// earlier check has to survive it.
TEST_F(PreflightDovecotTest, AFailedFolderListFailsTheCheckAndKeepsTheStoredOne)
{
    // Accepts the login and refuses only LIST, so the failure comes after the source has been
    // reached.
    auto fake = test::FakeImap::start({
        { "greeting", "* OK [CAPABILITY IMAP4rev1] ready" },
        { "rules",
            Json::array({
                { { "match", "LOGIN " }, { "reply", { "{tag} OK Logged in" } } },
                { { "match", "LOGOUT" }, { "reply", { "* BYE", "{tag} OK Bye" } } },
                { { "match", "LIST " }, { "reply", { "{tag} NO list refused" } } },
            }) },
    });
    ASSERT_TRUE(fake) << fake.error().message;
    AccountConfig refusing = carol();
    // Another host and port give another identity key, so a record stored by the failing check
    // would show in the key comparison at the end.
    refusing.imap_host = fake->host();
    refusing.imap_port = fake->port();

    LastPreflight last;
    run(carol(), std::nullopt, std::nullopt, JobType::backup, last);
    auto before = last.copy();
    ASSERT_TRUE(before);

    // Called directly because run() would report the expected error as a test failure.
    auto failed = run_preflight(refusing, std::nullopt, std::nullopt, JobType::backup, last);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("Failed to list folders: ")) << failed.error().message;
    auto after = last.copy();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->identity_key, before->identity_key);
    EXPECT_EQ(after->result, before->result);
}

} // namespace
} // namespace qb::preflight
