#include "export_files/export_paths.h"
#include "export_files/mbox_files.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

using namespace qb;
using namespace qb::export_files;

namespace {

struct MboxFolder {
    test::ScratchDir scratch;
    FolderDirAssignment assignment = assign_folder_directories({}, std::vector<std::string> { "INBOX" });

    std::filesystem::path mbox() const { return scratch / "INBOX.mbox"; }
    Result<MboxAppendRecord> save(std::uint64_t uid, std::string_view message)
    {
        return append_downloaded_uid(scratch.path(), assignment, "INBOX", "a@b Thu Jan 01 00:00:00 1970", message, uid);
    }
    UidSet saved() const { return load_downloaded_uids(assignment, scratch.path(), "INBOX"); }
    std::uintmax_t size() const { return std::filesystem::file_size(mbox()); }
};

} // namespace

TEST(MboxQuoting, EveryLineStartingWithFromIsQuoted)
{
    struct Case {
        const char* name;
        std::string message;
        std::string quoted;
    };
    const Case cases[] = {
        { "envelope line of mail once stored in an mbox", "From a\nX: y\n\nbody\n", ">From a\nX: y\n\nbody\n" },
        { "obsolete header with a blank before the colon", "From : a\nX: y\n\nb\n", ">From : a\nX: y\n\nb\n" },
        { "first body line", "X: y\n\nFrom here\n", "X: y\n\n>From here\n" },
        { "lower case not quoted", "X: y\n\nfrom here\n", "X: y\n\nfrom here\n" },
        { "already quoted not quoted again", "X: y\n\n>From here\n", "X: y\n\n>From here\n" },
        { "exactly five bytes", "X: y\n\nFrom ", "X: y\n\n>From " },
        { "four letters alone", "X: y\n\nFrom\n", "X: y\n\nFrom\n" },
        { "CR LF lines", "X: y\r\n\r\nFrom x\r\n", "X: y\r\n\r\n>From x\r\n" },
        { "CR CR LF ends the header", "X: y\n\r\r\nFrom x\n", "X: y\n\r\r\n>From x\n" },
        { "CR inside a header line", "X: y\r\r\nFrom x\n", "X: y\r\r\n>From x\n" },
        { "empty message", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto quoted = quote_for_mbox(c.message);
        EXPECT_EQ(quoted.text, c.quoted);
        for (auto offset : quoted.quote_offsets)
            EXPECT_EQ(quoted.text[offset], '>');
    }
}

// A message that arrives in pieces is quoted as the whole message is, wherever
// the pieces end.
TEST(MboxQuoting, PiecesOfAnySizeQuoteAsTheWholeMessage)
{
    const std::string message = "From a\nX: From\nFrom: b\n\nFrom here\nFro\nFrom\r\nFrom ";
    auto whole = quote_for_mbox(message);
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        for (std::size_t second = cut; second <= message.size(); ++second) {
            SCOPED_TRACE(testing::Message() << "pieces end at " << cut << " and " << second);
            std::string quoted;
            MboxQuoter quoter([&](std::string_view text) { quoted += text; });
            quoter.add(std::string_view(message).substr(0, cut));
            quoter.add(std::string_view(message).substr(cut, second - cut));
            quoter.add(std::string_view(message).substr(second));
            quoter.finish();
            ASSERT_EQ(quoted, whole.text);
            ASSERT_EQ(quoter.quote_offsets(), whole.quote_offsets);
            ASSERT_EQ(quoter.quoted_length(), whole.text.size());
        }
    }
}

TEST(MboxQuoting, FromLineUsesEnvelopeDateOrLocalTime)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(mbox_from_line("a@b.c", "Wed, 1 May 2024 10:00:00 +0200", 0), "a@b.c Wed, 1 May 2024 10:00:00 +0200");
    EXPECT_EQ(mbox_from_line("a@b.c", "", 1714557600 - 29 * 86400), "a@b.c Tue Apr 02 10:00:00 2024");
    EXPECT_EQ(mbox_from_line("a@b.c\r\nFrom x", "Wed,\n 1 May\t2024\x7F", 0), "a@b.c  From x Wed,  1 May 2024");
    auto placeholder = mbox_from_line("", "d", 0);
    EXPECT_NE(placeholder.find('@'), std::string::npos);
    EXPECT_TRUE(placeholder.ends_with(".invalid d")) << placeholder;
}

TEST(MboxFiles, RecordLayoutAndAppendRecord)
{
    MboxFolder folder;
    auto first = folder.save(5, "X: y\r\n\r\nFrom x\r\n");
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto second = folder.save(6, "no final line feed");
    ASSERT_TRUE(second.ok());
    const std::string record_1 = "From a@b Thu Jan 01 00:00:00 1970\nX: y\r\n\r\n>From x\r\n\n\n";
    const std::string record_2 = "From a@b Thu Jan 01 00:00:00 1970\nno final line feed\n";
    EXPECT_EQ(test::read_text(folder.mbox()), record_1 + record_2);
    EXPECT_EQ(first->record_offset, 0u);
    EXPECT_EQ(first->record_length, record_1.size());
    EXPECT_EQ(first->from_line_length, std::string_view("From a@b Thu Jan 01 00:00:00 1970\n").size());
    EXPECT_EQ(first->quoted_length, 17u);
    EXPECT_EQ(first->quote_offsets, std::vector<std::uint64_t> { 8 });
    EXPECT_EQ(second->record_offset, record_1.size());
    EXPECT_EQ(test::read_text(folder.scratch / "INBOX" / ".downloaded_uids"), "5\n6\n");
    EXPECT_EQ(folder.saved(), (UidSet { 5, 6 }));
}

TEST(MboxFiles, DownloadedUidsParsing)
{
    MboxFolder folder;
    test::write_text(folder.scratch / "INBOX" / ".downloaded_uids", " 17 \n+18\nabc\n\n-3\n+\n99999999999999999999\n");
    EXPECT_EQ(folder.saved(), (UidSet { 17, 18 }));
}

TEST(MboxFiles, FailedUidTrackingTakesTheRecordOutAgain)
{
    MboxFolder folder;
    ASSERT_TRUE(folder.save(1, "one\n").ok());
    auto length = folder.size();
    std::filesystem::remove(folder.scratch / "INBOX" / ".downloaded_uids");
    std::filesystem::create_directories(folder.scratch / "INBOX" / ".downloaded_uids");
    auto failed = folder.save(2, "two\n");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Failed to open UID tracking file: Is a directory");
    EXPECT_EQ(folder.size(), length);

    MboxFolder blocked;
    test::write_text(blocked.scratch / "INBOX", "a file where the folder belongs");
    auto no_dir = blocked.save(1, "one\n");
    ASSERT_FALSE(no_dir.ok());
    EXPECT_EQ(no_dir.error().message, "Failed to create UID tracking dir: Not a directory");
    EXPECT_EQ(blocked.size(), 0u);
}

TEST(MboxFiles, TornAppendsAreCutAwayAtTheNextStartOfTheFolder)
{
    struct Case {
        const char* name;
        void (*tear)(MboxFolder&);
    };
    const Case cases[] = {
        { "record written in part",
            [](MboxFolder& f) {
                test::write_text(f.mbox(), test::read_text(f.mbox()) + "From x@y now\nSubject: to");
            } },
        { "record without its UID line",
            [](MboxFolder& f) {
                ASSERT_TRUE(append_to_mbox(f.scratch.path(), f.assignment, "INBOX", "x", "3\n").ok());
            } },
        { "UID line torn",
            [](MboxFolder& f) {
                ASSERT_TRUE(append_to_mbox(f.scratch.path(), f.assignment, "INBOX", "x", "3\n").ok());
                auto uids = f.scratch / "INBOX" / ".downloaded_uids";
                test::write_text(uids, test::read_text(uids) + "3");
            } },
        { "commit line torn",
            [](MboxFolder& f) {
                ASSERT_TRUE(f.save(3, "three\n").ok());
                auto commits = f.scratch / "INBOX" / ".mbox_committed";
                auto text = test::read_text(commits);
                test::write_text(commits, text.substr(0, text.size() - 3));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MboxFolder folder;
        ASSERT_TRUE(folder.save(1, "one\n").ok());
        ASSERT_TRUE(folder.save(2, "two\n").ok());
        auto committed = folder.size();
        c.tear(folder);
        ASSERT_GT(folder.size(), committed);

        auto cut = repair_mbox_folder(folder.scratch.path(), folder.assignment, "INBOX");
        ASSERT_TRUE(cut.ok()) << cut.error().message;
        EXPECT_GT(*cut, 0u);
        EXPECT_EQ(folder.size(), committed);
        EXPECT_EQ(folder.saved(), (UidSet { 1, 2 }));

        // Fetched again, the message is saved once, and a second repair
        // changes nothing.
        ASSERT_TRUE(folder.save(3, "three\n").ok());
        EXPECT_EQ(folder.saved(), (UidSet { 1, 2, 3 }));
        auto again = repair_mbox_folder(folder.scratch.path(), folder.assignment, "INBOX");
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, 0u);
        const std::string from = "From a@b Thu Jan 01 00:00:00 1970\n";
        EXPECT_EQ(test::read_text(folder.mbox()), from + "one\n\n\n" + from + "two\n\n\n" + from + "three\n\n\n");
    }
}

TEST(MboxFiles, ExportsWithoutCommitPointsStartFromWhatIsThere)
{
    MboxFolder folder;
    // An MBOX folder written before commit points existed, its UID list
    // without a final line feed.
    test::write_text(folder.mbox(), "From x d\none\n\n");
    test::write_text(folder.scratch / "INBOX" / ".downloaded_uids", "1");
    auto nothing = repair_mbox_folder(folder.scratch.path(), folder.assignment, "INBOX");
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(*nothing, 0u);

    ASSERT_TRUE(folder.save(2, "two\n").ok());
    EXPECT_EQ(test::read_text(folder.scratch / "INBOX" / ".downloaded_uids"), "1\n2\n");
    test::write_text(folder.mbox(), test::read_text(folder.mbox()) + "From torn");
    ASSERT_TRUE(repair_mbox_folder(folder.scratch.path(), folder.assignment, "INBOX").ok());
    EXPECT_EQ(test::read_text(folder.mbox()), "From x d\none\n\nFrom a@b Thu Jan 01 00:00:00 1970\ntwo\n\n\n");
    EXPECT_EQ(folder.saved(), (UidSet { 1, 2 }));
}

TEST(MboxFiles, RecordsCountAsSavedOnlyOnceCommitted)
{
    MboxFolder folder;
    ASSERT_TRUE(folder.save(1, "one\n").ok());
    auto committed = folder.size();
    {
        // Appended, and the run killed before the commit.
        MboxFolderWriter writer(folder.scratch.path(), folder.assignment, "INBOX");
        ASSERT_TRUE(writer.append("a@b d", "two\n", 2).ok());
        ASSERT_TRUE(writer.append("a@b d", "three\n", 3).ok());
        EXPECT_TRUE(writer.has_uncommitted());
    }
    auto cut = repair_mbox_folder(folder.scratch.path(), folder.assignment, "INBOX");
    ASSERT_TRUE(cut.ok()) << cut.error().message;
    EXPECT_EQ(folder.size(), committed);
    EXPECT_EQ(folder.saved(), (UidSet { 1 }));

    // One commit makes several records durable at once.
    MboxFolderWriter writer(folder.scratch.path(), folder.assignment, "INBOX");
    auto two = writer.append("a@b d", "two\n", 2);
    auto three = writer.append("a@b d", "From three\n", 3);
    ASSERT_TRUE(two.ok() && three.ok());
    EXPECT_EQ(two->record_offset, committed);
    EXPECT_EQ(three->record_offset, two->record_offset + two->record_length);
    EXPECT_EQ(three->quote_offsets, std::vector<std::uint64_t> { 0 });
    ASSERT_TRUE(writer.commit().ok());
    EXPECT_FALSE(writer.has_uncommitted());
    ASSERT_TRUE(repair_mbox_folder(folder.scratch.path(), folder.assignment, "INBOX").ok());
    EXPECT_EQ(folder.saved(), (UidSet { 1, 2, 3 }));
    EXPECT_EQ(test::read_text(folder.mbox()).substr(committed), "From a@b d\ntwo\n\n\nFrom a@b d\n>From three\n\n\n");
}

TEST(MboxFiles, ARecordWrittenInPiecesEqualsOneWrittenWhole)
{
    const std::string message = "From: a\r\n\r\nFrom here\r\nend\r\n";
    MboxFolder whole;
    auto expected = whole.save(1, message);
    ASSERT_TRUE(expected.ok());

    MboxFolder pieces;
    MboxFolderWriter writer(pieces.scratch.path(), pieces.assignment, "INBOX");
    // A first try cut short (a lost connection) leaves nothing behind.
    ASSERT_TRUE(writer.begin_record("a@b Thu Jan 01 00:00:00 1970").ok());
    writer.add_to_record("From: a\r\n\r\nFr");
    ASSERT_TRUE(writer.begin_record("a@b Thu Jan 01 00:00:00 1970").ok());
    for (char byte : message)
        writer.add_to_record(std::string_view(&byte, 1));
    auto appended = writer.finish_record(1);
    ASSERT_TRUE(appended.ok()) << appended.error().message;
    ASSERT_TRUE(writer.commit().ok());
    EXPECT_EQ(test::read_text(pieces.mbox()), test::read_text(whole.mbox()));
    EXPECT_EQ(appended->record_sha256, expected->record_sha256);
    EXPECT_EQ(appended->message_sha256, expected->message_sha256);
    EXPECT_EQ(appended->quote_offsets, expected->quote_offsets);
    EXPECT_EQ(appended->record_length, expected->record_length);
    EXPECT_EQ(pieces.saved(), (UidSet { 1 }));

    // A record begun and dropped leaves the files as they were.
    auto length = pieces.size();
    ASSERT_TRUE(writer.begin_record("x").ok());
    writer.add_to_record(std::string(100000, 'x'));
    writer.drop_record();
    EXPECT_EQ(pieces.size(), length);
}
