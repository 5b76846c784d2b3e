/*
 * Checks how entry names read from an archive become paths, and how skipped entries are noted.
 * safe_join refuses a name that tries to leave the folder, whereas legacy_entry_path repairs it by
 * dropping the offending parts. Both are given names with an embedded NUL, built with an explicit
 * length because a plain literal would end at the NUL.
 */
#include "vault_export/archive_extraction.h"
#include "vault_export/entry_paths.h"

#include <gtest/gtest.h>

namespace qb::vault_export {
namespace {

TEST(SafeJoin, KeepsEntriesInsideTheFolder)
{
    // "a/../b.eml" would stay inside the folder but is refused all the same: any ".." part is
    // enough. A backslash is an ordinary character here, so "a\..\b.eml" is one file name.
    struct Case {
        std::string entry;
        std::optional<std::string> joined;
    };
    std::vector<Case> cases {
        { "a/b.eml", "/r/a/b.eml" },
        { "a/./b.eml", "/r/a/b.eml" },
        { "a//b.eml/", "/r/a/b.eml" },
        { "a\\..\\b.eml", "/r/a\\..\\b.eml" },
        { "../x.eml", std::nullopt },
        { "a/../b.eml", std::nullopt },
        { "/x.eml", std::nullopt },
        { ".", std::nullopt },
        { "./.", std::nullopt },
        { "", std::nullopt },
        { std::string("evil.sh\0.eml", 12), std::nullopt },
        { std::string("a\0/b.eml", 8), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto joined = safe_join("/r", c.entry);
        EXPECT_EQ(joined ? std::optional(joined->string()) : std::nullopt, c.joined);
    }
}

TEST(LegacyEntryPath, DropsRootsDotsAndWhatFollowsNul)
{
    // ".." is dropped, not resolved: "a/./../b.eml" keeps its "a". Here a backslash does separate
    // folders.
    struct Case {
        std::string stored;
        std::string path;
    };
    std::vector<Case> cases {
        { "../a/x.eml", "a/x.eml" },
        { "/abs/x.eml", "abs/x.eml" },
        { "a\\b.eml", "a/b.eml" },
        { "a/./../b.eml", "a/b.eml" },
        { std::string("a.eml\0../../evil", 16), "a.eml" },
        { "..", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(legacy_entry_path(c.stored), c.path);
    }
    EXPECT_TRUE(is_folder_entry_name("a/"));
    EXPECT_TRUE(is_folder_entry_name("a\\"));
    EXPECT_FALSE(is_folder_entry_name("a"));
}

TEST(SkippedEntries, CountsAllAndNamesTenCleaned)
{
    SkippedEntries skipped;
    note_skipped_entry(skipped, std::string(300, 'n'));
    note_skipped_entry(skipped, "tab\there\x7f\xc2\x85.jpg");
    note_skipped_entry(skipped, "bad\xff.jpg");
    note_skipped_entry(skipped, std::string(199, 'a') + "\xc3\xa9\xc3\xa9");
    for (int i = 0; i < 8; ++i)
        note_skipped_entry(skipped, "more.pdf");
    // Four distinct names and eight repeats make 12, but the list stops at 10.
    EXPECT_EQ(skipped.count, 12u);
    ASSERT_EQ(skipped.names.size(), 10u);
    EXPECT_EQ(skipped.names[0], std::string(200, 'n'));
    EXPECT_EQ(skipped.names[1], "tab\uFFFDhere\uFFFD\uFFFD.jpg");
    EXPECT_EQ(skipped.names[2], "bad\uFFFD.jpg");
    // The limit is 200 characters, not bytes: 199 letters and one two-byte character are kept
    // whole, 201 bytes in all.
    EXPECT_EQ(skipped.names[3], std::string(199, 'a') + "\xc3\xa9");
}

} // namespace
} // namespace qb::vault_export
