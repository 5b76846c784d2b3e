#include "imap_client/message_summary.h"
#include "imap_client/uid_fetch.h"
#include "session_transcript.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

using testing::SessionTranscript;

TEST(UidFetch, ReadsUidSizeBodyAndEnvelopeFromEachRecord)
{
    const std::string body("From: a\r\n\r\nline\r\n\0binary)(\"{3}\r\n", 32);
    SessionTranscript talk("* 3 EXISTS\r\n"
                           "* 1 FETCH (UID 7 RFC822.SIZE 32 FLAGS (\\Seen) BODY[] {32}\r\n"
        + body
        + ")\r\n"
          "* 2 FETCH (ENVELOPE (\"Mon, 1 Jan 2024 10:00:00 +0000\" {16}\r\nGr\xc3\xbc\xc3\x9f"
          "e \"quoted\" ((\"Ann\" NIL \"ann\" \"example.org\")(NIL NIL \"bob\" NIL)) NIL NIL NIL NIL NIL NIL "
          "\"<id@x>\") uid 8)\r\n"
          "* 3 FETCH (UID 9 RFC822 NIL)\r\n"
          "a1 OK Fetch completed.\r\n");
    auto records = session_uid_fetch(talk.session(), "7:9", "(UID RFC822.SIZE BODY.PEEK[] ENVELOPE)");
    ASSERT_TRUE(records) << records.error().message;
    EXPECT_EQ(talk.sent(), "a1 UID FETCH 7:9 (UID RFC822.SIZE BODY.PEEK[] ENVELOPE)\r\n");
    ASSERT_EQ(records->size(), 3u);
    const auto& first = (*records)[0];
    EXPECT_EQ(first.sequence_number, 1u);
    EXPECT_EQ(first.uid, 7u);
    EXPECT_EQ(first.rfc822_size, 32u);
    EXPECT_EQ(first.body, body);
    EXPECT_FALSE(first.envelope);
    const auto& second = (*records)[1];
    EXPECT_EQ(second.uid, 8u);
    EXPECT_FALSE(second.body);
    ASSERT_TRUE(second.envelope);
    EXPECT_EQ(second.envelope->date, "Mon, 1 Jan 2024 10:00:00 +0000");
    EXPECT_EQ(second.envelope->subject, "Grüße \"quoted\"");
    ASSERT_EQ(second.envelope->from.size(), 2u);
    EXPECT_EQ(second.envelope->from[0].name, "Ann");
    EXPECT_EQ(second.envelope->from[0].mailbox, "ann");
    EXPECT_EQ(second.envelope->from[0].host, "example.org");
    EXPECT_EQ(second.envelope->from[1].host, std::nullopt);
    EXPECT_FALSE((*records)[2].body);
}

TEST(UidFetch, EmptySetSendsNothingAndBadRecordsAreParseErrors)
{
    SessionTranscript silent("");
    auto records = session_uid_fetch(silent.session(), "", "(UID BODY.PEEK[])");
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    EXPECT_EQ(silent.sent(), "");

    for (const char* answer : { "* 1 FETCH (UID x)\r\na1 OK\r\n", "* 1 FETCH (UID 1 ENVELOPE (\"d\"))\r\na1 OK\r\n",
             "* 1 FETCH UID 1\r\na1 OK\r\n" }) {
        SCOPED_TRACE(answer);
        SessionTranscript talk(answer);
        records = session_uid_fetch(talk.session(), "1", "(UID)");
        ASSERT_FALSE(records);
        EXPECT_EQ(records.error().kind, ImapErrorKind::parse);
    }
}

TEST(UidFetch, EnvelopeSummaryDecodesTheSubject)
{
    struct Case {
        const char* name;
        std::string answer;
        std::string subject;
        std::string date;
    };
    const Case cases[] = {
        { "encoded subject",
            "* 1 FETCH (UID 5 ENVELOPE (\"Tue, 2 Jan 2024\" \"=?utf-8?Q?caf=C3=A9?= ok\" NIL NIL NIL NIL NIL NIL "
            "NIL NIL))\r\n",
            "café ok", "Tue, 2 Jan 2024" },
        { "no subject, no date", "* 1 FETCH (UID 5 ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL))\r\n", "", "" },
        { "no envelope at all", "* 1 FETCH (UID 5 FLAGS ())\r\n", "", "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SessionTranscript talk(row.answer + "a1 OK\r\n");
        auto summary = fetch_envelopes(talk.session(), 5);
        ASSERT_TRUE(summary) << summary.error().message;
        EXPECT_EQ(summary->subject, row.subject);
        EXPECT_EQ(summary->date, row.date);
        EXPECT_EQ(talk.sent(), "a1 UID FETCH 5 ENVELOPE\r\n");
    }
    SessionTranscript refused("a1 NO gone\r\n");
    auto summary = fetch_envelopes(refused.session(), 5);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().message, "Failed to fetch envelope UID 5: No Response: gone");
    SessionTranscript lost("");
    summary = fetch_envelopes(lost.session(), 6);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().message, "connection broken: Failed to fetch envelope UID 6: Connection Lost");
}

} // namespace
} // namespace qb::imap_client
