/*
 * Checks how single messages are stored as EML files and how a run finds those still to be saved.
 * A message is built under a hidden .part name and renamed when it is complete, so a broken run
 * leaves nothing under the final name. eml_file_exists accepts only a non-empty file there.
 * next_missing_uid goes through a list of UIDs and asks either the disk or the set of UIDs saved
 * in MBOX, depending on the format.
 */
#include "export_files/eml_files.h"
#include "export_files/saved_messages.h"

#include "support/scratch_dir.h"
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

// A nested folder, so that a write has to create two levels of directories.
FolderDirAssignment inbox_assignment()
{
    return assign_folder_directories({}, std::vector<std::string> { "INBOX/Sub" });
}

} // namespace

TEST(EmlFiles, WritesWholeFilesAndCountsOnlyNonEmptyOnes)
{
    test::ScratchDir scratch;
    auto assignment = inbox_assignment();
    // Nothing has been created yet; a missing directory simply means not saved.
    EXPECT_FALSE(eml_file_exists(scratch.path(), assignment, "INBOX/Sub", 7));

    auto written = write_eml_file(scratch.path(), assignment, "INBOX/Sub", 7, "Subject: x\r\n\r\nbody");
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, scratch / "INBOX" / "Sub" / "7.eml");
    EXPECT_EQ(test::read_text(*written), "Subject: x\r\n\r\nbody");
    EXPECT_FALSE(std::filesystem::exists(scratch / "INBOX" / "Sub" / ".7.eml.part"));
    EXPECT_TRUE(eml_file_exists(scratch.path(), assignment, "INBOX/Sub", 7));

    // Three things that must not pass for a saved message: an empty file, an unfinished .part file
    // and a directory with the final name.
    test::write_text(scratch / "INBOX" / "Sub" / "8.eml", "");
    test::write_text(scratch / "INBOX" / "Sub" / ".9.eml.part", "partial");
    std::filesystem::create_directories(scratch / "INBOX" / "Sub" / "10.eml");
    for (std::uint64_t uid : { 8u, 9u, 10u })
        EXPECT_FALSE(eml_file_exists(scratch.path(), assignment, "INBOX/Sub", uid)) << uid;

    // The empty file is replaced, so a message that came out empty earlier can be saved again.
    ASSERT_TRUE(write_eml_file(scratch.path(), assignment, "INBOX/Sub", 8, "now whole").ok());
    EXPECT_TRUE(eml_file_exists(scratch.path(), assignment, "INBOX/Sub", 8));
}

TEST(EmlFiles, FailuresNameTheStep)
{
    test::ScratchDir scratch;
    auto assignment = inbox_assignment();
    test::write_text(scratch / "INBOX", "a file where a folder belongs");
    auto blocked = write_eml_file(scratch.path(), assignment, "INBOX/Sub", 1, "x");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "Failed to create folder directory: Not a directory");

    test::ScratchDir other;
    // A directory that is not empty under the final name lets the .part file be written and makes
    // only the rename fail. The .part file must then be removed.
    std::filesystem::create_directories(other / "INBOX" / "Sub" / "1.eml" / "inside");
    auto rename_failed = write_eml_file(other.path(), assignment, "INBOX/Sub", 1, "x");
    ASSERT_FALSE(rename_failed.ok());
    EXPECT_EQ(rename_failed.error().message, "Failed to write EML file: Is a directory");
    EXPECT_FALSE(std::filesystem::exists(other / "INBOX" / "Sub" / ".1.eml.part"));
}

TEST(EmlFiles, AFileWrittenInPiecesIsInPlaceOnlyOnceCommitted)
{
    test::ScratchDir scratch;
    auto assignment = inbox_assignment();
    auto part = scratch / "INBOX" / "Sub" / ".3.eml.part";
    {
        // The writer leaves this block without a commit, and its destructor has to delete the
        // .part file.
        auto dropped = EmlFileWriter::create(scratch.path(), assignment, "INBOX/Sub", 3);
        ASSERT_TRUE(dropped.ok());
        dropped->add("Subject: cut short");
        EXPECT_TRUE(std::filesystem::exists(part));
    }
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_FALSE(eml_file_exists(scratch.path(), assignment, "INBOX/Sub", 3));

    auto writer = EmlFileWriter::create(scratch.path(), assignment, "INBOX/Sub", 3);
    ASSERT_TRUE(writer.ok());
    for (std::string_view piece : { "Subject: x\r\n", "\r\n", "body" })
        writer->add(piece);
    // 12 bytes for the subject line, 2 for the blank line and 4 for the body.
    EXPECT_EQ(writer->size(), 18u);
    // The hash must equal that of the whole text in one piece, however the text was split.
    auto sha256 = writer->commit();
    ASSERT_TRUE(sha256.ok()) << sha256.error().message;
    EXPECT_EQ(*sha256, sha256_hex("Subject: x\r\n\r\nbody"));
    EXPECT_EQ(test::read_text(scratch / "INBOX" / "Sub" / "3.eml"), "Subject: x\r\n\r\nbody");
    EXPECT_FALSE(std::filesystem::exists(part));
}

TEST(SavedMessages, NextMissingUidSkipsWhatTheFormatCountsAsSaved)
{
    test::ScratchDir scratch;
    auto assignment = inbox_assignment();
    ASSERT_TRUE(write_eml_file(scratch.path(), assignment, "INBOX/Sub", 2, "x").ok());
    ASSERT_TRUE(write_eml_file(scratch.path(), assignment, "INBOX/Sub", 3, "x").ok());
    // The disk holds 2 and 3, this set 1 and 4. With no overlap, the result shows which of the two
    // was asked: EML misses 1, 4 and 5, MBOX misses 2, 3 and 5, and for other formats nothing
    // counts as saved.
    const UidSet mbox_saved { 1, 4 };
    const std::vector<std::uint32_t> uids { 1, 2, 3, 4, 5 };

    struct Case {
        ExportFormat format;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        { ExportFormat::eml, { 1, 4, 5 } },
        { ExportFormat::mbox, { 2, 3, 5 } },
        { ExportFormat::other, { 1, 2, 3, 4, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(format_name(c.format)));
        SavedMessageTest saved { c.format, scratch.path(), assignment, "INBOX/Sub", mbox_saved };
        // Each call shortens this view from the front past the UID it returns, which is what ends
        // the loop. The list itself stays unchanged for the next case.
        std::span<const std::uint32_t> remaining(uids);
        std::vector<std::uint32_t> missing;
        while (auto uid = next_missing_uid(remaining, saved))
            missing.push_back(*uid);
        EXPECT_EQ(missing, c.expected);
        EXPECT_TRUE(remaining.empty());
    }
}
