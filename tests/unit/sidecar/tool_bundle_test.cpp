/*
 * `ensure_imapsync_bundle` unpacks a tool archive into the application folder and skips the work
 * if the stamp stored there still matches the archive. The tests build real archives with `tar`,
 * give them fixed modification times, and then look at the resulting folder. A bundle already in
 * place serves as the fallback when the archive is absent or damaged; only without one does the
 * call fail. The `.new` and `.old` folders beside the bundle must be gone after each outcome
 * checked for them.
 */
#include "sidecar/tool_bundle.h"

#include "runtime/process.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace qb::sidecar {
namespace {

namespace fs = std::filesystem;

class ToolBundleTest : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    fs::path bundle = scratch / "app" / "imapsync-bundle";
    fs::path archive = scratch / "resources" / "imapsync-bundle.tar.gz";
    // The first candidate never exists, so finding the archive always means moving on to the
    // second one.
    BundleLocations locations { bundle, { scratch / "nowhere" / "imapsync-bundle.tar.gz", archive } };

    // A bundle archive whose script prints `version`.
    void pack(std::string_view version, std::time_t mtime)
    {
        // Each version has its own source folder, so packing "v2" cannot pick up files of "v1".
        auto source = scratch / ("source-" + std::string(version));
        test::write_text(source / "perl" / "bin" / "perl", "#!/bin/sh\nexec /usr/bin/perl \"$@\"\n");
        test::write_text(source / "imapsync", "print \"" + std::string(version) + "\\n\";\n");
        fs::create_directories(archive.parent_path());
        runtime::ProcessOptions options;
        options.argv = { "tar", "czf", archive.string(), "-C", source.string(), "perl", "imapsync" };
        auto packed = runtime::run_capture(options, std::chrono::seconds(30));
        ASSERT_TRUE(packed.ok() && packed->status.success());
        // Has to follow the packing, because `tar` gives the archive the current time as it writes
        // it.
        set_mtime(archive, mtime);
    }

    static void set_mtime(const fs::path& path, std::time_t mtime)
    {
        timeval times[2] = { { mtime, 0 }, { mtime, 0 } };
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }

    // The stamp is the archive's size and modification time joined by a dash. The time is fixed
    // here, so it fits only archives packed with 1700000000.
    std::string stamp() const { return std::to_string(fs::file_size(archive)) + "-1700000000"; }
};

TEST_F(ToolBundleTest, UnpacksWithStampAndExecutablePerl)
{
    pack("v1", 1700000000);
    auto unpacked = ensure_imapsync_bundle(locations);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().message;
    EXPECT_EQ(*unpacked, bundle);
    EXPECT_EQ(test::read_text(bundle / "imapsync"), "print \"v1\\n\";\n");
    EXPECT_EQ(test::read_text(bundle / ".bundle-stamp"), stamp());
    struct stat info { };
    ASSERT_EQ(::stat((bundle / "perl" / "bin" / "perl").c_str(), &info), 0);
    // Perl has to be executable once unpacked, since the bundle is of no use if it cannot be
    // started.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_FALSE(fs::exists(scratch / "app" / "imapsync-bundle.new"));
    EXPECT_FALSE(fs::exists(scratch / "app" / "imapsync-bundle.old"));
}

TEST_F(ToolBundleTest, CompleteBundleWithoutArchiveIsUsedAsIs)
{
    // Interpreter and script together make a bundle complete, and no archive is packed in this
    // test.
    test::write_text(bundle / "perl" / "bin" / "perl", "x");
    test::write_text(bundle / "imapsync", "x");
    auto unpacked = ensure_imapsync_bundle(locations);
    ASSERT_TRUE(unpacked.ok());
    // With no archive to describe, no stamp is written.
    EXPECT_FALSE(fs::exists(bundle / ".bundle-stamp"));
}

TEST_F(ToolBundleTest, StampWithLineFeedMatches)
{
    pack("v1", 1700000000);
    test::write_text(bundle / "perl" / "bin" / "perl", "old");
    test::write_text(bundle / "imapsync", "old");
    // The comparison ignores a line feed at the end. If it did not, the archive would be unpacked
    // again and "old" replaced by the packed script.
    test::write_text(bundle / ".bundle-stamp", stamp() + "\n");
    ASSERT_TRUE(ensure_imapsync_bundle(locations).ok());
    EXPECT_EQ(test::read_text(bundle / "imapsync"), "old");
}

TEST_F(ToolBundleTest, ChangedArchiveReplacesTheBundleAndClearsLeftovers)
{
    pack("v1", 1700000000);
    ASSERT_TRUE(ensure_imapsync_bundle(locations).ok());
    // Leftovers as an interrupted earlier update could leave them; they must neither block the new
    // one nor end up in the bundle.
    test::write_text(scratch / "app" / "imapsync-bundle.new" / "stale", "x");
    test::write_text(scratch / "app" / "imapsync-bundle.old" / "stale", "x");
    // The two versions' archives may have the same size, so the time 100 seconds later is what
    // surely changes the stamp.
    pack("v2", 1700000100);
    ASSERT_TRUE(ensure_imapsync_bundle(locations).ok());
    EXPECT_EQ(test::read_text(bundle / "imapsync"), "print \"v2\\n\";\n");
    EXPECT_FALSE(fs::exists(bundle / "stale"));
    EXPECT_FALSE(fs::exists(scratch / "app" / "imapsync-bundle.new"));
    EXPECT_FALSE(fs::exists(scratch / "app" / "imapsync-bundle.old"));
}

TEST_F(ToolBundleTest, DamagedArchiveKeepsTheOldBundle)
{
    pack("v1", 1700000000);
    ASSERT_TRUE(ensure_imapsync_bundle(locations).ok());
    // The new size no longer fits the stamp, which forces an attempt to unpack. That attempt
    // fails, yet the call succeeds with the bundle from before.
    test::write_text(archive, "not a gzip archive");
    auto kept = ensure_imapsync_bundle(locations);
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    EXPECT_EQ(test::read_text(bundle / "imapsync"), "print \"v1\\n\";\n");
    EXPECT_FALSE(fs::exists(scratch / "app" / "imapsync-bundle.new"));
}

TEST_F(ToolBundleTest, FailuresWithoutAUsableBundle)
{
    // Neither candidate path exists yet and no bundle is in place, so there is nothing to fall
    // back on.
    auto missing = ensure_imapsync_bundle(locations);
    EXPECT_EQ(missing.ok() ? "" : missing.error().message, "imapsync-bundle.tar.gz not found in resources");

    test::write_text(archive, "not a gzip archive");
    auto damaged = ensure_imapsync_bundle(locations);
    EXPECT_EQ(damaged.ok() ? "" : damaged.error().message, "tar extraction failed");
    // A failed extraction must not leave a partial bundle, which a later call could take for a
    // usable one.
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_FALSE(fs::exists(scratch / "app" / "imapsync-bundle.new"));
}

} // namespace
} // namespace qb::sidecar
