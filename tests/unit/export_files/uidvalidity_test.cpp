#include "export_files/folder_names.h"
#include "export_files/uidvalidity.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

constexpr std::time_t may_first_2024_noon = 1714564800;

struct Export {
    test::ScratchDir scratch;
    FolderDirAssignment assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
};

} // namespace

TEST(Uidvalidity, StoredValueReadsBackOnlyWhenItIsOneNumber)
{
    Export exported;
    EXPECT_FALSE(read_uidvalidity(exported.scratch.path(), exported.assignment, "INBOX").has_value());
    ASSERT_TRUE(write_uidvalidity(exported.scratch.path(), exported.assignment, "INBOX", 4294967295u).ok());
    EXPECT_EQ(test::read_text(exported.scratch / "INBOX" / ".uidvalidity"), "4294967295\n");

    struct Case {
        const char* text;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        { " 42 \n", 42 },
        { "+42", 42 },
        { "-42", std::nullopt },
        { "4294967296", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::write_text(exported.scratch / "INBOX" / ".uidvalidity", c.text);
        EXPECT_EQ(read_uidvalidity(exported.scratch.path(), exported.assignment, "INBOX"), c.expected);
    }
}

TEST(Uidvalidity, DatePlaceholderExpandsToTheLocalDate)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(expand_date_placeholder("new from {date}", may_first_2024_noon), "new from 2024-05-01");
    EXPECT_EQ(expand_date_placeholder("{date} {date}", may_first_2024_noon), "2024-05-01 2024-05-01");
}

TEST(Uidvalidity, RenumberedFolderIsSavedBesideTheOldCopyOnce)
{
    Export exported;
    auto& export_folder = exported.scratch.path();
    test::write_text(exported.scratch / "INBOX" / "1.eml", "old numbering");
    ASSERT_TRUE(write_uidvalidity(export_folder, exported.assignment, "INBOX", 100).ok());

    auto first = record_renumbered_folder(export_folder, exported.assignment, "INBOX", 200, "new from 2024-05-01");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->name, "INBOX (new from 2024-05-01)");
    EXPECT_TRUE(first->first);
    EXPECT_EQ(test::read_text(exported.scratch / "INBOX" / ".renumbered"), "200\tINBOX (new from 2024-05-01)\n");
    EXPECT_EQ(read_uidvalidity(export_folder, exported.assignment, "INBOX"), 100u);
    EXPECT_EQ(read_uidvalidity(export_folder, exported.assignment, first->name), 200u);
    EXPECT_EQ(test::read_text(exported.scratch / "INBOX" / "1.eml"), "old numbering");
    auto map = load_folder_map(export_folder, std::vector<std::string> {}, UnreadableMap::move_aside);
    EXPECT_EQ(map.folder_directories.at(first->name), std::filesystem::path("INBOX (new from 2024-05-01)"));

    // A later run reads the old value again and continues into the same target.
    auto later = assign_folder_directories({}, std::vector<std::string> { "INBOX" });
    auto again = record_renumbered_folder(export_folder, later, "INBOX", 200, "new from 2024-05-02");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->name, first->name);
    EXPECT_FALSE(again->first);
    EXPECT_EQ(test::read_text(exported.scratch / "INBOX" / ".renumbered"), "200\tINBOX (new from 2024-05-01)\n");

    // Another change on the same day takes the next counter.
    auto third = record_renumbered_folder(export_folder, later, "INBOX", 300, "new from 2024-05-01");
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third->name, "INBOX (new from 2024-05-01, 2)");
    EXPECT_TRUE(third->first);
}

TEST(Uidvalidity, RenumberedRecordLinesThatDoNotMatchAreIgnored)
{
    Export exported;
    test::write_text(
        exported.scratch / "INBOX" / ".renumbered", "7 no tab\n7\t\n8\tOther\n +7 \tFirst Match\n7\tSecond Match\n");
    auto target = record_renumbered_folder(exported.scratch.path(), exported.assignment, "INBOX", 7, "s");
    ASSERT_TRUE(target.ok());
    EXPECT_EQ(target->name, "First Match");
    EXPECT_FALSE(target->first);
    EXPECT_EQ(exported.assignment.folder_directories.at("First Match"), std::filesystem::path("First Match"));
}

TEST(Uidvalidity, TargetDirectoryCollidingByCaseGetsTheHashTag)
{
    Export exported;
    exported.assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX", "inbox (S)" });
    ASSERT_TRUE(write_uidvalidity(exported.scratch.path(), exported.assignment, "INBOX", 8).ok());
    auto target = record_renumbered_folder(exported.scratch.path(), exported.assignment, "INBOX", 9, "S");
    ASSERT_TRUE(target.ok());
    EXPECT_EQ(target->name, "INBOX (S)");
    EXPECT_EQ(exported.assignment.folder_directories.at("INBOX (S)"),
        std::filesystem::path("INBOX (S) ~" + folder_hash8("INBOX (S)")));
}

TEST(Uidvalidity, RecordingFailureIsReported)
{
    Export exported;
    test::write_text(exported.scratch / "INBOX", "a file where the folder belongs");
    auto failed = record_renumbered_folder(exported.scratch.path(), exported.assignment, "INBOX", 9, "S");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Failed to record the renumbered folder: Not a directory");
}
