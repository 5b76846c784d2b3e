/*
 * Checks how raw LIST answers become folder records, and how small helpers classify folders and
 * compress UID lists. The LIST tests pass literal server text through wire_responses into
 * parse_list_responses, which gives either a vector of folders or one error for the whole answer.
 * The remaining tests compare inputs with expected results directly and use no session or socket.
 */
#include "imap_client/folders.h"
#include "wire_responses.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

TEST(ListFolders, KeepsServerOrderSkipsNoselectAndDecodesNames)
{
    auto responses = testing::wire_responses("* LIST (\\HasNoChildren) \"/\" INBOX\r\n"
                                             "* LIST (\\Noselect \\HasChildren) \"/\" Parent\r\n"
                                             "* LIST (\\HasNoChildren) \"/\" \"Parent/Child\"\r\n"
                                             "* LIST (\\HasNoChildren \\Drafts) \"/\" \"Entw&APw-rfe\"\r\n"
                                             "* LIST (\\NOSELECT) \"/\" Grouping\r\n"
                                             "* LIST () NIL {7}\r\nquo\"te\\\r\n"
                                             "* CAPABILITY IMAP4rev1\r\n"
                                             "* LIST (\\HasNoChildren) \"/\" \"back\\\\slash\"\r\n");
    auto folders = parse_list_responses(responses);
    ASSERT_TRUE(folders) << folders.error().message;
    ASSERT_EQ(folders->size(), 5u);
    EXPECT_EQ((*folders)[0].name, "INBOX");
    EXPECT_EQ((*folders)[1].name, "Parent/Child");
    // The name keeps its wire encoding, the form a later EXAMINE sends; only display_name is
    // decoded, with &APw- becoming the two UTF-8 octets C3 BC.
    EXPECT_EQ((*folders)[2].name, "Entw&APw-rfe");
    EXPECT_EQ((*folders)[2].display_name, "Entw\xC3\xBCrfe");
    EXPECT_EQ((*folders)[2].special_use, "drafts");
    EXPECT_EQ((*folders)[3].name, "quo\"te\\");
    EXPECT_EQ((*folders)[4].name, "back\\slash");
    // A LIST answer carries no counts or sizes, so these stay zero and the size is not marked
    // exact.
    EXPECT_EQ((*folders)[0].size_estimate, 0u);
    EXPECT_EQ((*folders)[0].messages, 0u);
    EXPECT_FALSE((*folders)[0].size_exact);
}

TEST(ListFolders, ReadsUnquotedNamesWithBracketsAsDovecotSendsThem)
{
    // RFC 3501 allows "[" in an atom and "]" in an astring.
    auto responses = testing::wire_responses("* LIST (\\HasNoChildren) \".\" [Old\r\n"
                                             "* LIST (\\HasNoChildren) \".\" Notes[2023\r\n"
                                             "* LIST (\\HasNoChildren) \".\" [Gmail].Sent\r\n"
                                             "* LIST (\\HasNoChildren) \".\" a]b\r\n"
                                             "* LIST (\\HasNoChildren) \".\" [x[y\r\n");
    auto folders = parse_list_responses(responses);
    ASSERT_TRUE(folders) << folders.error().message;
    std::vector<std::string> names;
    for (const auto& folder : *folders)
        names.push_back(folder.name);
    EXPECT_EQ(names, (std::vector<std::string> { "[Old", "Notes[2023", "[Gmail].Sent", "a]b", "[x[y" }));
}

TEST(ListFolders, RefusesAListResponseOfTheWrongShape)
{
    // The mailbox name is missing after the delimiter, and the result is an error rather than a
    // shorter folder list.
    auto folders = parse_list_responses(testing::wire_responses("* LIST (\\HasNoChildren) \"/\"\r\n"));
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error().kind, ImapErrorKind::parse);
}

TEST(SpecialUse, TakesTheFirstKnownAttributeInAnySpelling)
{
    struct Case {
        std::vector<std::string> attributes;
        std::optional<std::string> use;
    };
    // Order within the attributes decides, not a fixed ranking: Archive before All gives
    // "archive", the reverse gives "all". Letter case and a doubled backslash make no difference,
    // and unknown attributes are passed over.
    const Case cases[] = {
        { { "\\HasNoChildren", "\\Sent" }, "sent" },
        { { "\\SENT" }, "sent" },
        { { "\\\\Sent" }, "sent" },
        { { "\\Archive", "\\All" }, "archive" },
        { { "\\All", "\\Archive" }, "all" },
        { { "\\Junk" }, "junk" },
        { { "\\Trash" }, "trash" },
        { { "\\Flagged" }, "flagged" },
        { { "\\Important" }, "important" },
        { { "\\HasNoChildren", "\\Marked", "$Custom" }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& row : cases) {
        // The empty row needs its own label because front() on an empty vector is undefined.
        SCOPED_TRACE(row.attributes.empty() ? "none" : row.attributes.front());
        EXPECT_EQ(special_use_of(row.attributes), row.use);
    }
}

TEST(VirtualFolder, OnlyTheViewsOfOtherFoldersAreVirtual)
{
    EXPECT_TRUE(is_virtual_folder("all"));
    EXPECT_TRUE(is_virtual_folder("flagged"));
    EXPECT_TRUE(is_virtual_folder("important"));
    EXPECT_FALSE(is_virtual_folder("archive"));
    EXPECT_FALSE(is_virtual_folder("sent"));
    // Matching is exact, so only the lower-case spelling that special_use_of returns counts.
    EXPECT_FALSE(is_virtual_folder("All"));
    EXPECT_FALSE(is_virtual_folder(std::nullopt));
}

TEST(UidSequenceSet, WritesRunsOfConsecutiveUids)
{
    struct Case {
        std::vector<std::uint32_t> uids;
        const char* set;
    };
    // A lone UID is written without a colon and a run of two still becomes a range. The last row
    // ends at the largest 32-bit value, where adding one to look for the next UID would wrap to 0.
    const Case cases[] = {
        { { 1, 2, 3, 5, 7, 8 }, "1:3,5,7:8" },
        { { 42 }, "42" },
        { {}, "" },
        { { 4294967294u, 4294967295u }, "4294967294:4294967295" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.set);
        EXPECT_EQ(uid_sequence_set(row.uids), row.set);
    }
}

} // namespace
} // namespace qb::imap_client
