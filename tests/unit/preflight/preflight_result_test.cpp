// The check's JSON form, the identity key and what a job start may take from
// a stored check.
#include "preflight/preflight.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qb::preflight {
namespace {

// The comparison is on the serialised text, so a change in key order, in spelling or in how absent
// values are written fails the test, even where a JSON parser would see no difference.
TEST(PreflightResultJson, KeysInOrderWithNullsAndWithoutAbsentSpecialUse)
{
    PreflightResult result;
    result.source_reachable = true;
    result.destination_reachable = true;
    // Larger than 32 bits, so a narrowing on the way to the text would show.
    result.source_mailbox_estimated_bytes = 5'000'000'000;
    result.total_messages = 3;
    result.folder_count = 2;
    result.folders = { "INBOX", "All" };
    // The members are, in order: name, display name, messages, size, whether the size is exact,
    // special use, and existing messages. Between them the two rows cover both optional members as
    // present and absent.
    result.folder_details = {
        { "INBOX", "INBOX", 3, 5'000'000'000, true, std::nullopt, 2 },
        { "All", "All", 3, 900, false, "all", std::nullopt },
    };
    result.auth_mode_source = "oauth2";
    result.auth_mode_destination = "local";
    result.job_type = jobs::JobType::backup;
    result.existing_messages = 2;
    result.new_messages = 1;
    result.is_incremental = true;
    result.existing_created = "2026-01-02T13:05:09.000Z";
    result.output_dir = "/tmp/x";
    // Absent values are not treated alike: "specialUse" is left out, while "existingMessages",
    // "destinationFreeBytes" and "destinationMessages" are written as null. Empty lists stay as
    // [].
    EXPECT_EQ(to_json_text(preflight_result_json(result)),
        R"({"sourceReachable":true,"destinationReachable":true,"sourceMailboxEstimatedBytes":5000000000,)"
        R"("totalMessages":3,"folderCount":2,"folders":["INBOX","All"],"folderDetails":[)"
        R"({"name":"INBOX","displayName":"INBOX","messages":3,"sizeEstimate":5000000000,"sizeExact":true,)"
        R"("existingMessages":2},)"
        R"({"name":"All","displayName":"All","messages":3,"sizeEstimate":900,"sizeExact":false,)"
        R"("specialUse":"all","existingMessages":null}],"warnings":[],"blockers":[],"authModeSource":"oauth2",)"
        R"("authModeDestination":"local","jobType":"backup","sourceWillRemainUnchanged":true,)"
        R"("existingMessages":2,"newMessages":1,"isIncremental":true,)"
        R"("existingCreated":"2026-01-02T13:05:09.000Z","destinationFreeBytes":null,"outputDir":"/tmp/x",)"
        R"("destinationMessages":null})");
}

// Sets the four members that make up the identity key, plus a fixed password so that a test can
// search the key for it.
imap_client::AccountConfig account(std::string email, std::string user, std::string host, std::uint16_t port)
{
    imap_client::AccountConfig config;
    config.email = std::move(email);
    config.username = std::move(user);
    config.imap_host = std::move(host);
    config.imap_port = port;
    config.password = "secret-1";
    return config;
}

TEST(MailboxIdentityKey, TrimsAndLowerCasesByUnicodeAndLeavesSecretsOut)
{
    // The members are joined by "|" in the order email, user, host, port. " Ann " loses its
    // spaces, and upper case is folded in the host too.
    EXPECT_EQ(mailbox_identity_key(account(" Ann ", "ANN", "Server1", 993)), "ann|ann|server1|993");
    // U+3000 is white space, "Ä" lower-cases to "ä".
    EXPECT_EQ(mailbox_identity_key(account("\u3000Ärger@X.de\u3000", "u", "h", 143)), "ärger@x.de|u|h|143");

    auto base = account("ann@example.org", "ann", "imap.example.org", 993);
    // Differs from the base in password, authentication method and encryption, none of which may
    // change the key. A changed port or host must, as the last two comparisons show.
    auto other_secret = base;
    other_secret.password = "secret-2";
    other_secret.auth_method = "oauth2";
    other_secret.encryption = "STARTTLS";
    EXPECT_EQ(mailbox_identity_key(base), mailbox_identity_key(other_secret));
    EXPECT_EQ(mailbox_identity_key(base).find("secret"), std::string::npos);
    EXPECT_NE(
        mailbox_identity_key(base), mailbox_identity_key(account("ann@example.org", "ann", "imap.example.org", 143)));
    EXPECT_NE(
        mailbox_identity_key(base), mailbox_identity_key(account("ann@example.org", "ann", "imap2.example.org", 993)));
}

TEST(CheckedMailbox, OnlyAStoredCheckOfAReachableSourceCounts)
{
    LastPreflight last;
    // Nothing has been stored yet, which gives the same answer as a stored check that can't be
    // used.
    EXPECT_FALSE(checked_mailbox(last));

    PreflightResult unreachable;
    unreachable.blockers = { "authentication failed: x" };
    // A check that failed can be stored as well, so having a stored value is not enough:
    // checked_mailbox also looks at whether the source was reachable.
    last.set(MailboxCheck { "k", unreachable });
    EXPECT_FALSE(checked_mailbox(last));

    PreflightResult reachable;
    reachable.source_reachable = true;
    reachable.folders = { "INBOX", "[Gmail]/All Mail" };
    reachable.folder_details = { { "INBOX", "INBOX", 1, 1, true, std::nullopt, std::nullopt },
        { "[Gmail]/All Mail", "[Gmail]/All Mail", 1, 1, true, "all", std::nullopt } };
    last.set(MailboxCheck { "k", reachable });
    auto checked = checked_mailbox(last);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->identity_key, "k");
    // Names and details are handed over in the order of the stored check, so index 1 is the same
    // folder in both lists.
    EXPECT_EQ(checked->folders, reachable.folders);
    ASSERT_EQ(checked->details.size(), 2u);
    EXPECT_EQ(checked->details[1].name, "[Gmail]/All Mail");
    EXPECT_EQ(checked->details[1].special_use, "all");
    EXPECT_FALSE(checked->details[0].special_use);
}

// The command's own handling of its blocking half: a worker that ends by an
// exception fails the check with the task's text, one that returns an error
// fails it with that text; either way the stored check stays.
TEST(RunPreflight, AWorkerThatFailsLeavesTheStoredCheck)
{
    struct Case {
        const char* what;
        PreflightWorker worker;
        std::string expected;
    };
    // The three rows are the ways a worker can fail. Exceptions get the "Preflight thread failed"
    // prefix, and a thrown int, which has no text to show, ends as "unknown exception". A returned
    // error passes through unchanged.
    const std::vector<Case> cases = {
        { "an exception",
            [](auto&&...) -> Result<PreflightResult> { throw std::runtime_error("no thread for the count"); },
            "Preflight thread failed: no thread for the count" },
        { "a thrown non-exception", [](auto&&...) -> Result<PreflightResult> { throw 7; },
            "Preflight thread failed: unknown exception" },
        { "an error text",
            [](auto&&...) -> Result<PreflightResult> { return Error("Failed to list folders: No Response: x"); },
            "Failed to list folders: No Response: x" },
    };
    PreflightResult earlier;
    earlier.source_reachable = true;
    earlier.folders = { "INBOX" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store per row, filled with the earlier check, so that a replacement in one row
        // can't hide behind another.
        LastPreflight last;
        last.set(MailboxCheck { "earlier", earlier });
        auto answer = run_preflight_with(
            c.worker, account("a@b.c", "a", "h", 993), std::nullopt, std::nullopt, jobs::JobType::backup, last);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().message, c.expected);
        // Works on a copy of the stored check; key and result are both compared, since a partial
        // update could change just one of them.
        auto stored = last.copy();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->identity_key, "earlier");
        EXPECT_EQ(stored->result, earlier);
    }

    // A worker that ends normally replaces the stored check whole.
    LastPreflight last;
    last.set(MailboxCheck { "earlier", earlier });
    PreflightResult fresh;
    fresh.source_reachable = true;
    fresh.folders = { "INBOX", "Sent" };
    auto answer = run_preflight_with([&](auto&&...) -> Result<PreflightResult> { return fresh; },
        account(" A@B.c", "a", "h", 993), std::nullopt, std::nullopt, jobs::JobType::backup, last);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    // The answer is the JSON form of the result, while the store keeps the result itself.
    EXPECT_EQ(to_json_text(*answer), to_json_text(preflight_result_json(fresh)));
    auto stored = last.copy();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->identity_key, "a@b.c|a|h|993");
    EXPECT_EQ(stored->result, fresh);
}

} // namespace
} // namespace qb::preflight
