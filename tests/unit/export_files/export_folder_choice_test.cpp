/*
 * Checks how an export picks its destination folder: which name is tried, when an existing folder
 * is reused and when a numbered one is started. The cases lay out folders in a scratch directory,
 * with a manifest or a .backup_info saying whose they are, then ask for the destination and
 * compare the folder name. Reuse depends on the account, the format and the creation time found in
 * those files. The last case runs write_backup_info twice on one parent, so the second run meets
 * the folder made by the first.
 */
#include "export_files/backup_info.h"
#include "export_files/export_folder_choice.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

using namespace qb;
using namespace qb::export_files;

namespace {

// The expected folder names below spell this address out, so the two must change together.
constexpr const char* email = "user@example.com";
constexpr const char* host = "imap.example.com";

// Writes a manifest without messages that still has the four members read_manifest_head asks for.
// The doubled braces are fmt's escape for literal ones. Values go in unescaped, so a quote or
// backslash in them would break the JSON. Callers pass folders that do not exist yet and rely on
// write_text to create them.
void make_export(const std::filesystem::path& folder, std::string_view source_email, std::string_view created,
    std::string_view format = "eml")
{
    test::write_text(folder / ".manifest.json",
        fmt::format(R"({{"version": 1, "format": "{}", "source_email": "{}", "source_host": "h", "created": "{}",)"
                    R"( "folders": []}})",
            format, source_email, created));
}

// A failure becomes text, so a failed comparison shows its message instead of reading a value that
// is not there. With fresh set, existing exports are passed over; without it, one of the same
// account may be reused.
std::string chosen_name(const std::filesystem::path& parent, bool fresh, ExportFormat format = ExportFormat::eml,
    std::string_view account_email = email)
{
    auto chosen = export_destination_dir(parent, "backup", format, account_email, host, fresh);
    if (!chosen.ok())
        return "error: " + chosen.error().message;
    EXPECT_EQ(chosen->parent_path(), parent);
    return chosen->filename().string();
}

} // namespace

TEST(ExportFolderChoice, NamesFollowKindSourceAndFormat)
{
    // Each reserved character and the blank becomes one underscore, while "@", "." and letters
    // outside ASCII stay.
    EXPECT_EQ(sanitize_source_name("a b\"c*d/e:f<g>h?i\\j|k@x.\u00fc"), "a_b_c_d_e_f_g_h_i_j_k@x.\u00fc");
    // Number 1 has no suffix; counting shows from 2 on, as " (2)".
    EXPECT_EQ(export_dir_candidate("archive", "s", "mbox", "/p", 1), std::filesystem::path("/p/archive-s-mbox"));
    EXPECT_EQ(export_dir_candidate("archive", "s", "mbox", "/p", 2), std::filesystem::path("/p/archive-s-mbox (2)"));

    test::ScratchDir scratch;
    auto named = [&](std::string_view account_email, std::string_view account_host, ExportFormat format) {
        return export_destination_dir(scratch.path(), "backup", format, account_email, account_host, false)
            ->filename()
            .string();
    };
    // The host stands in for a missing address, and "unknown" for both. A format that is neither
    // EML nor MBOX is named as eml.
    EXPECT_EQ(named("", "imap.x.org", ExportFormat::mbox), "backup-imap.x.org-mbox");
    EXPECT_EQ(named("", "", ExportFormat::eml), "backup-unknown-eml");
    EXPECT_EQ(named("a b@x", "h", ExportFormat::other), "backup-a_b@x-eml");
    // A migration folder carries no format suffix, although a format is passed.
    EXPECT_EQ(export_destination_dir(scratch.path(), "migration", ExportFormat::eml, email, host, true)->filename(),
        "migration-user@example.com");
}

TEST(ExportFolderChoice, FreshFolderTakesTheFirstUnusedName)
{
    test::ScratchDir scratch;
    // Number 1 is an export and number 2 an empty folder without a manifest. Existence alone makes
    // a name used, so the answer is number 3.
    make_export(scratch / "backup-user@example.com-eml", email, "2024-01-01T00:00:00+00:00");
    std::filesystem::create_directories(scratch / "backup-user@example.com-eml (2)");
    EXPECT_EQ(chosen_name(scratch.path(), true), "backup-user@example.com-eml (3)");
}

TEST(ExportFolderChoice, ReusesTheNewestExportOfTheSameAccount)
{
    // The two times belong to the folder without a number and to number 3; expected is the suffix
    // of the folder that must win.
    struct Case {
        const char* name;
        const char* created_1;
        const char* created_3;
        const char* expected;
    };
    // In the second row 11:30+02:00 is 09:30 UTC, earlier than 10:00 UTC although it is later as
    // text. In the third, 01:00+01:00 is midnight UTC, a tie, and the lower number wins.
    const Case cases[] = {
        { "later creation wins", "2024-01-01T00:00:00+00:00", "2024-02-01T00:00:00.5+00:00", " (3)" },
        { "offsets compared as instants", "2024-01-01T10:00:00+00:00", "2024-01-01T11:30:00+02:00", "" },
        { "equal times keep the lower n", "2024-01-01T00:00:00Z", "2024-01-01T01:00:00+01:00", "" },
        { "a missing time loses", "not a date", "2020-01-01T00:00:00+00:00", " (3)" },
        { "both missing keep the lower n", "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir scratch;
        make_export(scratch / "backup-user@example.com-eml", email, c.created_1);
        // Another account's export sits between the two and has the latest date. It must neither
        // win nor end the search before number 3.
        make_export(scratch / "backup-user@example.com-eml (2)", "other@example.com", "2030-01-01T00:00:00+00:00");
        // Blanks around the address and its letter case do not make it a different account.
        make_export(scratch / "backup-user@example.com-eml (3)", " USER@example.COM ", c.created_3);
        EXPECT_EQ(chosen_name(scratch.path(), false), std::string("backup-user@example.com-eml") + c.expected);
    }
}

TEST(ExportFolderChoice, OtherAccountsAreSkippedAndBackupInfoIdentifies)
{
    test::ScratchDir scratch;
    make_export(scratch / "backup-user@example.com-eml", "other@example.com", "2024-01-01T00:00:00+00:00");
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com-eml (2)");

    // Without a manifest, the Source line of .backup_info tells whose folder it is. An owned
    // folder at number 3 is preferred to number 2, which holds no export.
    test::write_text(scratch / "backup-user@example.com-eml (3)" / ".backup_info",
        "Type: backup\nSource:   User@Example.com  \nHost: h\n");
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com-eml (3)");
}

TEST(ExportFolderChoice, LegacyFolderOnlyForTheSameFormatWithoutForeignFiles)
{
    test::ScratchDir scratch;
    // The legacy name has no format suffix. It is reused only if its manifest names the wanted
    // format, so the MBOX request below gets a suffixed name.
    auto legacy = scratch / "backup-user@example.com";
    make_export(legacy, email, "2024-01-01T00:00:00+00:00");
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com");
    EXPECT_EQ(chosen_name(scratch.path(), false, ExportFormat::mbox), "backup-user@example.com-mbox");

    // The folder and two levels of sub-folders are searched, no deeper.
    test::write_text(legacy / "a" / "b" / "c" / "old.MBOX", "x");
    // The file lies in a/b/c, three levels down, and so does not count against the folder.
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com");
    EXPECT_FALSE(dir_has_export_files(legacy, "mbox", 1));
    // Finding old.MBOX here shows that the extension is matched in either case, so the miss above
    // comes from the search depth and not from the name.
    EXPECT_TRUE(dir_has_export_files(legacy, "mbox", 0));
    test::write_text(legacy / "a" / "b" / "INBOX.mbox", "x");
    // Two levels down is within reach: one MBOX file rules the folder out for EML, even though the
    // manifest says eml.
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com-eml");

    test::write_text(legacy / ".manifest.json", "{broken");
    // With the MBOX file gone, the broken manifest is the only reason left to refuse the folder.
    std::filesystem::remove(legacy / "a" / "b" / "INBOX.mbox");
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com-eml");
}

TEST(ExportFolderChoice, NeverReturnsAnotherAccountsExportWhenAll99AreTaken)
{
    test::ScratchDir scratch;
    // Fills each number from 1 to 99 with another account's export, so there is neither a free
    // name nor one to reuse.
    for (unsigned n = 1; n <= 99; ++n)
        make_export(export_dir_candidate("backup", email, "eml", scratch.path(), n), "other@example.com", "");
    auto chosen = export_destination_dir(scratch.path(), "backup", ExportFormat::eml, email, host, false);
    ASSERT_FALSE(chosen.ok());
    EXPECT_NE(chosen.error().message.find("All 99 export folder names"), std::string::npos);

    // Handing number 57 to the account shows that the search passes foreign exports on both sides
    // of it. An empty creation time does not prevent reuse.
    make_export(export_dir_candidate("backup", email, "eml", scratch.path(), 57), email, "");
    EXPECT_EQ(chosen_name(scratch.path(), false), "backup-user@example.com-eml (57)");
}

TEST(ExportFolderChoice, ManifestHeadNeedsAllFourMembers)
{
    test::ScratchDir scratch;
    make_export(scratch.path(), email, "2024-01-01T00:00:00+00:00");
    auto head = read_manifest_head(scratch.path());
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->source_host, "h");
    // Refused in turn: no "created", a "created" that is not a string, text after the closing
    // brace, and a document that is not an object.
    for (std::string_view text : { R"({"format": "eml", "source_email": "a", "source_host": "h"})",
             R"({"format": "eml", "source_email": "a", "source_host": "h", "created": 5})",
             R"({"format": "eml", "source_email": "a", "source_host": "h", "created": ""} x)", "[]" }) {
        test::write_text(scratch / ".manifest.json", text);
        EXPECT_FALSE(read_manifest_head(scratch.path()).has_value()) << text;
    }
    // Only top-level members count, and the last of a repeated one, as in a
    // whole-document parse; the rest is read over.
    test::write_text(scratch / ".manifest.json",
        R"({"folders": [{"format": "x", "entries": [1, {"source_host": "inner"}]}], "format": "eml",)"
        R"( "source_email": "a", "source_host": "first", "created": "c", "source_host": "last", "n": [[], {}]})");
    auto nested = read_manifest_head(scratch.path());
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->format, "eml");
    EXPECT_EQ(nested->source_host, "last");
}

TEST(BackupInfo, NewFolderGetsBackupInfoAndLaterRunsLastRun)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The zone is set to UTC first because the files hold formatted times: 1714557600 is
    // 2024-05-01 10:00:00 UTC.
    test::ScratchDir scratch;
    auto first = write_backup_info(scratch.path(), "archive", ExportFormat::mbox, email, host, false, 1714557600);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->filename(), "archive-user@example.com-mbox");
    auto info = test::read_text(*first / ".backup_info");
    EXPECT_EQ(info.substr(0, info.find("Created: ")),
        "Source: user@example.com\nHost: imap.example.com\nType: archive\nFormat: MBOX\n");
    // Compares lengths, not digits: the Created line must be as long as this one and nothing may
    // follow it.
    EXPECT_EQ(info.size(), info.find("Created: ") + std::string_view("Created: 2024-05-01 10:00:00\n").size());
    EXPECT_FALSE(std::filesystem::exists(*first / ".last_run"));

    // Same account and format, not fresh: the folder is reused, .backup_info stays as it was and
    // .last_run is written instead.
    auto second = write_backup_info(scratch.path(), "archive", ExportFormat::mbox, email, host, false, 1714557600);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(test::read_text(*first / ".backup_info"), info);
    EXPECT_EQ(test::read_text(*first / ".last_run").rfind("Last run: 2024-05-0", 0), 0u);

    // A plain file as the parent makes creating the folder fail whatever rights the test runs
    // with.
    test::write_text(scratch / "file", "x");
    auto blocked = write_backup_info(scratch / "file", "backup", ExportFormat::eml, email, host, true, 0);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "Failed to create output directory: Not a directory");
}
