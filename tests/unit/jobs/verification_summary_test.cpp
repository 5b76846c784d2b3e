/*
 * Builds summaries by hand, runs finalize_verification on them and checks the status and totals it
 * writes back into the same object, then checks the JSON text made from a summary. Folder rows are
 * the source of the totals, while the checksum, mbox and tool figures are inputs that finalizing
 * leaves alone. Writing JSON does not finalize: a summary that skipped that step shows an empty
 * status and zero totals.
 */
#include "jobs/verification_summary.h"

#include <gtest/gtest.h>

namespace qb::jobs {
namespace {

// Takes the three counts as given and does not check that they add up, so a case can describe a
// row whose present and missing counts fall short of expected.
FolderCheck row(std::uint64_t expected, std::uint64_t present, std::uint64_t missing,
    std::optional<std::string> unchecked = std::nullopt)
{
    FolderCheck folder;
    folder.name = "INBOX";
    folder.expected = expected;
    folder.present = present;
    folder.missing = missing;
    folder.unchecked = std::move(unchecked);
    return folder;
}

TEST(FinalizeVerification, SetsTheStatusByTheFirstRuleThatHolds)
{
    struct Case {
        const char* name;
        VerificationSummary summary;
        std::string_view status;
    };
    // Each case starts from a fresh summary, and the lambda changes just the fields that matter to
    // it. The generic parameter lets every case pass its own lambda type.
    auto with = [](auto change) {
        VerificationSummary summary;
        summary.kind = "migration";
        change(summary);
        return summary;
    };
    // The cases pin the order of the rules: anything missing or failed gives "incomplete", then a
    // note or an unchecked row gives "unchecked", and what is left is "complete".
    std::vector<Case> cases {
        { "no rows and no note", with([](auto&) {}), "complete" },
        { "every message present", with([](auto& s) {
             s.folders = { row(5, 5, 0), row(2, 2, 0) };
         }),
            "complete" },
        { "a note and no rows", with([](auto& s) { s.note = "not_verified"; }), "unchecked" },
        { "the tool reports none missing", with([](auto& s) { s.tool_missing = 0; }), "complete" },
        { "the tool reports three missing", with([](auto& s) { s.tool_missing = 3; }), "incomplete" },
        { "a checksum failure with all present", with([](auto& s) {
             s.folders = { row(4, 4, 0) };
             // One checksum failure is enough for "incomplete", although 4 of 4 messages are
             // present.
             s.hash_failed = 1;
         }),
            "incomplete" },
        { "a missing row outweighs an unchecked one", with([](auto& s) {
             s.folders = { row(0, 0, 0, "count_failed"), row(5, 3, 2) };
         }),
            "incomplete" },
        { "a missing row outweighs a note", with([](auto& s) {
             s.note = "not_verified";
             s.folders = { row(5, 4, 1) };
         }),
            "incomplete" },
        { "an unchecked row and nothing missing", with([](auto& s) {
             // Of 7 expected messages 5 are present, yet missing is 0. The gap of 2 is not taken
             // as a loss, because the row is marked unchecked.
             s.folders = { row(7, 5, 0, "uidvalidity_changed"), row(1, 1, 0) };
         }),
            "unchecked" },
        { "an unknown skip reason counts as a note",
            with([](auto& s) { s.folders = { row(1, 1, 0, "some_driver_reason") }; }), "unchecked" },
    };
    // The loop variable is a non-const reference since finalize_verification writes the status
    // into the case's own summary.
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        finalize_verification(test.summary);
        EXPECT_EQ(test.summary.status, test.status);
    }
}

TEST(FinalizeVerification, RecomputesTotalsFromTheRowsAndKeepsTheCheckOwnFigures)
{
    VerificationSummary summary;
    summary.expected = 999; // set by hand, must be replaced
    summary.hash_checked = 7;
    summary.hash_verified = 7;
    summary.mbox_counted = 4;
    // The rows give expected 10 + 3 = 13, present 8 + 3 = 11 and missing 2 + 0 = 2. The 999 set
    // above must not enter the sum.
    summary.folders = { row(10, 8, 2), row(3, 3, 0) };
    summary.folders[0].new_during_run = 1;
    summary.folders[1].gone_during_run = 2;
    summary.folders[1].elsewhere = 3;
    summary.folders[0].surplus = 4;
    finalize_verification(summary);

    EXPECT_EQ(summary.expected, 13u);
    EXPECT_EQ(summary.present, 11u);
    EXPECT_EQ(summary.missing, 2u);
    EXPECT_EQ(summary.new_during_run, 1u);
    EXPECT_EQ(summary.gone_during_run, 2u);
    EXPECT_EQ(summary.elsewhere, 3u);
    EXPECT_EQ(summary.surplus, 4u);
    EXPECT_EQ(summary.hash_checked, 7u);
    EXPECT_EQ(summary.mbox_counted, 4u);

    // Finalizing twice must replace the totals, not add to them: present becomes 10 + 3 = 13, not
    // 11 + 13. The status also follows the changed row.
    summary.folders[0].missing = 0;
    summary.folders[0].present = 10;
    finalize_verification(summary);
    EXPECT_EQ(summary.missing, 0u);
    EXPECT_EQ(summary.present, 13u);
    EXPECT_EQ(summary.status, "complete");
}

TEST(VerificationSummaryJson, WritesEveryKeyInOrderWithNullsForAbsentValues)
{
    VerificationSummary summary;
    summary.kind = "local";
    summary.format = "mbox";
    summary.hash_issues = { "Missing: INBOX/1.eml" };
    summary.tool_errors = 2;
    FolderCheck folder = row(2, 1, 1);
    folder.missing_items = { { 7, "Hi", "" } };
    summary.folders = { folder };
    summary.renumbered = { { "Sent", "Sent 2024-05-01" } };

    // The comparison is on text, not on parsed JSON, because key order counts here. The totals
    // stay 0 beside a row that expects 2, as nothing has finalized this summary.
    EXPECT_EQ(to_json_text(verification_summary_json(summary)),
        R"({"kind":"local","format":"mbox","status":"","expected":0,"present":0,"missing":0,"newDuringRun":0,)"
        R"("goneDuringRun":0,"elsewhere":0,"surplus":0,"hashChecked":0,"hashVerified":0,"hashFailed":0,)"
        R"("hashIssues":["Missing: INBOX/1.eml"],"mboxCounted":0,"toolMissing":null,"toolErrors":2,"note":null,)"
        R"("noteDetail":"","folders":[{"name":"INBOX","destination":"","expected":2,"present":1,"missing":1,)"
        R"("newDuringRun":0,"goneDuringRun":0,"elsewhere":0,"surplus":0,"hashFailed":0,)"
        R"("missingItems":[{"uid":7,"subject":"Hi","date":""}],"unchecked":null}],)"
        R"("renumbered":[{"folder":"Sent","savedTo":"Sent 2024-05-01"}],"reportPath":"","reportText":""})");
}

TEST(VerificationSummaryJson, AnEmptySummaryHasEmptyListsAndTexts)
{
    // Absent lists are written as empty arrays and absent texts as "", so a reader of the JSON
    // meets null just for the optional values.
    Json json = verification_summary_json(VerificationSummary {});
    EXPECT_EQ(json["folders"], Json::array());
    EXPECT_EQ(json["renumbered"], Json::array());
    EXPECT_EQ(json["hashIssues"], Json::array());
    EXPECT_EQ(json["noteDetail"], "");
    EXPECT_TRUE(json["note"].is_null());
    EXPECT_TRUE(json["toolMissing"].is_null());
}

} // namespace
} // namespace qb::jobs
