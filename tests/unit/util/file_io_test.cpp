/*
 * Exercises atomic and direct writes, size-limited reads and error texts on real files in a
 * scratch folder. The atomic write fills a temporary and renames it over the target, so the tests
 * look at both names: the target holds either the old or the new content, and no temporary stays
 * after a success or an abandoned write. Failed reads and writes are told apart by `sys_errno`,
 * not by message.
 */
#include "util/file_io.h"
#include "util/os_error.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qb;

namespace {

// Counts dot files too, so a leftover temporary would show.
int entry_count(const std::filesystem::path& folder)
{
    int entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

} // namespace

TEST(FileIo, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    test::ScratchDir scratch;
    auto target = scratch / "state.json";
    ASSERT_TRUE(write_file_atomic(target, "old").ok());
    ASSERT_TRUE(write_file_atomic(target, "new content", 0600).ok());
    EXPECT_EQ(test::read_text(target), "new content");
    struct stat info { };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entry_count(scratch.path()), 1);
}

TEST(FileIo, ReadFileHonoursItsLimitAndKeepsErrno)
{
    test::ScratchDir scratch;
    test::write_text(scratch / "big", std::string(100, 'x'));
    EXPECT_EQ(read_file(scratch / "big").value().size(), 100u);
    // One byte over the limit is an error, not a shortened read.
    auto too_big = read_file(scratch / "big", 99);
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error().sys_errno, EFBIG);
    auto missing = read_file(scratch / "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().sys_errno, ENOENT);
}

TEST(DurableFile, ReplacesWhatAStoppedWriteLeftAtItsTemporaryName)
{
    test::ScratchDir scratch;
    auto target = scratch / "5.eml";
    test::write_text(scratch / ".5.eml.part", "torn");
    // The torn text must neither block the write nor survive in it.
    ASSERT_TRUE(write_file_atomic(target, scratch / ".5.eml.part", "whole").ok());
    EXPECT_EQ(test::read_text(target), "whole");
    EXPECT_FALSE(std::filesystem::exists(scratch / ".5.eml.part"));
}

TEST(DurableFile, NeverWritesThroughALinkPlantedAtEitherName)
{
    test::ScratchDir scratch;
    test::write_text(scratch / "victim", "keep me");
    std::filesystem::create_symlink(scratch / "victim", scratch / ".map.part");
    // Opening the temporary must not follow the link: the write fails with ELOOP and leaves the
    // link in place.
    auto through_temporary = write_file_atomic(scratch / "map", scratch / ".map.part", "planted");
    ASSERT_FALSE(through_temporary.ok());
    EXPECT_EQ(through_temporary.error().sys_errno, ELOOP);
    EXPECT_TRUE(std::filesystem::is_symlink(scratch / ".map.part"));

    // A link at the target is replaced by the rename, its victim untouched.
    std::filesystem::create_symlink(scratch / "victim", scratch / "state");
    ASSERT_TRUE(write_file_atomic(scratch / "state", "new").ok());
    EXPECT_FALSE(std::filesystem::is_symlink(scratch / "state"));
    EXPECT_EQ(test::read_text(scratch / "victim"), "keep me");

    std::filesystem::create_symlink(scratch / "victim", scratch / "log");
    // Unlike the atomic write, this one refuses a link at the target instead of replacing it.
    auto direct = write_file_all(scratch / "log", "planted");
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().sys_errno, ELOOP);
    EXPECT_EQ(test::read_text(scratch / "victim"), "keep me");
}

TEST(DurableFile, AbandonedWriteRemovesItsTemporaryAndKeepsTheTarget)
{
    test::ScratchDir scratch;
    auto target = scratch / "vault.enc";
    test::write_text(target, "old");
    {
        // Leaving this block without commit destroys the file object, which removes the temporary
        // and leaves `vault.enc` alone.
        auto file = DurableFile::create(target, 0600);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->write("half").ok());
    }
    EXPECT_EQ(test::read_text(target), "old");
    EXPECT_EQ(entry_count(scratch.path()), 1);
}

TEST(DurableFile, FolderSyncFailingAfterTheRenameIsNoFailedWrite)
{
    test::ScratchDir scratch;
    auto target = scratch / "vault.enc";
    test::write_text(target, "old");
    // Makes the folder sync after the rename fail with EIO. By then the new content is in place,
    // so commit reports success and the sync failure is kept in `folder_sync_error`.
    test_only_fail_folder_sync(EIO);
    auto file = DurableFile::create(target, 0600);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("new").ok());
    auto committed = file->commit();
    test_only_fail_folder_sync(0);
    ASSERT_TRUE(committed.ok());
    ASSERT_TRUE(file->folder_sync_error().has_value());
    EXPECT_EQ(file->folder_sync_error()->sys_errno, EIO);
    EXPECT_EQ(test::read_text(target), "new");
}

TEST(OsError, IsTheSystemTextAloneWithItsNumber)
{
    EXPECT_EQ(os_error_text(EACCES), "Permission denied");
    auto failure = os_error(ENOSPC);
    EXPECT_EQ(failure.message, "No space left on device");
    EXPECT_EQ(failure.sys_errno, ENOSPC);
    // The context `open /x` is dropped when there is an errno; without one the message itself is
    // the text.
    EXPECT_EQ(os_error_text(errno_error("open /x", ENOENT)), "No such file or directory");
    EXPECT_EQ(os_error_text(Error("no errno here")), "no errno here");
}
