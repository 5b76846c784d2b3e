/*
 * Checks the path commands against real files, folders and links in a scratch directory, because
 * the answers depend on what is on disk as well as on the name. A FakeOpener takes the place of
 * the desktop's opener, and its record shows which paths got past the checks in open_folder.
 */
#include "app/path_commands.h"

#include "support/environment.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace qb;
using qb::test::ScratchDir;
namespace fs = std::filesystem;

TEST(PathExists, OnlyAbsolutePathsThatResolve)
{
    ScratchDir dir;
    // The link itself exists but its target does not; path_exists follows links, so it reports
    // false.
    fs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_EQ(app::path_exists(""), false);
    EXPECT_EQ(app::path_exists("relative/file.txt"), false);
    EXPECT_EQ(app::path_exists("/"), true);
    EXPECT_EQ(app::path_exists(dir.path().string()), true);
    EXPECT_EQ(app::path_exists((dir / "dangling").string()), false);
}

TEST(ProgramPath, RecognisesBundlesAndInstallers)
{
    ScratchDir dir;
    // The two folders differ in Contents: with it backup-bundle.app is a program, without it
    // backup-mail.app is not. A missing Contents is not enough for other names: Tool.app in the
    // next test has none and is still refused.
    fs::create_directories(dir / "backup-bundle.app" / "Contents");
    fs::create_directories(dir / "backup-mail.app");
    const std::pair<fs::path, bool> cases[] = {
        { "/Applications/Tool.app", true },
        { "/tmp/Setup.PKG", true },
        { "/x/run.Command", true },
        { "/x/setup.exe", true },
        { "/x/mail.apps", false },
        { dir / "backup-mail.app", false },
        { dir / "backup-bundle.app", true },
        { "/x/..", false },
        { "/", false },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(app::is_program_path(path), expected) << path;
}

TEST(OpenFolder, ChecksBeforeOpening)
{
    ScratchDir dir;
    qb::test::FakeOpener opener;
    fs::create_directories(dir / "Tool.app");
    fs::create_directories(dir / "export");
    // The link's name gives nothing away, so refusing it shows that the check looks at the link's
    // target.
    fs::create_directory_symlink(dir / "Tool.app", dir / "innocent");

    // nope.app also has a program's suffix, so this message shows that existence is checked first.
    auto missing = app::open_folder((dir / "nope.app").string());
    EXPECT_EQ(missing.error().message, "Folder not found: " + (dir / "nope.app").string());
    for (auto refused : { dir / "Tool.app", dir / "innocent" })
        EXPECT_EQ(app::open_folder(refused.string()).error().message,
            "This folder is a program or an installer and is not opened.");

    auto opened = app::open_folder((dir / "export").string());
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.value().is_null());
    EXPECT_EQ(opener.calls(), std::vector<std::string> { (dir / "export").string() });
}

TEST(OpenFolder, RefusesWhatTheDesktopWouldStart)
{
    ScratchDir dir;
    qb::test::FakeOpener opener;
    const char* launchers[] = { "Tool.desktop", "App.AppImage", "tool_1.0_amd64.DEB", "tool-1.0.x86_64.rpm",
        "App.flatpak", "App.flatpakref", "Repo.flatpakrepo", "tool_1.0.snap", "Tool.jar", "setup.run", "install.sh",
        "Setup.MSI" };
    // These files are neither executable nor real packages, so the name alone must get them
    // refused, in upper or lower case.
    for (const char* name : launchers)
        qb::test::write_text(dir / name, "x");
    qb::test::write_text(dir / "script", "#!/bin/sh");
    // No suffix here: the execute bit alone must be enough. The add option keeps the read and
    // write bits already set.
    fs::permissions(dir / "script", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(dir / "backup.deb");
    qb::test::write_text(dir / "notes.txt", "x");
    // The whole extension has to match: .debs passes although it begins with .deb, while the
    // folder backup.deb is refused like a file.
    fs::create_directories(dir / "mail.debs");

    std::vector<std::string> refused(std::begin(launchers), std::end(launchers));
    refused.insert(refused.end(), { "script", "backup.deb" });
    for (const auto& name : refused)
        EXPECT_EQ(app::open_folder((dir / name).string()).error().message,
            "This folder is a program or an installer and is not opened.")
            << name;
    EXPECT_EQ(app::open_folder("relative").error().message, "Folder not found: relative");
    EXPECT_TRUE(app::open_folder((dir / "notes.txt").string()).ok());
    EXPECT_TRUE(app::open_folder((dir / "mail.debs").string()).ok());
    // Comparing the full record also proves that none of the refused paths reached the opener.
    EXPECT_EQ(
        opener.calls(), (std::vector<std::string> { (dir / "notes.txt").string(), (dir / "mail.debs").string() }));
}

TEST(OpenFolder, ReportsAFailingOpener)
{
    ScratchDir dir;
    // The fake opener fails with status 3, which has to turn up in the error text.
    qb::test::FakeOpener opener(3);
    EXPECT_EQ(
        app::open_folder(dir.path().string()).error().message, "Could not open folder: xdg-open exited with status 3");
}
