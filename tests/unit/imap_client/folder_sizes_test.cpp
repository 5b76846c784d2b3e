/*
 * Checks how folder sizes are added up from RFC822.SIZE answers and estimated where answers are
 * lacking. A folder is opened with EXAMINE, its message count is split into FETCH ranges of at
 * most 5000, and the sizes read give a total, or an average for the messages without one. A
 * refusal by the server only makes the figures an estimate; a lost connection is an error. For
 * several folders the commands are numbered in one sequence, so answers must be read for every
 * command sent, even when they no longer count.
 */
#include "imap_client/folder_sizes.h"
#include "session_transcript.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

using testing::SessionTranscript;

// The tag is fixed at a1, so this answers only the first command of a session.
std::string exists(int count)
{
    return "* " + std::to_string(count) + " EXISTS\r\na1 OK [READ-ONLY] done\r\n";
}

TEST(FolderSizes, ReadsTheSizeItemOfEachFetchResponseOnly)
{
    struct Case {
        const char* name;
        std::string response;
        std::optional<std::uint64_t> size;
    };
    // The size must be an item of the FETCH list itself. The same words inside a quoted subject or
    // a literal are skipped; the literal holds "RFC822.SIZE 999", which is 15 octets. A value
    // beyond 64 bits gives no size rather than a wrapped one.
    const Case cases[] = {
        { "size alone", "* 1 FETCH (RFC822.SIZE 100)\r\n", 100 },
        { "after the UID", "* 2 FETCH (UID 9 RFC822.SIZE 250)\r\n", 250 },
        { "lower case", "* 1 fetch (rfc822.size 100)\r\n", 100 },
        { "not a number", "* 1 FETCH (RFC822.SIZE NIL)\r\n", std::nullopt },
        { "a list", "* 1 FETCH (RFC822.SIZE(100))\r\n", std::nullopt },
        { "beyond 64 bits", "* 1 FETCH (RFC822.SIZE 18446744073709551616)\r\n", std::nullopt },
        { "64 bits", "* 1 FETCH (RFC822.SIZE 18446744073709551615)\r\n", UINT64_MAX },
        { "the words inside a subject",
            "* 1 FETCH (ENVELOPE (NIL \"RFC822.SIZE 999\" NIL NIL NIL NIL NIL NIL NIL NIL) RFC822.SIZE 7)\r\n", 7 },
        { "a subject alone", "* 1 FETCH (ENVELOPE (NIL {15}\r\nRFC822.SIZE 999 NIL NIL NIL NIL NIL NIL NIL NIL))\r\n",
            std::nullopt },
        { "not a FETCH", "* OK RFC822.SIZE 5\r\n", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto response = parse_response_text(row.response);
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(rfc822_size_of(*response), row.size);
    }
}

TEST(FolderSizes, EstimatesWhatTheServerDidNotAnswer)
{
    struct Case {
        const char* name;
        std::string server;
        FolderSizeStats stats;
        std::string sent_after_examine;
    };
    // A missing size is filled in with the average of those read: 600 / 3 = 200 makes 800 for four
    // messages. The division drops the remainder, so 21 / 2 = 10 and the total is 31. With no size
    // at all each message counts 50000, hence 4 * 50000 = 200000. The last value is true only when
    // nothing was estimated, which is why an empty folder has true and a refused one false.
    const Case cases[] = {
        { "empty folder: no FETCH", exists(0), { 0, 0, true }, "" },
        { "all sizes", exists(2) + "* 1 FETCH (RFC822.SIZE 10)\r\n* 2 FETCH (RFC822.SIZE 20)\r\na2 OK\r\n",
            { 30, 2, true }, "a2 FETCH 1:2 (RFC822.SIZE)\r\n" },
        { "three of four from the average",
            exists(4)
                + "* 1 FETCH (RFC822.SIZE 100)\r\n* 2 FETCH (rfc822.size 200)\r\n* 3 FETCH (RFC822.SIZE 300)\r\na2 "
                  "OK\r\n",
            { 800, 4, false }, "a2 FETCH 1:4 (RFC822.SIZE)\r\n" },
        { "average by integer division",
            exists(3) + "* 1 FETCH (RFC822.SIZE 10)\r\n* 2 FETCH (RFC822.SIZE 11)\r\na2 OK\r\n", { 31, 3, false },
            "a2 FETCH 1:3 (RFC822.SIZE)\r\n" },
        { "first request refused", exists(4) + "a2 NO [SERVERBUG] busy\r\n", { 200000, 4, false },
            "a2 FETCH 1:4 (RFC822.SIZE)\r\n" },
        { "second request refused keeps the first",
            exists(6000) + "* 1 FETCH (RFC822.SIZE 100)\r\n* 2 FETCH (RFC822.SIZE 200)\r\na2 OK\r\na3 BAD nope\r\n",
            { 300 + 5998 * 150, 6000, false },
            "a2 FETCH 1:5000 (RFC822.SIZE)\r\na3 FETCH 5001:6000 (RFC822.SIZE)\r\n" },
        { "12001 messages in three requests", exists(12001) + "a2 OK\r\na3 OK\r\na4 OK\r\n",
            { 12001ull * 50000, 12001, false },
            "a2 FETCH 1:5000 (RFC822.SIZE)\r\na3 FETCH 5001:10000 (RFC822.SIZE)\r\na4 FETCH 10001:12001 "
            "(RFC822.SIZE)\r\n" },
        { "refused folder", "a1 NO [NONEXISTENT] Mailbox doesn't exist\r\n", { 0, 0, false }, "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        auto stats = folder_size_stats(talk.session(), "INBOX");
        // A refused EXAMINE or FETCH still gives figures, so a value is expected in every row.
        ASSERT_TRUE(stats) << stats.error().message;
        EXPECT_EQ(*stats, row.stats);
        EXPECT_EQ(talk.sent(), "a1 EXAMINE \"INBOX\"\r\n" + row.sent_after_examine);
    }
}

// The folders of a check go out pipelined: a folder's size requests and the
// next folder's EXAMINE in one write, answered in order; each folder's
// figures are those it would get alone.
TEST(FolderSizes, PipelinesTheFoldersInOrder)
{
    struct Case {
        const char* name;
        std::string server;
        std::vector<FolderSizeStats> stats;
        std::string sent;
    };
    // A refused folder sends no size requests, so the next EXAMINE takes a2. In the row with the
    // refused request, the 8 that came before the NO and the 7 after it are both left out and the
    // total rests on 50000 per message. Answers a3 and a4 are read all the same, or the second
    // folder would be given the wrong lines.
    const Case cases[] = {
        { "two folders",
            "* 2 EXISTS\r\na1 OK\r\n* 1 FETCH (RFC822.SIZE 10)\r\n* 2 FETCH (RFC822.SIZE 20)\r\na2 OK\r\n"
            "* 1 EXISTS\r\na3 OK\r\n* 1 FETCH (RFC822.SIZE 5)\r\na4 OK\r\n",
            { { 30, 2, true }, { 5, 1, true } },
            "a1 EXAMINE \"INBOX\"\r\na2 FETCH 1:2 (RFC822.SIZE)\r\na3 EXAMINE \"Sent\"\r\na4 FETCH 1:1 "
            "(RFC822.SIZE)\r\n" },
        { "a refused folder, then the next",
            "a1 NO [NONEXISTENT] gone\r\n* 1 EXISTS\r\na2 OK\r\n* 1 FETCH (RFC822.SIZE 5)\r\na3 OK\r\n",
            { { 0, 0, false }, { 5, 1, true } },
            "a1 EXAMINE \"INBOX\"\r\na2 EXAMINE \"Sent\"\r\na3 FETCH 1:1 (RFC822.SIZE)\r\n" },
        { "sizes after a refused request are read, not counted",
            "* 12001 EXISTS\r\na1 OK\r\n* 1 FETCH (RFC822.SIZE 8)\r\na2 NO busy\r\n"
            "* 5001 FETCH (RFC822.SIZE 7)\r\na3 OK\r\na4 OK\r\n* 1 EXISTS\r\na5 OK\r\n"
            "* 1 FETCH (RFC822.SIZE 9)\r\na6 OK\r\n",
            { { 12001ull * 50000, 12001, false }, { 9, 1, true } },
            "a1 EXAMINE \"INBOX\"\r\na2 FETCH 1:5000 (RFC822.SIZE)\r\na3 FETCH 5001:10000 (RFC822.SIZE)\r\n"
            "a4 FETCH 10001:12001 (RFC822.SIZE)\r\na5 EXAMINE \"Sent\"\r\na6 FETCH 1:1 (RFC822.SIZE)\r\n" },
        { "an empty folder sends only the next EXAMINE", "* 0 EXISTS\r\na1 OK\r\n* 0 EXISTS\r\na2 OK\r\n",
            { { 0, 0, true }, { 0, 0, true } }, "a1 EXAMINE \"INBOX\"\r\na2 EXAMINE \"Sent\"\r\n" },
    };
    const std::vector<std::string> folders { "INBOX", "Sent" };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        auto stats = folder_sizes(talk.session(), folders);
        ASSERT_TRUE(stats) << stats.error().message;
        EXPECT_EQ(*stats, row.stats);
        EXPECT_EQ(talk.sent(), row.sent);
    }
}

TEST(FolderSizes, ABrokenConnectionIsTheOnlyError)
{
    // The script breaks off inside a line, before any tagged answer.
    SessionTranscript lost_at_examine("* 4 EXI");
    auto stats = folder_size_stats(lost_at_examine.session(), "Sent");
    ASSERT_FALSE(stats);
    EXPECT_EQ(stats.error().message, "connection broken: EXAMINE Sent: Connection Lost");

    // One size of four had arrived, but a lost connection gives no partial estimate. The error
    // names the range that was being fetched.
    SessionTranscript lost_at_fetch(exists(4) + "* 1 FETCH (RFC822.SIZE 100)\r\n");
    stats = folder_size_stats(lost_at_fetch.session(), "Sent");
    ASSERT_FALSE(stats);
    EXPECT_EQ(stats.error().message, "connection broken: FETCH 1:4 (RFC822.SIZE): Connection Lost");

    // The next folder's EXAMINE, sent with the sizes of the one before.
    SessionTranscript lost_at_next(exists(0));
    // INBOX is empty and complete, yet the whole call fails: figures of finished folders are not
    // returned when a later one is lost.
    auto all = folder_sizes(lost_at_next.session(), std::vector<std::string> { "INBOX", "Sent" });
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().message, "connection broken: EXAMINE Sent: Connection Lost");
}

} // namespace
} // namespace qb::imap_client
