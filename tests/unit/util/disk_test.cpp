/*
 * Checks which file names count as the explorer's, how free space is found for paths that do not
 * exist yet, and how write errors become messages. The free space tests compare a missing path
 * with its existing scratch folder, so they need no fixed figure.
 */
#include "util/disk.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace qb;

TEST(Disk, ExplorerFileNames)
{
    // Letter case does not matter, and a bare `.eml` counts although nothing stands before the
    // extension.
    for (const char* name : { "Mail.EML", "inbox.mbox", ".manifest.json", "report.TXT", "INBOX.uidvalidity",
             ".BACKUP_INFO", ".eml", "N\xC3\x9C.EML" })
        EXPECT_TRUE(disk::is_explorer_file(name)) << name;
    for (const char* name : { "mail.eml.bak", "eml", "backup_info", "x.backup_info", "" })
        EXPECT_FALSE(disk::is_explorer_file(name)) << name;
}

TEST(Disk, FreeSpaceWalksUpToTheNearestExistingFolder)
{
    test::ScratchDir scratch;
    auto here = disk::free_space_bytes(scratch.path());
    ASSERT_TRUE(here);
    auto deep = disk::free_space_bytes(scratch / "a" / "b" / "c");
    ASSERT_TRUE(deep);
    // Other processes may write between the two calls, so the figures may differ by up to 64 MiB.
    EXPECT_NEAR(static_cast<double>(*deep), static_cast<double>(*here), 64.0 * 1024 * 1024);
    // No part of this relative path exists, and the walk does not fall back to the current folder.
    EXPECT_FALSE(disk::free_space_bytes("no-such-relative/child"));
}

// A destination typed or pasted with thousands of parts, far beyond
// PATH_MAX: the walk costs one lookup per part.
TEST(Disk, FreeSpaceOfAVeryDeepMissingPathIsThatOfItsExistingTop)
{
    test::ScratchDir scratch;
    std::string parts;
    for (int i = 0; i < 20'000; ++i)
        parts += "part/";
    auto here = disk::free_space_bytes(scratch.path());
    ASSERT_TRUE(here);
    auto deep = disk::free_space_bytes(scratch.path().string() + "/" + parts);
    ASSERT_TRUE(deep);
    EXPECT_NEAR(static_cast<double>(*deep), static_cast<double>(*here), 64.0 * 1024 * 1024);
    EXPECT_FALSE(disk::free_space_bytes("no-such-relative/" + parts));
}

TEST(Disk, WriteErrorsMapToDiskFullOnlyForFullVolumes)
{
    auto denied = disk::map_write_error("rel/x|y", Error("denied", EACCES));
    EXPECT_EQ(denied.message, "WRITE_FAILED");
    EXPECT_EQ(denied.cause, ErrorCause::unspecified);
    auto full = disk::map_write_error("rel/x|y", Error("full", ENOSPC));
    // The path goes in unescaped, so its own bar stays and the last bar is the one before the
    // figure.
    EXPECT_EQ(full.message, "DISK_FULL:rel/x|y|0");
    EXPECT_EQ(full.cause, ErrorCause::storage_full);
    EXPECT_TRUE(disk::is_storage_full(Error("quota", EDQUOT)));
}
