#include "util/file_io.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qb;

TEST(FileIo, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    test::ScratchDir scratch;
    auto target = scratch / "state.json";
    ASSERT_TRUE(write_file_atomic(target, "old").ok());
    ASSERT_TRUE(write_file_atomic(target, "new content", 0600).ok());
    EXPECT_EQ(test::read_text(target), "new content");
    struct stat info { };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(scratch.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FileIo, ReadFileHonoursItsLimitAndKeepsErrno)
{
    test::ScratchDir scratch;
    test::write_text(scratch / "big", std::string(100, 'x'));
    EXPECT_EQ(read_file(scratch / "big").value().size(), 100u);
    auto too_big = read_file(scratch / "big", 99);
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error().sys_errno, EFBIG);
    auto missing = read_file(scratch / "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().sys_errno, ENOENT);
}
