#include "export_files/earlier_manifest.h"
#include "export_files/eml_files.h"
#include "export_files/manifest.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qb;
using namespace qb::export_files;

namespace {

struct SavedExport {
    test::ScratchDir scratch;
    FolderDirAssignment assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });

    SavedFile saved(std::uint64_t uid) const
    {
        auto file = saved_eml_file(scratch.path(), assignment, "INBOX", uid);
        EXPECT_TRUE(file.has_value());
        return file.value_or(SavedFile {});
    }
    // File timestamps move in clock ticks of a few milliseconds.
    static void next_tick() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};

ExportManifest manifest_of(std::string format, std::uint64_t uid, std::uint64_t size, std::string sha256)
{
    ExportManifest manifest;
    manifest.format = std::move(format);
    manifest.folders.push_back({ "INBOX", 1, { { uid, size, std::move(sha256) } } });
    return manifest;
}

} // namespace

TEST(EarlierManifest, RecordedHashesServeOnlyFilesUnchangedSinceTheManifest)
{
    SavedExport saved;
    ASSERT_TRUE(write_eml_file(saved.scratch.path(), saved.assignment, "INBOX", 5, "twelve bytes").ok());
    ASSERT_TRUE(write_eml_file(saved.scratch.path(), saved.assignment, "INBOX", 6, "six b.").ok());
    SavedExport::next_tick();
    // The recorded hash stands for the file as it was when the manifest was
    // written; it is not recomputed here.
    auto manifest = manifest_of("eml", 5, 12, "recorded");
    manifest.folders[0].entries.push_back({ 6, 99, "other size" });
    ASSERT_TRUE(write_manifest(manifest, saved.scratch.path()).ok());
    auto earlier = EarlierManifest::load(saved.scratch.path());

    EXPECT_EQ(earlier.unchanged_hash("INBOX", 5, saved.saved(5)), "recorded");
    EXPECT_EQ(earlier.unchanged_hash("INBOX", 6, saved.saved(6)), std::nullopt);
    EXPECT_EQ(earlier.unchanged_hash("Sent", 5, saved.saved(5)), std::nullopt);
    EXPECT_EQ(earlier.unchanged_hash("INBOX", 7, saved.saved(5)), std::nullopt);

    // Changed after the manifest, even with the same size and its old
    // modification time put back: read again.
    SavedExport::next_tick();
    auto path = saved.saved(5).path;
    auto modified = std::filesystem::last_write_time(path);
    test::write_text(path, "twelve BYTES");
    std::filesystem::last_write_time(path, modified);
    EXPECT_EQ(earlier.unchanged_hash("INBOX", 5, saved.saved(5)), std::nullopt);
}

TEST(EarlierManifest, OnlyAReadableEmlManifestIsUsed)
{
    SavedExport saved;
    ASSERT_TRUE(write_eml_file(saved.scratch.path(), saved.assignment, "INBOX", 5, "twelve bytes").ok());
    SavedExport::next_tick();
    ASSERT_TRUE(write_manifest(manifest_of("mbox", 5, 12, "recorded"), saved.scratch.path()).ok());
    EXPECT_EQ(EarlierManifest::load(saved.scratch.path()).unchanged_hash("INBOX", 5, saved.saved(5)), std::nullopt);

    test::write_text(saved.scratch / ".manifest.json", "{ not json");
    EXPECT_EQ(EarlierManifest::load(saved.scratch.path()).unchanged_hash("INBOX", 5, saved.saved(5)), std::nullopt);
}

TEST(EarlierManifest, MboxEntriesComeOnlyFromAnIntactMboxManifest)
{
    struct Case {
        const char* name;
        std::string format;
        bool altered_after_hash;
        bool known;
    };
    for (const auto& [name, format, altered_after_hash, known] : {
             Case { "intact MBOX manifest", "mbox", false, true },
             Case { "entry hash altered after the manifest hash", "mbox", true, false },
             Case { "EML manifest", "eml", false, false },
         }) {
        SCOPED_TRACE(name);
        SavedExport saved;
        auto manifest = manifest_of(format, 5, 1234, std::string(64, 'a'));
        compute_manifest_hash(manifest);
        if (altered_after_hash)
            manifest.folders[0].entries[0].sha256 = std::string(64, 'b');
        ASSERT_TRUE(write_manifest(manifest, saved.scratch.path()).ok());
        auto earlier = EarlierManifest::load(saved.scratch.path());

        auto entry = earlier.mbox_entry("INBOX", 5);
        ASSERT_EQ(entry.has_value(), known);
        if (known) {
            EXPECT_EQ(entry->size, 1234u);
            EXPECT_EQ(entry->sha256, std::string(64, 'a'));
        }
        EXPECT_FALSE(earlier.mbox_entry("INBOX", 6).has_value());
        EXPECT_FALSE(earlier.mbox_entry("Sent", 5).has_value());
    }
}
