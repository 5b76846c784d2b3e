/*
 * Exercises the verification of finished mail exports against their manifest, for
 * one-file-per-message exports and for mbox exports. The fixtures build a real export on disk with
 * the export writers, so files, folder map and manifest agree until a test damages one of them.
 * verify_export_files is called with the manifest in memory, while verify_export first reads it
 * from .manifest.json and returns JSON. Damage within one test adds up, so the later expectations
 * depend on the earlier steps.
 */
#include "verification/export_check.h"

#include "export_files/eml_files.h"
#include "export_files/folder_map.h"
#include "export_files/manifest.h"
#include "export_files/mbox_files.h"
#include "support/scratch_dir.h"
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <vector>

namespace qb::verification {
namespace {

using export_files::ExportManifest;
using test::read_text;
using test::ScratchDir;
using test::write_text;

// The text depends on the UID alone, so a test can recompute the hash of a message that was
// written earlier, as the mismatch test does for UID 3.
std::string message(std::uint64_t uid)
{
    return fmt::format("Subject: message {}\r\n\r\nbody {}\r\n", uid, uid);
}

// An export written by the export's own writers: INBOX with UIDs 1..10 and
// 42, Sent with 3, and its manifest.
struct EmlExport {
    ScratchDir scratch;
    // Built from scratch, which therefore has to be declared first: members are initialised in the
    // order of their declaration.
    std::filesystem::path folder = scratch / "backup-user@example.com-eml";
    ExportManifest manifest;

    EmlExport()
    {
        manifest.format = "eml";
        std::filesystem::create_directories(folder);
        std::vector<std::string> names { "INBOX", "Sent" };
        auto assignment = export_files::assign_folder_directories({}, names);
        // These are EXPECT checks because the fatal ASSERT form contains a return statement that
        // does not compile in a constructor.
        EXPECT_TRUE(export_files::write_folder_map(assignment.folder_directories, folder).ok());
        // The file and its manifest entry get the same bytes, which is what makes the hashes agree
        // later. Saving one without the other would show up as a missing file or a wrong total.
        auto save = [&](const std::string& name, std::uint64_t uid) {
            EXPECT_TRUE(export_files::write_eml_file(folder, assignment, name, uid, message(uid)).ok());
            export_files::add_manifest_entry(manifest, name, uid, message(uid));
        };
        for (std::uint64_t uid = 1; uid <= 10; ++uid)
            save("INBOX", uid);
        // The gap after UID 10 gives INBOX a UID that differs from its position: 42 is the
        // eleventh entry.
        save("INBOX", 42);
        save("Sent", 3);
        // Has to come after the last entry, since the manifest hash is checked against the entry
        // hashes. An entry added later would raise the integrity issue in every test that expects
        // a clean result.
        export_files::compute_manifest_hash(manifest);
    }
};

// The mbox counterpart has a single folder with UIDs 1 to 10. Its messages share INBOX.mbox, while
// the UIDs are tracked in INBOX/.downloaded_uids; the mbox test alters these two files separately.
struct MboxExport {
    ScratchDir scratch;
    std::filesystem::path folder = scratch / "backup-user@example.com-mbox";
    ExportManifest manifest;

    MboxExport()
    {
        manifest.format = "mbox";
        std::filesystem::create_directories(folder);
        auto assignment = export_files::assign_folder_directories(
            {}, std::vector<std::string> { "INBOX" }, export_files::ExportFormat::mbox);
        EXPECT_TRUE(export_files::write_folder_map(assignment.folder_directories, folder).ok());
        for (std::uint64_t uid = 1; uid <= 10; ++uid) {
            EXPECT_TRUE(export_files::append_downloaded_uid(
                folder, assignment, "INBOX", "a@b Thu Jan 01 00:00:00 1970", message(uid), uid)
                            .ok());
            export_files::add_manifest_entry(manifest, "INBOX", uid, message(uid));
        }
        export_files::compute_manifest_hash(manifest);
    }
};

TEST(VerifyExportFiles, IntactEmlExportIsVerified)
{
    EmlExport exported;
    auto result = verify_export_files(exported.manifest, exported.folder);
    EXPECT_EQ(result.status, "verified");
    EXPECT_EQ(result.verified, 12u);
    EXPECT_EQ(result.failed + result.missing, 0u);
    EXPECT_EQ(result.total, 12u);
    EXPECT_TRUE(result.issues.empty());
    // Comparing the dumped text fixes the order of the members as well, and shows that empty
    // issues and problems_by_folder are written out instead of being left out.
    EXPECT_EQ(verify_export_result_json(result).dump(),
        R"({"verified":12,"failed":0,"missing":0,"total":12,"issues":[],"status":"verified","problems_by_folder":{}})");
}

TEST(VerifyExportFiles, MissingAndChangedEmlFilesAreCountedPerFolder)
{
    EmlExport exported;
    // Removes one of the 12 files. A missing file alone gives "warnings", not "failed".
    std::filesystem::remove(exported.folder / "INBOX" / "42.eml");
    auto missing = verify_export_files(exported.manifest, exported.folder);
    EXPECT_EQ(missing.status, "warnings");
    EXPECT_EQ(missing.missing, 1u);
    EXPECT_EQ(missing.issues, std::vector<std::string> { "Missing: INBOX/42.eml" });
    EXPECT_EQ(missing.problems_by_folder, (std::map<std::string, std::uint64_t> { { "INBOX", 1 } }));

    // INBOX/42.eml is still gone here, so this run sees one missing and one changed file: 12 - 1 -
    // 1 = 10 verified. The hash mismatch outranks the missing file and turns the status into
    // "failed".
    write_text(exported.folder / "Sent" / "3.eml", "changed");
    auto changed = verify_export_files(exported.manifest, exported.folder);
    EXPECT_EQ(changed.status, "failed");
    EXPECT_EQ(changed.failed, 1u);
    EXPECT_EQ(changed.verified, 10u);
    ASSERT_EQ(changed.issues.size(), 2u);
    // The second issue belongs to Sent because issues follow the manifest's folder order. Only the
    // first 12 hex digits of each hash are shown.
    EXPECT_EQ(changed.issues[1],
        fmt::format("Hash mismatch: Sent/3.eml (expected {}, got {})", sha256_hex(message(3)).substr(0, 12),
            sha256_hex("changed").substr(0, 12)));
    EXPECT_EQ(changed.problems_by_folder, (std::map<std::string, std::uint64_t> { { "INBOX", 1 }, { "Sent", 1 } }));
}

TEST(VerifyExportFiles, EditedManifestIsNeverVerified)
{
    EmlExport exported;
    // Entry and file are changed to match each other, so the check of the single file passes. Only
    // manifest_hash, computed over the earlier entry hashes, still reveals the edit, and that is
    // enough to withhold "verified". Calling compute_manifest_hash again here would defeat the
    // test.
    exported.manifest.folders[0].entries[0].sha256 = sha256_hex("something else");
    write_text(exported.folder / "INBOX" / "1.eml", "something else");
    auto result = verify_export_files(exported.manifest, exported.folder);
    EXPECT_EQ(result.failed + result.missing, 0u);
    EXPECT_EQ(result.issues,
        std::vector<std::string> { "Manifest integrity check failed: manifest_hash does not match entry hashes" });
    EXPECT_EQ(result.status, "warnings");
}

TEST(VerifyExportFiles, MboxFoldersAreJudgedByTheirTrackingFile)
{
    MboxExport intact;
    auto verified = verify_export_files(intact.manifest, intact.folder);
    EXPECT_EQ(verified.status, "verified");
    EXPECT_EQ(verified.verified, 10u);

    MboxExport short_tracking;
    auto tracking = short_tracking.folder / "INBOX" / ".downloaded_uids";
    // The line holding only spaces is not counted, which leaves 8 tracked UIDs. With 10 manifest
    // entries that makes 2 missing and 8 verified, judged by the number of UIDs and without a look
    // at the untouched mbox file.
    write_text(tracking, "1\n2\n3\n4\n5\n6\n7\n  \n8\n");
    auto partial = verify_export_files(short_tracking.manifest, short_tracking.folder);
    EXPECT_EQ(partial.status, "warnings");
    EXPECT_EQ(partial.missing, 2u);
    EXPECT_EQ(partial.verified, 8u);
    EXPECT_EQ(
        partial.issues, std::vector<std::string> { "MBOX folder INBOX: expected 10 UIDs, found 8 in tracking file" });

    // Without the tracking file nothing can be confirmed, so verified drops to 0 even though
    // INBOX.mbox is intact; the result is a warning.
    std::filesystem::remove(tracking);
    auto untracked = verify_export_files(short_tracking.manifest, short_tracking.folder);
    EXPECT_EQ(untracked.status, "warnings");
    EXPECT_EQ(untracked.verified, 0u);
    EXPECT_EQ(
        untracked.issues, std::vector<std::string> { "Warning: no UID tracking file for INBOX (MBOX file exists)" });

    // Once the mbox file is gone too, its absence is the only issue reported and all 10 entries
    // count as missing.
    std::filesystem::remove(short_tracking.folder / "INBOX.mbox");
    auto no_file = verify_export_files(short_tracking.manifest, short_tracking.folder);
    EXPECT_EQ(no_file.missing, 10u);
    EXPECT_EQ(no_file.issues, std::vector<std::string> { "Missing MBOX file: INBOX.mbox" });
}

TEST(VerifyExport, ReadsTheManifestStrictly)
{
    EmlExport exported;
    ScratchDir empty;
    auto none = verify_export(empty.path().string());
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(
        none.error().message, "No .manifest.json found in this directory. This export may predate integrity tracking.");

    // Until this call the manifest exists only in memory; the fixture writes the messages and the
    // folder map but no .manifest.json.
    ASSERT_TRUE(export_files::write_manifest(exported.manifest, exported.folder).ok());
    auto checked = verify_export(exported.folder.string());
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    EXPECT_EQ((*checked)["status"], "verified");

    auto text = read_text(exported.folder / ".manifest.json");
    struct Case {
        const char* name;
        std::string text;
        const char* error_part;
    };
    // Works on a copy of the intact text, so the cases do not build on each other. If the searched
    // text is not in the manifest, find returns npos and replace throws std::out_of_range, so a
    // changed manifest layout cannot turn a case into a silent no-op.
    auto replaced = [&](std::string_view from, std::string_view to) {
        auto copy = text;
        copy.replace(copy.find(from), from.size(), to);
        return copy;
    };
    // Each case breaks one rule of the reader, and the error has to name the member at fault.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold, so it must
    // be refused and not wrapped or rounded.
    const Case cases[] = {
        { "no manifest_hash", replaced("\"manifest_hash\"", "\"other\""), "`manifest_hash`" },
        { "duplicate key", replaced("\"version\": 1,", "\"version\": 1,\n  \"version\": 1,"), "version" },
        { "fraction", replaced("\"total_messages\": 12", "\"total_messages\": 12.5"), "total_messages" },
        { "negative", replaced("\"total_messages\": 12", "\"total_messages\": -12"), "total_messages" },
        { "beyond 64 bits", replaced("\"total_messages\": 12", "\"total_messages\": 18446744073709551616"),
            "total_messages" },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        write_text(exported.folder / ".manifest.json", test_case.text);
        auto refused = verify_export(exported.folder.string());
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().message.starts_with("Failed to parse manifest: ")) << refused.error().message;
        EXPECT_NE(refused.error().message.find(test_case.error_part), std::string::npos) << refused.error().message;
    }

    // The manifest's own total is reported even when the entries differ.
    write_text(exported.folder / ".manifest.json", replaced("\"total_messages\": 12", "\"total_messages\": 99"));
    // The files still hold 12 messages, yet total is 99: it is copied from total_messages and not
    // counted from the entries.
    auto total = verify_export(exported.folder.string());
    ASSERT_TRUE(total.ok());
    EXPECT_EQ((*total)["total"], 99);
}

} // namespace
} // namespace qb::verification
