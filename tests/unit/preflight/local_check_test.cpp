// The local folder's write probe: created folders, files in the way and links
// named like the probe.
#include "preflight/preflight.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::preflight {
namespace {

namespace fs = std::filesystem;

// Lists the direct children by name. Directory iteration has no fixed order, so the names are
// sorted before tests compare them.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CheckLocalDestination, MissingFolderIsCreatedWithParentsAndStays)
{
    test::ScratchDir scratch;
    auto folder = scratch / "a" / "b" / "exports";
    // The check has a lasting effect: it creates the missing parents too, and the folder remains
    // after the probe is gone.
    EXPECT_TRUE(check_local_destination(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(entries(folder).empty()) << "the probe file is removed";
}

TEST(CheckLocalDestination, AFileIsNoFolder)
{
    test::ScratchDir scratch;
    test::write_text(scratch / "file", "x");
    // A file at the path itself fails the check and keeps its content. A file further up, as in
    // the last call, fails it too, because no folder can be created below a file.
    EXPECT_FALSE(check_local_destination(scratch / "file"));
    EXPECT_EQ(test::read_text(scratch / "file"), "x");
    EXPECT_FALSE(check_local_destination(scratch / "file" / "below"));
}

TEST(CheckLocalDestination, LinkNamedLikeTheProbeLeavesItsTargetUntouched)
{
    test::ScratchDir scratch;
    auto folder = scratch / "exports";
    fs::create_directories(folder);
    test::write_text(scratch / "precious.txt", "keep me");
    // A probe that opened this name for writing would follow the link and overwrite the file it
    // points to.
    fs::create_symlink(scratch / "precious.txt", folder / ".quillbox_write_test");
    // A leftover with a similar name must neither make the check fail nor be cleared away.
    test::write_text(folder / ".quillbox_write_test.stale", "left over");

    EXPECT_TRUE(check_local_destination(folder));
    EXPECT_EQ(test::read_text(scratch / "precious.txt"), "keep me");
    // symlink_status looks at the link itself, where status would follow it and report the target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / ".quillbox_write_test")));
    EXPECT_EQ(entries(folder), (std::vector<std::string> { ".quillbox_write_test", ".quillbox_write_test.stale" }));
}

// Relative to the working folder, "exports" would land wherever the program
// was started.
TEST(CheckLocalDestination, RelativeFolderIsRefusedAndNothingIsCreated)
{
    test::ScratchDir scratch;
    fs::create_directory(scratch / "work");
    // The working folder belongs to the whole process, so the old one is kept and set again after
    // the loop.
    auto saved = fs::current_path();
    fs::current_path(scratch / "work");
    bool worker_ran = false;
    // Stands in for the blocking half and records whether it ran. The generic parameter pack lets
    // the lambda match the worker's signature without spelling it out.
    PreflightWorker worker = [&](auto&&...) -> Result<PreflightResult> {
        worker_ran = true;
        return PreflightResult {};
    };
    // Each path goes through both entry points, the direct check and the full run. The run must
    // refuse it before calling the worker and without storing a check.
    for (const char* folder : { "exports", "./exports/mail", "../exports", "" }) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(check_local_destination(folder));
        LastPreflight last;
        jobs::LocalDestinationConfig local { folder };
        auto answer = run_preflight_with(
            worker, imap_client::AccountConfig {}, std::nullopt, local, jobs::JobType::backup, last);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().message, "The destination folder must be an absolute path.");
        EXPECT_FALSE(last.copy());
    }
    fs::current_path(saved);
    EXPECT_FALSE(worker_ran);
    // "../exports" would resolve to a sibling of "work", so the scratch root is examined as well
    // as the working folder.
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string> { "work" });
    EXPECT_TRUE(entries(scratch / "work").empty());
}

TEST(CheckLocalDestination, ReadOnlyFolderFails)
{
    // Root bypasses permission bits, so the write would succeed and the expectation below would
    // not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    test::ScratchDir scratch;
    auto folder = scratch / "ro";
    fs::create_directories(folder);
    // The folder can be listed and entered but not written to, so it exists and passes as a folder
    // while the probe can't be created.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(check_local_destination(folder));
    // Removing entries from a folder needs write permission on it, so the rights are given back
    // before the scratch folder is cleaned up.
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace
} // namespace qb::preflight
