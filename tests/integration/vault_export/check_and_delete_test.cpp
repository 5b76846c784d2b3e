/*
 * Tests the rule that a plain export folder may be deleted only after its archive passed a check
 * against it and neither has changed since. Each `Export` writes a small folder, registers it in
 * its own `OutputFolders` and seals the same files in a vault; the tests then alter the folder,
 * the vault or the order of calls. `check_encrypted_archive` is not given `state`, so a passed
 * check is remembered outside it, tied to the folder and the vault path.
 */
#include "archive_fixtures.h"

#include "support/scratch_dir.h"
#include "vault_export/archive_check.h"
#include "vault_export/delete_plain_export.h"
#include "vault_export/output_folders.h"
#include "vault_export/vault_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace qb::vault_export {
namespace {

using test::ScratchDir;
using test::write_text;

const std::string check_password = "check password";
// One text covers both a check that never passed and one that no longer holds, so the tests cannot
// tell the two apart by it.
const std::string not_checked = "The archive has not been checked or has changed since; the folder was not deleted";

// The round trip uses the real vault writer once; the other cases seal the
// same files at a cheap work factor.
enum class Sealing { vault_writer, cheap_test_vault };

// `scratch` must stay the first member, because `folder` and `vault` are initialised from it.
struct Export {
    ScratchDir scratch;
    std::filesystem::path folder = scratch / "backup-x";
    std::filesystem::path vault = scratch / "x.qbvault";
    OutputFolders state;

    // `more`: further files of the export, sealed with it.
    explicit Export(
        Sealing sealing = Sealing::cheap_test_vault, const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        std::vector<std::pair<std::string, std::string>> files { { ".manifest.json", "{}" }, { "INBOX/1.eml", "one" },
            { "INBOX/2.eml", "two" } };
        files.insert(files.end(), more.begin(), more.end());
        for (const auto& [name, content] : files)
            write_text(folder / name, content);
        // Left out of `files` and so not sealed in the cheap vault. The check does not count it
        // either: three files match and none is missing.
        write_text(folder / ".downloaded_uids", "1\n2\n");
        // Without this entry the deletion is refused because the folder was not written in this
        // session, whatever the check said.
        state.add(folder.string());
        if (sealing == Sealing::vault_writer) {
            EXPECT_TRUE(write_encrypted_archive(folder, vault, check_password, ArchiveStrength::standard).ok());
            return;
        }
        std::vector<test::TarFixtureEntry> entries;
        for (const auto& [name, content] : files)
            entries.push_back({ .name = name, .content = content });
        test::write_test_vault(vault, check_password, entries);
    }

    Json check(const std::filesystem::path& against)
    {
        auto answer = check_encrypted_archive(against.string(), folder.string(), check_password);
        EXPECT_TRUE(answer.ok()) << answer.error().message;
        // The answer is a JSON string that itself holds JSON text, hence the second parse. A
        // failed check is reported as a test failure and gives a null value.
        return answer.ok() ? *parse_json(answer->get<std::string>()) : Json();
    }

    // Folds success and refusal into one string, so a test can compare either with a single
    // expectation.
    std::string delete_with(const std::filesystem::path& against)
    {
        auto answer = delete_plain_export(folder.string(), against.string(), state);
        return answer.ok() ? "deleted" : answer.error().message;
    }
};

TEST(CheckAndDelete, CheckedFolderIsDeletedAndOnlyThen)
{
    Export exported(Sealing::vault_writer);
    EXPECT_EQ(exported.delete_with(exported.vault), not_checked);
    EXPECT_EQ(to_json_text(exported.check(exported.vault)),
        R"({"files":3,"matched":3,"missing":[],"differing":[],"ok":true})");

    // An identical copy under another path does not count as the checked vault. The refusal leaves
    // the earlier check valid, as the next deletion shows.
    auto other = exported.scratch / "b.qbvault";
    std::filesystem::copy_file(exported.vault, other);
    EXPECT_EQ(exported.delete_with(other), not_checked);
    EXPECT_EQ(exported.delete_with(exported.vault), "deleted");
    EXPECT_FALSE(std::filesystem::exists(exported.folder));
    // With the folder gone, the test for an export folder answers before the question of a check
    // arises.
    EXPECT_EQ(exported.delete_with(exported.vault), "Not a Quillbox export folder");
}

// The newest report outlives the folder beside the archive, under a name that
// replaces nothing; a folder without a report answers no path.
TEST(CheckAndDelete, TheNewestReportIsKeptBesideTheArchive)
{
    // The file in INBOX carries the latest date of the three, which shows that reports are looked
    // for at the top of the folder only.
    Export exported(Sealing::cheap_test_vault,
        { { "Verification-report-2026-03-01-0900.txt", "older" }, { "Pruefbericht-2026-03-02-1015.txt", "newest" },
            { "INBOX/Verification-report-2026-04-01-0000.txt", "a mail folder's file, not a report" } });
    // Takes the name the kept report would get, which forces the "-2" suffix expected below.
    auto taken = exported.scratch / "Pruefbericht-2026-03-02-1015-x.txt";
    write_text(taken, "someone else's");
    ASSERT_TRUE(exported.check(exported.vault)["ok"].get<bool>());
    auto answer = delete_plain_export(exported.folder.string(), exported.vault.string(), exported.state);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    auto kept = exported.scratch / "Pruefbericht-2026-03-02-1015-x-2.txt";
    EXPECT_EQ((*answer)["reportPath"], kept.string());
    EXPECT_EQ(test::read_text(kept), "newest");
    EXPECT_EQ(test::read_text(taken), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(exported.folder));

    Export without;
    ASSERT_TRUE(without.check(without.vault)["ok"].get<bool>());
    auto none = delete_plain_export(without.folder.string(), without.vault.string(), without.state);
    ASSERT_TRUE(none.ok()) << none.error().message;
    EXPECT_EQ(to_json_text(*none), R"({"reportPath":null})");
}

TEST(CheckAndDelete, ChangesAfterTheArchiveFailTheCheckOrBlockTheDeletion)
{
    Export exported;
    write_text(exported.folder / "INBOX" / "2.eml", "changed");
    write_text(exported.folder / "INBOX" / "3.eml", "new");
    std::filesystem::remove(exported.folder / ".manifest.json");
    // The folder now holds 1.eml, 2.eml and 3.eml, which gives `files` 3. Only 1.eml matches,
    // 2.eml differs, and 3.eml is missing from the vault. The removed manifest exists only in the
    // vault and is not reported, since the comparison starts from the folder.
    EXPECT_EQ(to_json_text(exported.check(exported.vault)),
        R"({"files":3,"matched":1,"missing":["INBOX/3.eml"],"differing":["INBOX/2.eml"],"ok":false})");
    EXPECT_EQ(exported.delete_with(exported.vault), not_checked);

    // Passed, then a file changes or the vault is touched: refused either way.
    Export second;
    ASSERT_TRUE(second.check(second.vault)["ok"].get<bool>());
    // A file the check never saw would be lost with the folder, so an addition blocks the deletion
    // just as an edit would.
    write_text(second.folder / "INBOX" / "4.eml", "arrived after the check");
    EXPECT_EQ(second.delete_with(second.vault), not_checked);
    std::filesystem::remove(second.folder / "INBOX" / "4.eml");
    // Checked anew after the extra file is gone, so the next refusal can come only from the
    // touched vault.
    ASSERT_TRUE(second.check(second.vault)["ok"].get<bool>());
    // The first entry leaves the access time alone and the second sets the modification time to
    // now. The vault's bytes stay the same, so the new time alone ends the check's validity.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { 0, UTIME_NOW } };
    ASSERT_EQ(::utimensat(AT_FDCWD, second.vault.c_str(), times, 0), 0);
    EXPECT_EQ(second.delete_with(second.vault), not_checked);
    EXPECT_TRUE(std::filesystem::exists(second.folder / "INBOX" / "1.eml"));
}

TEST(CheckAndDelete, WrongPasswordAndDamageFailTheCheck)
{
    Export exported;
    auto wrong = check_encrypted_archive(exported.vault.string(), exported.folder.string(), "other password");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "Decryption failed — wrong password or corrupted file.");
    // Losing one byte breaks the last sealed chunk while the header still opens with the right
    // password, so the error speaks of damage and not of the password.
    std::filesystem::resize_file(exported.vault, std::filesystem::file_size(exported.vault) - 1);
    auto cut = check_encrypted_archive(exported.vault.string(), exported.folder.string(), check_password);
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().message.starts_with("Archive damaged or incomplete: ")) << cut.error().message;
}

// Nothing is registered in `state`, no check has run and x.qbvault does not exist, so each
// expected text shows which refusal comes first: the folder's name and kind, then whether this
// session wrote it.
TEST(CheckAndDelete, RefusalsComeInOrder)
{
    ScratchDir scratch;
    OutputFolders state;
    write_text(scratch / "Backup-2024" / "a.eml", "a");
    write_text(scratch / "backup-file", "a");
    write_text(scratch / "backup-other" / "a.eml", "a");
    write_text(scratch / "backup-mixed" / "INBOX" / "1.eml", "a");
    write_text(scratch / "backup-mixed" / "Sent.mbox", "a");
    // Lies one level down with an upper-case extension, so the search for archives has to descend
    // and ignore case.
    write_text(scratch / "archive-zip" / "old" / "Copy.ZIP", "a");
    write_text(scratch / "archive-zip" / "a.eml", "a");
    // The link points back at its own parent; a walk that followed it would go round in circles.
    std::filesystem::create_directory_symlink(scratch / "archive-zip", scratch / "archive-zip" / "loop");

    struct Case {
        std::string name;
        std::filesystem::path folder;
        std::string error;
    };
    std::vector<Case> cases {
        { "capital letter", scratch / "Backup-2024", "Not a Quillbox export folder" },
        { "a file", scratch / "backup-file", "Not a Quillbox export folder" },
        { "not produced", scratch / "backup-other",
            "This folder was not written by Quillbox in this session; it was not deleted" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = delete_plain_export(c.folder.string(), (scratch / "x.qbvault").string(), state);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().message, c.error);
    }
    // The two mail formats sit at different depths, INBOX/1.eml and Sent.mbox, and still count as
    // mixed. In the next case an archive beside a mail file is enough, while a folder with .eml
    // files alone has no conflict to report.
    EXPECT_EQ(classify_export_folder(scratch / "backup-mixed"), "MIXED_EXPORT_FOLDER:eml+mbox");
    EXPECT_EQ(classify_export_folder(scratch / "archive-zip"), "MIXED_EXPORT_FOLDER:archives");
    EXPECT_EQ(classify_export_folder(scratch / "backup-other"), std::nullopt);
}

} // namespace
} // namespace qb::vault_export
