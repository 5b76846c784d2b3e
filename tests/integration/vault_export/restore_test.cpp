/*
 * Restores age vaults into real folders and checks the resulting tree, the JSON answer, the
 * progress events and what is left after a failure or a kill. The restore helper runs the full
 * path with a chosen scope and password, while the kill test calls decrypt_vault_to_dir directly
 * with notes of its own. A restore fills a hidden staging folder, which gets the archive's name
 * once it is complete, so a folder under that name is always a whole one. The last test covers the
 * folder limits that apply when the explorer asks for a restore.
 */
#include "archive_fixtures.h"

#include "explorer/sandbox.h"
#include "support/killed_child.h"
#include "support/scratch_dir.h"
#include "support/tmpfs.h"
#include "vault_export/legacy_vault.h"
#include "vault_export/restore_archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

namespace qb::vault_export {
namespace {

using test::read_text;
using test::ScratchDir;
using test::TarFixtureEntry;
using test::write_test_vault;
using test::write_text;

const std::string restore_password = "restore password";

// Keeps the raw answer beside the parsed one, because the answer carries its JSON as text. After a
// failure result stays null, so tests check the answer before they look into it.
struct Restore {
    Result<Json> answer;
    Json result; // the parsed text on success
};

// The defaults allow any folder and type the right password, so a test passes these two only when
// it is about them. The outputs and events belong to the caller and collect over several calls.
Restore restore(const std::filesystem::path& vault, const std::filesystem::path& parent, OutputFolders& outputs,
    test::RecordingEvents& events, const explorer::PathScope& scope = explorer::PathScope::anywhere(),
    const std::string& typed = restore_password)
{
    Restore run { decrypt_encrypted_archive(vault, parent, typed, scope, outputs, test::scratch_notes(), events), {} };
    if (run.answer.ok())
        run.result = *parse_json(run.answer->get<std::string>());
    return run;
}

// Lists folders as well as files, as paths relative to root. Sorting puts a folder ahead of its
// contents, which the kill test relies on when it takes the first name as the staging folder.
std::vector<std::string> tree(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        names.push_back(entry.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RestoreArchive, RestoresIntoFreshFoldersAndReportsProgress)
{
    ScratchDir scratch;
    // Type '5' is a tar folder and '0' a regular file. The file named .backup_info is no mail but
    // is restored all the same, and it counts in the progress: together with 1.eml that makes 2
    // files.
    write_test_vault(scratch / "Mail.qbvault", restore_password,
        { { "INBOX/", "", '5' }, { "INBOX/1.eml", "Subject: one\r\n\r\nbody", '0', 1700000000 },
            { ".backup_info", "info" } });
    std::filesystem::create_directory(scratch / "out");
    OutputFolders state;
    test::RecordingEvents events;

    auto first = restore(scratch / "Mail.qbvault", scratch / "out", state, events);
    ASSERT_TRUE(first.answer.ok()) << first.answer.error().message;
    // Restoring the same vault again must not mix with the first folder, so it goes to "Mail (2)".
    auto second = restore(scratch / "Mail.qbvault", scratch / "out", state, events);
    ASSERT_TRUE(second.answer.ok());

    EXPECT_EQ(first.result["outputDir"], (scratch / "out" / "Mail").string());
    EXPECT_EQ(second.result["outputDir"], (scratch / "out" / "Mail (2)").string());
    EXPECT_EQ(tree(scratch / "out" / "Mail"), (std::vector<std::string> { ".backup_info", "INBOX", "INBOX/1.eml" }));
    EXPECT_EQ(read_text(scratch / "out" / "Mail" / "INBOX" / "1.eml"), "Subject: one\r\n\r\nbody");
    struct stat info { };
    ASSERT_EQ(::stat((scratch / "out" / "Mail" / "INBOX" / "1.eml").c_str(), &info), 0);
    // Mode and time are compared on disk: the time is the one from the tar entry and not the
    // moment of the restore.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_mtime, 1700000000);

    EXPECT_EQ(first.result["version"], 2);
    EXPECT_EQ(first.result["algorithm"], "age-encryption.org/v1 (ChaCha20-Poly1305)");
    EXPECT_EQ(first.result["skipped"], Json::parse(R"({"count":0,"names":[]})"));
    auto keys = std::vector<std::string>();
    // Collects the member names in the order they come, which is part of the check: the vault's
    // information first, then skipped and outputDir.
    for (const auto& [key, value] : first.result.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> { "version", "algorithm", "kdf", "kdf_m_cost", "kdf_t_cost", "kdf_p_cost",
            "content_type", "created", "app_version", "source_email", "folders", "skipped", "outputDir" }));
    EXPECT_EQ(state.list(),
        (std::vector<std::string> { (scratch / "out" / "Mail").string(), (scratch / "out" / "Mail (2)").string() }));

    auto progress = events.payloads("decrypt-progress");
    ASSERT_FALSE(progress.empty());
    auto vault_size = std::filesystem::file_size(scratch / "Mail.qbvault");
    // The exact byte count is not known here, so it is taken from the event itself and just
    // bounded by the vault's size below; bytesTotal and files are compared with real values.
    EXPECT_EQ(progress.back(),
        (Json { { "bytesDone", progress.back()["bytesDone"] }, { "bytesTotal", vault_size }, { "files", 2 } }));
    EXPECT_LE(progress.back()["bytesDone"].get<std::uint64_t>(), vault_size);
}

TEST(RestoreArchive, SkipsAndListsEntriesThatWouldLeaveTheFolderOrAreNotMail)
{
    ScratchDir scratch;
    // Fourteen entries, of which two are kept: "a/./b.eml", which becomes a/b.eml, and the
    // upper-case .EML. Types '1', '2', '3' and '6' are hard link, symbolic link, character device
    // and FIFO, and they are skipped whatever their name says. The path with "here.txt/.." would
    // end up inside the folder, yet any ".." is enough to skip it.
    std::vector<TarFixtureEntry> entries {
        { "../x.eml", "escape" },
        { "/abs.eml", "absolute" },
        { ".", "", '5' },
        { "a/./b.eml", "kept" },
        { "link.eml", "", '2' },
        { "hard.eml", "", '1' },
        { "photo.jpg", "jpeg" },
        { "a/b.eml", "second copy" },
        { "Inbox/1.EML", "upper case" },
        { "a/../../y.eml", "escape" },
        { "tab\there.txt/../z.eml", "escape" },
        { std::string(300, 'n') + ".pdf", "long" },
        { "c.txt", "", '6' },
        { "d.txt", "", '3' },
    };
    write_test_vault(scratch / "Mail.qbvault", restore_password, entries);
    std::filesystem::create_directory(scratch / "out");
    OutputFolders state;
    test::RecordingEvents events;

    auto run = restore(scratch / "Mail.qbvault", scratch / "out", state, events);
    ASSERT_TRUE(run.answer.ok()) << run.answer.error().message;

    EXPECT_EQ(tree(scratch / "out" / "Mail"), (std::vector<std::string> { "Inbox", "Inbox/1.EML", "a", "a/b.eml" }));
    // The later entry named a/b.eml resolves to the same path. The first copy stays and the second
    // is listed as skipped instead of overwriting it.
    EXPECT_EQ(read_text(scratch / "out" / "Mail" / "a" / "b.eml"), "kept");
    EXPECT_FALSE(std::filesystem::exists(scratch / "out" / "x.eml"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "y.eml"));
    EXPECT_FALSE(std::filesystem::exists("/abs.eml"));
    EXPECT_EQ(run.result["skipped"]["count"], 12);
    // At most ten names are listed while the count covers all twelve, so c.txt and d.txt are
    // missing here. Listed names are cleaned for display: the tab becomes U+FFFD, and the name of
    // 304 characters is cut to 200.
    EXPECT_EQ(run.result["skipped"]["names"],
        (Json { "../x.eml", "/abs.eml", ".", "link.eml", "hard.eml", "photo.jpg", "a/b.eml", "a/../../y.eml",
            "tab\xEF\xBF\xBDhere.txt/../z.eml", std::string(200, 'n') }));
}

// The pax record gives the next entry, cover.eml, another name. Its length field counts the whole
// record: 3 for "21 ", 5 for "path=", 7 for "evil.sh", then the NUL, 4 for ".eml" and the newline
// make 21. The explicit length in the string constructor keeps the NUL from ending the text.
TEST(RestoreArchive, SkipsAndListsAPaxPathHoldingNul)
{
    ScratchDir scratch;
    // The pax path passes a check of its whole text ("….eml"), while the
    // file system would see "evil.sh".
    write_test_vault(scratch / "Mail.qbvault", restore_password,
        { { "PaxHeaders/1", std::string("21 path=evil.sh\0.eml\n", 21), 'x' }, { "cover.eml", "#!/bin/sh" },
            { "kept.eml", "mail" } });
    std::filesystem::create_directory(scratch / "out");
    OutputFolders state;
    test::RecordingEvents events;
    auto run = restore(scratch / "Mail.qbvault", scratch / "out", state, events);
    ASSERT_TRUE(run.answer.ok()) << run.answer.error().message;
    EXPECT_EQ(tree(scratch / "out" / "Mail"), (std::vector<std::string> { "kept.eml" }));
    // One skipped entry: the pax header belongs to the entry after it and is not counted on its
    // own.
    EXPECT_EQ(run.result["skipped"]["count"], 1);
    ASSERT_EQ(run.result["skipped"]["names"].size(), 1u);
    EXPECT_TRUE(run.result["skipped"]["names"][0].get<std::string>().starts_with("evil.sh"));
}

TEST(RestoreArchive, FailuresCreateNothingOrRemoveTheFolder)
{
    ScratchDir scratch;
    write_test_vault(scratch / "Mail.qbvault", restore_password, { { "a.eml", std::string(200000, 'x') } });
    auto bytes = read_text(scratch / "Mail.qbvault");
    write_text(scratch / "cut.qbvault", bytes.substr(0, bytes.size() - 1));
    // The first line is that of a real age file, so the vault is taken for the age layout and
    // fails while its header is parsed.
    write_text(scratch / "junk.qbvault", "age-encryption.org/v1\nnot a header\n");
    std::filesystem::create_directory(scratch / "out");
    OutputFolders state;
    test::RecordingEvents events;

    struct Case {
        std::string name;
        std::filesystem::path vault;
        std::filesystem::path parent;
        std::string password;
        // Only the start is compared, since the rest of some messages carries details that depend
        // on where reading stopped.
        std::string error_start;
    };
    std::vector<Case> cases {
        { "wrong password", scratch / "Mail.qbvault", scratch / "out", "other password",
            "Decryption failed — wrong password or corrupted file." },
        // The reader stops inside the cut last chunk before the tar end marker
        // ("Archive damaged or incomplete: …" when the marker was read).
        { "cut by one byte", scratch / "cut.qbvault", scratch / "out", restore_password, "Read archive: " },
        { "not age inside", scratch / "junk.qbvault", scratch / "out", restore_password,
            "Not a valid .qbvault file: " },
        { "missing vault", scratch / "none.qbvault", scratch / "out", restore_password, "Open vault: " },
        { "missing parent", scratch / "Mail.qbvault", scratch / "nowhere", restore_password, "Create output folder: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = restore(c.vault, c.parent, state, events, explorer::PathScope::anywhere(), c.password);
        ASSERT_FALSE(run.answer.ok());
        EXPECT_TRUE(run.answer.error().message.starts_with(c.error_start)) << run.answer.error().message;
        // The output folder must be empty after each case, hidden staging folder included, and the
        // notes folder too. As the cases share both, something left behind by one would also fail
        // the ones after it.
        EXPECT_TRUE(tree(scratch / "out").empty());
        EXPECT_TRUE(tree(test::scratch_notes().folder()).empty());
    }
    // Folders are recorded for successful restores alone, so five failures leave the list empty.
    EXPECT_TRUE(state.list().empty());
}

// A restore killed midway leaves its hidden staging folder, never a half
// folder under the archive's name; the next start removes the staging
// folder, and the archive then restores under its own name.
TEST(RestoreArchive, AKilledRestoreLeavesNoFolderUnderTheArchivesName)
{
    ScratchDir scratch;
    // The first message is small and gets written; the second has 256 KiB, four times the child's
    // limit, so the kill comes when the restore is partly done.
    write_test_vault(scratch / "Mail.qbvault", restore_password,
        { { "INBOX/1.eml", "Subject: one\r\n\r\n" }, { "INBOX/2.eml", std::string(256 * 1024, 'x') },
            { "INBOX/3.eml", "Subject: three\r\n\r\n" } });
    std::filesystem::create_directory(scratch / "out");
    // A separate notes folder, so that remove_orphans finds what the killed child recorded and
    // nothing from other tests.
    TemporaryNotes notes(scratch / "notes");
    // Writing the second message passes the limit and ends the restore.
    auto killed = test::run_in_child(
        [&] {
            (void)decrypt_vault_to_dir(scratch / "Mail.qbvault", restore_password, scratch / "out", notes,
                [](std::uint64_t, std::uint64_t, std::uint64_t) {});
        },
        64 * 1024);
    // The signal ends the child without running destructors, so the staging folder stays and has
    // to be removed by way of the notes.
    ASSERT_EQ(killed.signal, SIGXFSZ);
    auto left = tree(scratch / "out");
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(left[0].starts_with(".quillbox-restore.") && left[0].ends_with(".part")) << left[0];
    EXPECT_FALSE(std::filesystem::exists(scratch / "out" / "Mail"));

    notes.remove_orphans();
    EXPECT_TRUE(tree(scratch / "out").empty());
    auto restored = decrypt_vault_to_dir(scratch / "Mail.qbvault", restore_password, scratch / "out", notes,
        [](std::uint64_t, std::uint64_t, std::uint64_t) {});
    ASSERT_TRUE(restored.ok()) << restored.error().message;
    // Plain "Mail" and not "Mail (2)": the killed run did not use up the name.
    EXPECT_EQ(restored->folder, scratch / "out" / "Mail");
    EXPECT_EQ(tree(scratch / "out"),
        (std::vector<std::string> {
            "Mail", "Mail/INBOX", "Mail/INBOX/1.eml", "Mail/INBOX/2.eml", "Mail/INBOX/3.eml" }));
    EXPECT_TRUE(tree(scratch / "notes").empty());
}

TEST(RestoreArchive, RefusesWhenAllNamesAreTaken)
{
    ScratchDir scratch;
    // Only the last ending is removed, so the folder name is "Mail.tar" and the names taken below
    // must be built from that.
    write_test_vault(scratch / "Mail.tar.qbvault", restore_password, { { "a.eml", "a" } });
    std::filesystem::create_directories(scratch / "out" / "Mail.tar");
    // With the plain name taken as well, this fills the names up to "(999)". The restore then
    // gives up instead of trying 1000.
    for (int number = 2; number <= 999; ++number)
        std::filesystem::create_directory(scratch / "out" / ("Mail.tar (" + std::to_string(number) + ")"));
    OutputFolders state;
    test::RecordingEvents events;
    auto run = restore(scratch / "Mail.tar.qbvault", scratch / "out", state, events);
    ASSERT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error().message, "Create output folder: too many folders with this name");
}

TEST(RestoreArchive, NotEnoughFreeSpaceFailsBeforeWriting)
{
    ScratchDir scratch;
    auto volume = test::TmpfsMount::mount(scratch / "volume", "60m");
    if (!volume)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // 60 MiB less the 50 MiB kept free leaves about 10 MiB.
    write_test_vault(scratch / "Mail.qbvault", restore_password,
        { { "small.eml", "fits" }, { "big.eml", std::string(12 * 1024 * 1024, 'x') } });
    OutputFolders state;
    test::RecordingEvents events;
    auto run = restore(scratch / "Mail.qbvault", scratch / "volume", state, events);
    ASSERT_FALSE(run.answer.ok());
    // The folder being filled is the staging folder.
    EXPECT_TRUE(
        run.answer.error().message.starts_with("DISK_FULL:" + (scratch / "volume").string() + "/.quillbox-restore."))
        << run.answer.error().message;
    // The small message and the staging folder had a place on the volume, but both must be gone
    // after the failure.
    EXPECT_TRUE(tree(scratch / "volume").empty());
}

TEST(RestoreArchive, ExplorerRestoresOnlyInsideItsFoldersIntoTheVaultsFolder)
{
    ScratchDir scratch;
    write_test_vault(scratch / "picked" / "Mail.qbvault", restore_password, { { "a.eml", "a" } });
    write_test_vault(scratch / "elsewhere" / "Mail.qbvault", restore_password, { { "a.eml", "a" } });
    // The temporary folder's path may itself contain links, so the resolved form is used for the
    // root and for the paths built from it.
    auto picked = std::filesystem::canonical(scratch / "picked").string();
    std::vector<std::string> roots { picked };

    EXPECT_TRUE(check_explorer_restore(picked + "/Mail.qbvault", picked, roots).ok());
    // The same place spelled with ".." and a trailing slash is accepted, so paths are compared
    // after resolving them and not as text.
    EXPECT_TRUE(check_explorer_restore(picked + "/../picked/Mail.qbvault", picked + "/", roots).ok());
    struct Case {
        std::string name;
        std::string vault;
        std::string output;
        std::string error;
    };
    // The output must be the folder the vault lies in, even though the vault itself is allowed. A
    // missing vault gets NOT_FOUND only inside a root; outside, the answer is NOT_ALLOWED.
    std::vector<Case> refused {
        { "vault outside", (scratch / "elsewhere" / "Mail.qbvault").string(), (scratch / "elsewhere").string(),
            "NOT_ALLOWED" },
        { "other output folder", picked + "/Mail.qbvault", scratch.path().string(), "NOT_ALLOWED" },
        { "relative vault", "picked/Mail.qbvault", picked, "NOT_ALLOWED" },
        { "missing vault inside", picked + "/none.qbvault", picked, "NOT_FOUND" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto checked = check_explorer_restore(c.vault, c.output, roots);
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error().message, c.error);
    }

    OutputFolders state;
    test::RecordingEvents events;
    // A scope without any folder refuses everything, even a restore right beside an existing vault
    // with the right password, and no output folder may appear.
    auto run = restore(
        scratch / "elsewhere" / "Mail.qbvault", scratch / "elsewhere", state, events, explorer::PathScope::within({}));
    ASSERT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error().message, "NOT_ALLOWED");
    EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere" / "Mail"));
}

} // namespace
} // namespace qb::vault_export
