/*
 * Fills a 1 MiB in-memory volume through `write_all` until a write fails, then checks that the
 * error is recognised as a full disk and mapped to the `DISK_FULL:` text with path and free space.
 */
#include "util/disk.h"
#include "util/file_io.h"

#include "support/scratch_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace qb;

TEST(DiskFull, AFullVolumeGivesTheDiskFullText)
{
    qb::test::ScratchDir scratch;
    auto volume = qb::test::TmpfsMount::mount(scratch / "volume", "1m");
    if (!volume)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";

    auto path = scratch / "volume" / "mail.mbox";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string chunk(64 * 1024, 'x');
    Result<void> written;
    // Sixteen chunks of 64 KiB already make 1 MiB, so the loop ends at the first failed write and
    // keeps its error for the checks.
    for (int i = 0; i < 64 && written.ok(); ++i)
        written = write_all(fd, chunk);
    ::close(fd);

    ASSERT_FALSE(written.ok()) << "a 1 MiB volume took 4 MiB";
    EXPECT_TRUE(disk::is_storage_full(written.error()));
    // Nothing is left for unprivileged writers, which counts as unknown: 0.
    EXPECT_EQ(disk::map_write_error(path.string(), written.error()).message, "DISK_FULL:" + path.string() + "|0");
}
