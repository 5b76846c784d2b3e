/*
 * Builds whole verification reports from hand-filled summaries and checks the text, either against
 * a reference file per language or line by line. A test fills a VerificationSummary, runs
 * finalize_verification on it after the last change, and passes it with a ReportContext to
 * build_verification_report. Small helpers split the text so that one line or the result sentence
 * can be compared. Address masking is tested on its own at the end.
 */
#include "verification/verification_report.h"

#include "report_fixtures.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qb::verification {
namespace {

using test::backup_context;
using test::eventful_local_summary;

// Sets UTC before each test, so that a time printed in a report does not depend on the machine's
// zone. Tests that build a report need TEST_F with this fixture.
class VerificationReport : public ::testing::Test {
protected:
    void SetUp() override { test::use_utc_time_zone(); }
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines: one extra space at either end fails, which is what makes the column checks
// below exact.
bool has_line(const std::string& text, std::string_view wanted)
{
    auto lines = lines_of(text);
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::string result_line(const jobs::VerificationSummary& summary)
{
    for (const auto& line : lines_of(build_verification_report(summary, backup_context("en")))) {
        // "Result: " is 8 characters long, so substr(8) leaves the bare sentence. A report without
        // such a line gives "", which matches none of the expected sentences.
        if (line.starts_with("Result: "))
            return line.substr(8);
    }
    return "";
}

jobs::VerificationSummary migration_summary()
{
    jobs::VerificationSummary summary;
    summary.kind = "migration";
    return summary;
}

TEST_F(VerificationReport, MatchesTheReferenceTextInEveryLanguage)
{
    // One summary serves all six languages; only the language in the context differs. The full
    // text is compared, so a change to the shared fixture that shows in the report means updating
    // all six reference files.
    auto summary = eventful_local_summary();
    for (const char* language : { "en", "de", "fr", "es", "tr", "zh" }) {
        SCOPED_TRACE(language);
        auto expected = ::qb::test::read_text(std::filesystem::path(QB_SOURCE_DIR) / "tests/unit/verification/expected"
            / (std::string("verification_report_") + language + ".txt"));
        EXPECT_EQ(build_verification_report(summary, backup_context(language)), expected);
    }
}

TEST_F(VerificationReport, PicksTheResultSentenceByStatusAndCount)
{
    struct Case {
        const char* name;
        std::function<void(jobs::VerificationSummary&)> change;
        std::string_view sentence;
    };
    auto row = [](std::uint64_t expected, std::uint64_t missing) {
        jobs::FolderCheck folder;
        folder.name = "INBOX";
        folder.expected = expected;
        // The subtraction is unsigned, so missing must not exceed expected: row(10, 4) gives
        // present = 6.
        folder.present = expected - missing;
        folder.missing = missing;
        return folder;
    };
    std::vector<Case> cases {
        { "one message, complete", [&](auto& s) { s.folders = { row(1, 0) }; },
            "The email is in the copy and was checked. Quillbox does not delete anything at your provider. Before you "
            "delete anything there, open it in the copy to check it." },
        { "many messages, complete", [&](auto& s) { s.folders = { row(250, 0) }; },
            "All 250 emails are in the copy and were checked. Quillbox does not delete anything at your provider. "
            "Before you delete anything there, open a few emails in the copy to check them." },
        { "the tool's larger count wins",
            [&](auto& s) {
                // The two counts are not added; the larger one is reported. Here 2 and 5 give 5,
                // not 7, and in the next case 4 and 3 give 4.
                s.folders = { row(10, 2) };
                s.tool_missing = 5;
            },
            "5 emails are missing from the copy." },
        { "the folders' larger count wins",
            [&](auto& s) {
                s.folders = { row(10, 4) };
                s.tool_missing = 3;
            },
            "4 emails are missing from the copy." },
        { "only the tool misses one", [&](auto& s) { s.tool_missing = 1; }, "1 email is missing from the copy." },
        { "only checksums fail", [&](auto& s) { s.hash_failed = 3; },
            "3 files in the copy do not match their checksum." },
        { "a note", [&](auto& s) { s.note = "not_verified"; }, "The copy could not be fully checked." },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        jobs::VerificationSummary summary;
        summary.kind = "local";
        test.change(summary);
        jobs::finalize_verification(summary);
        EXPECT_EQ(result_line(summary), test.sentence);
    }
}

TEST_F(VerificationReport, MigrationReportShowsNoteCountsAndTheToolFigure)
{
    auto summary = migration_summary();
    summary.note = "not_verified";
    summary.note_detail = "Connect destination: refused";
    summary.tool_missing = 4;
    jobs::FolderCheck renamed;
    renamed.name = "Sent";
    renamed.destination = "Sent Items";
    renamed.expected = renamed.present = 3;
    // surplus and elsewhere show up as sentences of their own, not in the table: the row for this
    // folder still ends in 0 missing and 0 new.
    renamed.surplus = 1;
    renamed.elsewhere = 2;
    jobs::FolderCheck same;
    same.name = "INBOX";
    same.destination = "INBOX";
    summary.folders = { renamed, same };
    jobs::finalize_verification(summary);
    // The empty source address comes out as "***", the same result mask_address gives for "".
    ReportContext context { "en", jobs::JobType::migration, "", "b***@example.net (imap.example.net)", 0 };
    auto text = build_verification_report(summary, context);

    EXPECT_TRUE(has_line(text, "Job:         Migration"));
    EXPECT_TRUE(has_line(text, "Source:      ***"));
    EXPECT_FALSE(text.find("Format:") != std::string::npos);
    EXPECT_TRUE(has_line(text, "  The check could not be carried out. (Connect destination: refused)"));
    EXPECT_TRUE(
        has_line(text, "2 emails were already in another folder at the destination and were not filed there again."));
    EXPECT_TRUE(has_line(text,
        "The destination holds 1 more email than the source – possibly a duplicate or an email that was there "
        "before."));
    // Counts are right-aligned in columns 10, 9, 9 and 8 wide: nine spaces before the first digit,
    // then eight, eight and seven.
    std::string counts_3_3_0_0
        = std::string(9, ' ') + "3" + std::string(8, ' ') + "3" + std::string(8, ' ') + "0" + std::string(7, ' ') + "0";
    std::string counts_0_0_0_0
        = std::string(9, ' ') + "0" + std::string(8, ' ') + "0" + std::string(8, ' ') + "0" + std::string(7, ' ') + "0";
    // The longest label, "Sent -> Sent Items" with 18 characters, plus two spaces makes the name
    // column 20 wide, so INBOX is padded with 15. INBOX has no arrow because its destination has
    // the same name.
    EXPECT_TRUE(has_line(text, "Sent -> Sent Items  " + counts_3_3_0_0));
    EXPECT_TRUE(has_line(text, "INBOX" + std::string(15, ' ') + counts_0_0_0_0));
    EXPECT_TRUE(has_line(text, "Checksums: not applicable (migration to another mailbox)."));
    EXPECT_TRUE(has_line(text, "The number of emails per folder was compared between source and destination."));
    EXPECT_TRUE(has_line(text, "imapsync reports at the end: 4 emails of the source are not in the destination."));
    EXPECT_FALSE(text.find("Missing emails") != std::string::npos);
}

TEST_F(VerificationReport, ALongFolderNameCapsTheColumnAndPushesOnlyItsOwnLine)
{
    auto summary = migration_summary();
    jobs::FolderCheck long_name;
    long_name.name = std::string(80, 'x');
    long_name.expected = long_name.present = 1;
    jobs::FolderCheck short_name;
    short_name.name = "INBOX";
    summary.folders = { long_name, short_name };
    jobs::finalize_verification(summary);
    auto text = build_verification_report(summary, backup_context("en"));

    // The name column stops at 62: 6 + 56 for the heading, 5 + 57 for INBOX. The 80-character name
    // is printed in full without padding, which moves its counts 18 places to the right.
    EXPECT_TRUE(has_line(text, "Folder" + std::string(56, ' ') + "  expected  present  missing     new"));
    EXPECT_TRUE(has_line(text, std::string(80, 'x') + "         1        1        0       0"));
    EXPECT_TRUE(has_line(text, "INBOX" + std::string(57, ' ') + "         0        0        0       0"));
}

TEST_F(VerificationReport, ListsAtMostFiftyChecksumIssuesAndCountsTheUnlistedMissing)
{
    jobs::VerificationSummary summary;
    summary.kind = "local";
    summary.format = "mbox";
    summary.mbox_counted = 6;
    // Seventy issues exceed the limit of 50, and numbering from 0 makes "issue 49" the last one
    // listed.
    for (int i = 0; i < 70; ++i)
        summary.hash_issues.push_back("issue " + std::to_string(i));
    jobs::FolderCheck inbox;
    inbox.name = "INBOX";
    inbox.expected = 12;
    // missing is the full count while missing_items gets only ten entries below, so the list ends
    // with 12 - 10 = 2 more.
    inbox.missing = 12;
    for (std::uint32_t uid = 1; uid <= 10; ++uid)
        inbox.missing_items.push_back({ uid, "Subject " + std::to_string(uid), "" });
    summary.folders = { inbox };
    jobs::finalize_verification(summary);
    auto text = build_verification_report(summary, backup_context("en"));

    EXPECT_TRUE(has_line(text, "Format:      MBOX"));
    EXPECT_TRUE(has_line(
        text, "6 emails from earlier runs are listed in the MBOX file but were not checked one by one by checksum."));
    EXPECT_TRUE(has_line(text, "  issue 49"));
    EXPECT_FALSE(has_line(text, "  issue 50"));
    EXPECT_TRUE(has_line(text, "    UID 10 – Subject 10"));
    EXPECT_TRUE(has_line(text, "    … and 2 more"));
}

TEST(MaskAddress, KeepsTheFirstCharacterAndTheDomain)
{
    struct Case {
        std::string_view address;
        std::string_view masked;
    };
    // The address is split at the first @, so "a@b@c" keeps "b@c" as its domain. The ü takes two
    // bytes in UTF-8 and has to be kept whole. Three stars stand for the rest whatever its length,
    // even where nothing is left to hide.
    for (const auto& test : std::vector<Case> {
             { "anna@example.org", "a***@example.org" },
             { "", "***" },
             { "anna", "a***" },
             { "ümit@example.com.tr", "ü***@example.com.tr" },
             { "a@b@c", "a***@b@c" },
         }) {
        SCOPED_TRACE(test.address);
        EXPECT_EQ(mask_address(test.address), test.masked);
    }
}

} // namespace
} // namespace qb::verification
