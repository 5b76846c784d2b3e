/*
 * Checks that an export running out of disk space leaves the folder as it was before the failed
 * write. Each test mounts a tiny volume, stores a small message successfully, then a big one that
 * no longer fits, and inspects the error text and the files left behind. Without the right to
 * mount, the tests are skipped.
 */
#include "export_files/eml_files.h"
#include "export_files/mbox_files.h"

#include "support/scratch_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

// A 1 MiB tmpfs, so that writes meet a real ENOSPC. Needs root (CI runs so).
class SmallVolume {
public:
    bool mounted() const { return m_mount.has_value(); }
    // Lies below the mount point, so all export files count against the small volume.
    std::filesystem::path export_folder() const { return m_scratch / "volume" / "export"; }

private:
    // Must stay declared before m_mount: its path is used to initialize the mount, and members are
    // destroyed in reverse order, so the mount goes first.
    test::ScratchDir m_scratch;
    std::optional<test::TmpfsMount> m_mount = test::TmpfsMount::mount(m_scratch / "volume", "1m");
};

// 900 KiB would fit into the 1024 KiB volume alone, but not after the 200 KiB message. The small
// one therefore has to be written first.
const std::string big_message = "Subject: big\n\n" + std::string(900 * 1024, 'x') + "\n";
const std::string small_message = "Subject: small\n\n" + std::string(200 * 1024, 'y') + "\n";

} // namespace

TEST(DiskFull, EmlLeavesNoPartialFile)
{
    SmallVolume volume;
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
    ASSERT_TRUE(write_eml_file(volume.export_folder(), assignment, "INBOX", 1, small_message).ok());
    auto failed = write_eml_file(volume.export_folder(), assignment, "INBOX", 2, big_message);
    ASSERT_FALSE(failed.ok());
    // rfind with position 0 tests for a prefix; what follows the "|" is left open.
    EXPECT_EQ(failed.error().message.rfind("DISK_FULL:" + volume.export_folder().string() + "|", 0), 0u)
        << failed.error().message;
    // Neither the final name nor the temporary one may remain, or a later run could take a
    // fragment for a saved message.
    EXPECT_FALSE(std::filesystem::exists(volume.export_folder() / "INBOX" / "2.eml"));
    EXPECT_FALSE(std::filesystem::exists(volume.export_folder() / "INBOX" / ".2.eml.part"));
    EXPECT_FALSE(eml_file_exists(volume.export_folder(), assignment, "INBOX", 2));
}

TEST(DiskFull, MboxIsCutBackToItsExactLength)
{
    SmallVolume volume;
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    auto assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
    auto first = append_downloaded_uid(volume.export_folder(), assignment, "INBOX", "a@b d", small_message, 1);
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto mbox = volume.export_folder() / "INBOX.mbox";
    // Taken after the first append, this is the exact length the failed second append has to
    // restore.
    auto length = std::filesystem::file_size(mbox);

    auto failed = append_downloaded_uid(volume.export_folder(), assignment, "INBOX", "a@b d", big_message, 2);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message.rfind("DISK_FULL:" + volume.export_folder().string() + "|", 0), 0u)
        << failed.error().message;
    EXPECT_EQ(std::filesystem::file_size(mbox), length);
    // UID 2 must not be recorded as downloaded, since its message is not in the file.
    EXPECT_EQ(load_downloaded_uids(assignment, volume.export_folder(), "INBOX"), UidSet { 1 });
}
