/*
 * Exercises start-up against real files in scratch folders: choosing archives from the command
 * line, sweeping away what earlier runs left, unpacking the imapsync bundle, and stopping when the
 * database cannot be opened. The argument tests compare returned paths with hand-made argument
 * lists. The PrepareAtStartup tests drive one call that takes an optional temporary folder, the
 * notes of temporaries and the bundle locations, and judge it by what remains on disk. The last
 * test runs a whole AppRoot on a headless backend.
 */
#include "app/app_root.h"
#include "app/startup.h"

#include "framework/headless/headless_backend.h"
#include "keychain/file_key_store.h"
#include "support/environment.h"
#include "support/killed_child.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <unistd.h>

using namespace qb;
using qb::test::ScratchDir;
using qb::test::write_text;
namespace fs = std::filesystem;

TEST(LaunchVaultArgs, KeepsExistingArchiveFilesInOrder)
{
    ScratchDir dir;
    // The upper-case ending is deliberate: argv[1] must be kept, so the extension is compared
    // without regard to case.
    write_text(dir / "Mail.QBVAULT", "x");
    write_text(dir / "second.qbvault", "x");
    write_text(dir / "export.zip", "x");
    fs::create_directory(dir / "folder.qbvault");
    fs::create_symlink(dir / "second.qbvault", dir / "link.qbvault");

    std::vector<std::string> argv {
        (dir / "not-the-program.qbvault").string(), // argv[0] is the program
        (dir / "Mail.QBVAULT").string(),
        "\xff\xfe.qbvault",
        (dir / "folder.qbvault").string(),
        (dir / "missing.qbvault").string(),
        (dir / "export.zip").string(),
        (dir / "link.qbvault").string(),
        (dir / "second.qbvault").string(),
    };
    // The symbolic link and its target are both kept, as separate entries under the names given,
    // so nothing is resolved or merged. The folder, the missing file, the zip and the name that is
    // not UTF-8 are dropped without an error.
    EXPECT_EQ(app::launch_vault_args(argv), (std::vector<std::string> { argv[1], argv[6], argv[7] }));
}

TEST(LaunchVaultArgs, TakesTheFileUrisOfADesktopLaunchAsPaths)
{
    ScratchDir dir;
    write_text(dir / "with space.qbvault", "x");
    std::string path = (dir / "with space.qbvault").string();
    std::vector<std::string> argv {
        "quillbox",
        "file://" + dir.path().string() + "/with%20space.qbvault",
        "file://other-host" + path,
        "quillbox://open",
    };
    // Only the first URI survives, with %20 decoded to a space. A file URI naming another host is
    // dropped although its path exists here, and so is a URI of another scheme.
    EXPECT_EQ(app::launch_vault_args(argv), (std::vector<std::string> { path }));
}

TEST(StaleTokenFiles, OnlyFilesWithTheExactPrefixGo)
{
    ScratchDir dir;
    for (const char* name :
        { "quillbox-token-", "quillbox-token-0a1b2c", "quillbox-token", "Quillbox-token-x", "other" })
        write_text(dir / name, "t");
    // The folder's name has the prefix too, but only files may be removed, so it must still be
    // there at the end.
    fs::create_directory(dir / "quillbox-token-dir");

    app::remove_stale_token_files(dir.path());

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    // The bare prefix "quillbox-token-" counts as a match and goes; without the final hyphen, or
    // with a capital Q, a name is left alone.
    EXPECT_EQ(left, (std::set<std::string> { "quillbox-token", "Quillbox-token-x", "other", "quillbox-token-dir" }));
}

TEST(PrepareAtStartup, RemovesTheLogFolderWithoutFollowingLinks)
{
    ScratchDir temp;
    ScratchDir outside;
    write_text(outside / "keep.txt", "precious");
    write_text(temp / "quillbox-imapsync-logs" / "deep" / "log.txt", "old");
    // Following this link while deleting would take keep.txt with it; only the link itself may go.
    fs::create_directory_symlink(outside.path(), temp / "quillbox-imapsync-logs" / "planted");

    app::prepare_at_startup(
        temp.path(), TemporaryNotes(temp / "notes"), sidecar::BundleLocations { temp / "bundle", {} });

    // symlink_status looks at the entry itself, so a link left behind would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "quillbox-imapsync-logs")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(PrepareAtStartup, RemovesTheTemporariesOfKilledRuns)
{
    ScratchDir files;
    TemporaryNotes notes(files / "notes");
    // The child leaves through _exit, which runs no destructors, so the note and the half-written
    // folder stay behind as they would after a kill. Exit status 0 tells the parent that the note
    // was made.
    auto killed = qb::test::run_in_child([&] {
        auto note = notes.note(files / "exports" / ".restore.part");
        write_text(files / "exports" / ".restore.part" / "INBOX" / "1.eml", "half");
        ::_exit(note.ok() ? 0 : 1);
    });
    ASSERT_EQ(killed.exit_status, 0);

    // No temporary folder is given, so the leftovers have to be found through the notes alone.
    app::prepare_at_startup(std::nullopt, notes, sidecar::BundleLocations { files / "bundle", {} });

    EXPECT_FALSE(fs::exists(files / "exports" / ".restore.part"));
    EXPECT_TRUE(fs::is_empty(files / "notes"));
}

// The bundle is ready once start-up work is done, with or without a private
// temporary folder.
TEST(PrepareAtStartup, UnpacksTheSynchroniserBundle)
{
    ScratchDir files;
    write_text(files / "packed" / "imapsync", "#!/usr/bin/perl\n");
    write_text(files / "packed" / "perl" / "bin" / "perl", "#!/bin/sh\n");
    fs::path archive = files / "imapsync-bundle.tar.gz";
    ASSERT_EQ(std::system((
                  "tar -czf '" + archive.string() + "' -C '" + (files / "packed").string() + "' imapsync perl/bin/perl")
                              .c_str()),
        0);
    for (std::optional<fs::path> temp : { std::optional<fs::path>(files / "tmp"), std::optional<fs::path>() }) {
        // Each pass unpacks into a folder of its own, so the second cannot succeed on files from
        // the first.
        fs::path bundle = files / (temp ? "with-temp" : "without-temp");
        app::prepare_at_startup(
            temp, TemporaryNotes(files / "notes"), sidecar::BundleLocations { bundle, { archive } });
        EXPECT_TRUE(fs::exists(bundle / "imapsync")) << bundle;
        EXPECT_TRUE(fs::exists(bundle / "perl" / "bin" / "perl")) << bundle;
    }
}

TEST(Setup, StopsWhenTheDatabaseCannotBeOpened)
{
    ScratchDir home;
    // Must be set before run(), so that the database path leads through the plain file written
    // below and the application folder cannot be created.
    qb::test::ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
    write_text(home / "com.quillbox.app", "a file where the application folder belongs");
    app::AppRoot root(std::make_unique<framework::HeadlessBackend>(), home.path(),
        std::make_unique<keychain::FileKeyStore>(home / "keys"), { "quillbox" });
    ::testing::internal::CaptureStderr();
    int code = root.run();
    std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(error.starts_with("Failed to initialise SQLite database: Failed to open database: ")) << error;
}
