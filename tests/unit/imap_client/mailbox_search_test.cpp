/*
 * Follows opening a mailbox read-only, searching it and counting its messages, from the low-level
 * calls up to the two that combine them. Each test scripts the server's side in a
 * SessionTranscript and checks both the result and the exact bytes sent, which shows what was
 * refused before sending or skipped. A script that runs out before the tagged answer counts as a
 * lost connection. The combined calls use one session, so EXAMINE is a1 and the search a2.
 */
#include "imap_client/mailbox_search.h"
#include "session_transcript.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

using testing::SessionTranscript;

// The tagged line is a1, so this text only fits when EXAMINE is the first command of its session.
constexpr std::string_view examined = "* 3 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1700000000] UIDs valid\r\n"
                                      "a1 OK [READ-ONLY] Examine completed.\r\n";

TEST(MailboxSearch, ExamineReadsExistsAndUidValidity)
{
    SessionTranscript talk(examined);
    // The encoded name is sent as given, with only its quotes escaped.
    auto status = examine_mailbox(talk.session(), "Entw&APw-rfe \"x\"");
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->exists, 3u);
    EXPECT_EQ(status->uid_validity, 1700000000u);
    EXPECT_EQ(talk.sent(), "a1 EXAMINE \"Entw&APw-rfe \\\"x\\\"\"\r\n");

    // UIDVALIDITY is optional: without it the call still succeeds and leaves the field empty,
    // which differs from a value of zero.
    SessionTranscript without_validity("* 0 EXISTS\r\na1 OK\r\n");
    status = examine_mailbox(without_validity.session(), "INBOX");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->uid_validity, std::nullopt);
}

TEST(MailboxSearch, UidSearchRefusesControlCharactersBeforeSending)
{
    struct Case {
        std::string criteria;
        const char* message;
    };
    // The NUL row passes a length because a plain C string would stop at "A". The last row is
    // U+0085 as two UTF-8 octets, so the check has to look at decoded characters, not single bytes
    // below 32.
    const Case cases[] = {
        { "SUBJECT \"a\tb\"", "Invalid character in input: '\\t'" },
        { "ALL\r\n", "Invalid character in input: '\\r'" },
        { std::string("A\0", 2), "Invalid character in input: '\\0'" },
        { "A\x7f", "Invalid character in input: '\\u{7f}'" },
        { "A\xc2\x85", "Invalid character in input: '\\u{85}'" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message);
        // The script would accept the command, so the empty transcript shows that the refusal came
        // from the client.
        SessionTranscript talk("a1 OK\r\n");
        auto uids = uid_search(talk.session(), row.criteria);
        ASSERT_FALSE(uids);
        EXPECT_EQ(uids.error().kind, ImapErrorKind::invalid_character);
        EXPECT_EQ(uids.error().message, row.message);
        EXPECT_EQ(talk.sent(), "");
    }
}

TEST(MailboxSearch, UidSearchSendsCriteriaAsGivenAndSortsTheAnswer)
{
    // One search may be answered by several SEARCH lines. Here 9 3 and 3 12 merge into 3, 9, 12,
    // sorted and with the repeated 3 removed.
    SessionTranscript talk("* SEARCH 9 3\r\n* SEARCH 3 12\r\na1 OK\r\n* SEARCH\r\na2 OK\r\n* SEARCH 1 x\r\na3 OK\r\n");
    auto uids = uid_search(talk.session(), "LARGER 10 ");
    ASSERT_TRUE(uids) << uids.error().message;
    EXPECT_EQ(*uids, (std::vector<std::uint32_t> { 3, 9, 12 }));
    // Blank criteria are replaced by ALL, whereas the trailing space in "LARGER 10 " is sent
    // unchanged.
    uids = uid_search(talk.session(), "  ");
    ASSERT_TRUE(uids);
    EXPECT_TRUE(uids->empty());
    // A word among the UIDs fails the whole search; the valid 1 before it is not returned.
    uids = uid_search(talk.session(), "ALL");
    ASSERT_FALSE(uids);
    EXPECT_EQ(uids.error().kind, ImapErrorKind::parse);
    EXPECT_EQ(talk.sent(), "a1 UID SEARCH LARGER 10 \r\na2 UID SEARCH ALL\r\na3 UID SEARCH ALL\r\n");
}

TEST(MailboxSearch, ExamineAndSearchNamesTheStepThatFailed)
{
    struct Case {
        const char* name;
        std::string criteria;
        std::string server;
        std::string error;
        std::string sent;
    };
    // The criteria are checked before EXAMINE, so the first row sends nothing. After that the
    // error text names the step that failed, and a refused or lost EXAMINE means no search is
    // sent.
    const Case cases[] = {
        { "control character", "SUBJECT \"\t\"", "", "Refused a search query with a control character (U+0009).", "" },
        { "refused folder", "", "a1 NO Mailbox doesn't exist: Gone\r\n",
            "Failed to examine folder 'Gone': No Response: Mailbox doesn't exist: Gone", "a1 EXAMINE \"Gone\"\r\n" },
        { "lost during EXAMINE", "", "* 3 EXISTS\r\n",
            "connection broken: Failed to examine folder 'Gone': Connection Lost", "a1 EXAMINE \"Gone\"\r\n" },
        { "bad search", "FOO", std::string(examined) + "a2 BAD Error in IMAP command UID SEARCH\r\n",
            "Failed to search folder 'Gone': Bad Response: Error in IMAP command UID SEARCH",
            "a1 EXAMINE \"Gone\"\r\na2 UID SEARCH FOO\r\n" },
        { "lost during search", "", std::string(examined),
            "connection broken: Failed to search folder 'Gone': Connection Lost",
            "a1 EXAMINE \"Gone\"\r\na2 UID SEARCH ALL\r\n" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        auto found = examine_and_search(talk.session(), "Gone", row.criteria);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().message, row.error);
        EXPECT_EQ(talk.sent(), row.sent);
    }

    // A search that finds nothing is a success, and exists still reports all 3 messages of the
    // folder, not the matches.
    SessionTranscript talk(std::string(examined) + "* SEARCH\r\na2 OK\r\n");
    auto found = examine_and_search(talk.session(), "INBOX", "");
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_TRUE(found->uids.empty());
    EXPECT_EQ(found->exists, 3u);
    EXPECT_EQ(found->uid_validity, 1700000000u);
}

TEST(MailboxSearch, CountFolderMessagesTellsRefusalsFromBrokenConnections)
{
    using Count = std::optional<std::uint64_t>;
    struct Case {
        const char* name;
        std::string criteria;
        std::string server;
        Count count;
        std::string error; // empty: a count (or none)
        std::string sent;
    };
    // The double space is intended: the criteria begin with a space of their own and are not
    // trimmed.
    const std::string search_sent = "a1 EXAMINE \"INBOX\"\r\na2 UID SEARCH  SINCE 1-Jan-2024\r\n";
    // Blank criteria take the count from EXISTS, and an empty folder answers 0, both without a
    // search. Otherwise distinct UIDs are counted, so 4 5 4 gives 2. A refusal by the server is a
    // successful result holding no count, while a lost connection or a control character is an
    // error.
    const Case cases[] = {
        { "blank criteria count EXISTS", " ", std::string(examined), 3, "", "a1 EXAMINE \"INBOX\"\r\n" },
        { "empty folder is not searched", "ALL", "* 0 EXISTS\r\na1 OK\r\n", 0, "", "a1 EXAMINE \"INBOX\"\r\n" },
        { "distinct UIDs", " SINCE 1-Jan-2024", std::string(examined) + "* SEARCH 4 5 4\r\na2 OK\r\n", 2, "",
            search_sent },
        { "refused folder", "", "a1 NO no such folder\r\n", std::nullopt, "", "a1 EXAMINE \"INBOX\"\r\n" },
        { "refused search", " SINCE 1-Jan-2024", std::string(examined) + "a2 BAD no\r\n", std::nullopt, "",
            search_sent },
        { "lost at EXAMINE", "", "", std::nullopt, "connection broken: EXAMINE INBOX: Connection Lost",
            "a1 EXAMINE \"INBOX\"\r\n" },
        { "lost at SEARCH", " SINCE 1-Jan-2024", std::string(examined), std::nullopt,
            "connection broken: SEARCH INBOX: Connection Lost", search_sent },
        { "control character", "\x7f", "", std::nullopt, "Refused a search query with a control character (U+007F).",
            "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.server);
        auto count = count_folder_messages(talk.session(), "INBOX", row.criteria);
        if (row.error.empty()) {
            ASSERT_TRUE(count) << count.error().message;
            // Two layers are compared here: the call succeeded, and the inner optional may still
            // be empty for a refused folder or search.
            EXPECT_EQ(*count, row.count);
        } else {
            ASSERT_FALSE(count);
            EXPECT_EQ(count.error().message, row.error);
        }
        EXPECT_EQ(talk.sent(), row.sent);
    }
}

} // namespace
} // namespace qb::imap_client
