/*
 * Plays whole UID FETCH conversations against a session and checks what comes back, first as a
 * list of records, then as calls on a sink. Most tests write the server's answer before the client
 * speaks and compare both the result and the exact command sent. A sink gets a body as begin,
 * bytes and end, then the record with the remaining attributes; a message without a body gives
 * only the record. The last test covers the envelope summary, which adds subject decoding and its
 * own error texts.
 */
#include "imap_client/message_summary.h"
#include "imap_client/uid_fetch.h"
#include "session_transcript.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace qb::imap_client {
namespace {

using testing::SessionTranscript;

bool write_all_to(int fd, std::string_view bytes)
{
    // `write` may take only part of the bytes, so the rest is offered again until none is left.
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

TEST(UidFetch, ReadsUidSizeBodyAndEnvelopeFromEachRecord)
{
    // The 32 bytes hold a NUL, parentheses, a quote and what looks like a literal marker, so only
    // counting finds the end of the body. The NUL is also why the length is given here.
    const std::string body("From: a\r\n\r\nline\r\n\0binary)(\"{3}\r\n", 32);
    // The EXISTS line gives no record. The subject's `{16}` counts bytes: ü and ß take two each.
    // Its string is split before the `e`, which would otherwise join the hex escape `\x9f`. The
    // second record has its `uid` in lower case and after the envelope.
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
    // NIL is kept apart from an empty string: a NIL host, like the NIL body of the third record,
    // comes back as no value.
    EXPECT_EQ(second.envelope->from[1].host, std::nullopt);
    EXPECT_FALSE((*records)[2].body);
}

TEST(UidFetch, EmptySetSendsNothingAndBadRecordsAreParseErrors)
{
    // The server has already closed its side, so waiting for an answer here would end in a lost
    // connection.
    SessionTranscript silent("");
    auto records = session_uid_fetch(silent.session(), "", "(UID BODY.PEEK[])");
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    EXPECT_EQ(silent.sent(), "");

    struct Case {
        const char* answer;
        ParseError where;
    };
    // The number is a zero-based offset into the response: in `* 1 FETCH (UID x)` the `(` is at 10
    // and the `x` at 15. The rows cover a UID that is no number, an envelope with a single field,
    // a name without a value and attributes without parentheses.
    const Case cases[] = {
        { "* 1 FETCH (UID x)\r\na1 OK\r\n", { ParseErrorKind::number, 15, "x" } },
        { "* 1 FETCH (UID 1 ENVELOPE (\"d\"))\r\na1 OK\r\n", { ParseErrorKind::envelope, 26, "(\"...\")" } },
        { "* 1 FETCH (FLAGS (\\Seen) UID)\r\na1 OK\r\n", { ParseErrorKind::fetch_pairs, 25, "UID" } },
        { "* 1 FETCH UID 1\r\na1 OK\r\n", { ParseErrorKind::fetch_attributes, 10, "UID 1" } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.answer);
        SessionTranscript talk(row.answer);
        records = session_uid_fetch(talk.session(), "1", "(UID)");
        ASSERT_FALSE(records);
        EXPECT_EQ(records.error().kind, ImapErrorKind::parse);
        EXPECT_EQ(records.error().message, "Encountered unexpected parse response");
        ASSERT_TRUE(records.error().where);
        EXPECT_EQ(*records.error().where, row.where) << describe(*records.error().where);
    }
}

// Writes down every call a streamed fetch makes, bodies joined.
class RecordingSink final : public FetchBodySink {
public:
    explicit RecordingSink(std::size_t stop_after_bytes = SIZE_MAX)
        : m_stop_after_bytes(stop_after_bytes)
    {
    }

    SinkAction begin_body(const BodyStart& start) override
    {
        calls.push_back("begin seq " + std::to_string(start.sequence_number) + " uid "
            + (start.uid ? std::to_string(*start.uid) : "?") + " size "
            + (start.rfc822_size ? std::to_string(*start.rfc822_size) : "?") + " octets "
            + std::to_string(start.octets));
        // Opens an empty entry for `body_bytes` to append to. Without it the bytes would end up in
        // the `begin` text.
        calls.emplace_back();
        return SinkAction::proceed;
    }

    SinkAction body_bytes(std::string_view bytes) override
    {
        calls.back() += bytes;
        ++pieces;
        // Compares the bytes of the current body, not of the whole fetch.
        return calls.back().size() >= m_stop_after_bytes ? SinkAction::stop : SinkAction::proceed;
    }

    SinkAction end_body() override
    {
        calls.push_back("end");
        return SinkAction::proceed;
    }

    SinkAction fetch_record(FetchRecord record) override
    {
        calls.push_back("record uid " + (record.uid ? std::to_string(*record.uid) : "?")
            + (record.body ? " with body" : "") + (record.envelope ? " with envelope" : ""));
        return SinkAction::proceed;
    }

    // A message with a body takes four entries (begin, joined bytes, end, record), one without a
    // body takes a single entry.
    std::vector<std::string> calls;
    std::size_t pieces = 0;

private:
    std::size_t m_stop_after_bytes;
};

TEST(UidFetch, StreamedFetchHandsEachBodyToTheSinkInOrder)
{
    const std::string body("From: a\r\n\r\nline\r\n\0binary)(\"{3}\r\n", 32);
    // A quoted body lies within its line, so `begin` for message 2 already knows the UID that
    // follows it. Message 3 sends a literal, and what comes after a literal isn't known yet when
    // its body starts, so the UID shows as `?` there.
    SessionTranscript talk("* 1 FETCH (UID 7 RFC822.SIZE 32 BODY[] {32}\r\n" + body
        + " ENVELOPE (NIL \"s\" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n"
          "* 3 EXISTS\r\n"
          "* 2 FETCH (BODY[] \"short\" UID 8)\r\n"
          "* 3 FETCH (RFC822 {3}\r\nabc UID 9)\r\n"
          "* 4 FETCH (UID 10 RFC822 NIL)\r\n"
          "a1 OK Fetch completed.\r\n");
    RecordingSink sink;
    auto fetched = session_uid_fetch_streamed(talk.session(), "7:10", "(UID RFC822.SIZE BODY.PEEK[] ENVELOPE)", sink);
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(talk.sent(), "a1 UID FETCH 7:10 (UID RFC822.SIZE BODY.PEEK[] ENVELOPE)\r\n");
    EXPECT_EQ(sink.calls,
        (std::vector<std::string> { "begin seq 1 uid 7 size 32 octets 32", body, "end", "record uid 7 with envelope",
            "begin seq 2 uid 8 size ? octets 5", "short", "end", "record uid 8",
            // The UID came after the body: the record carries it.
            "begin seq 3 uid ? size ? octets 3", "abc", "end", "record uid 9", "record uid 10" }));
}

TEST(UidFetch, StreamedFetchStopsWhenTheSinkAsksAndReportsACutBody)
{
    SessionTranscript stopping("* 1 FETCH (UID 7 BODY[] {10}\r\n0123456789)\r\na1 OK\r\n");
    // With a threshold of 1 the first bytes already ask for a stop, and neither `end_body` nor
    // `fetch_record` follows.
    RecordingSink stops_at_once(1);
    auto stopped = session_uid_fetch_streamed(stopping.session(), "7", "(UID BODY.PEEK[])", stops_at_once);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ImapErrorKind::stopped);
    EXPECT_EQ(stops_at_once.calls.size(), 2u); // begun, never ended

    SessionTranscript cut("* 1 FETCH (UID 7 BODY[] {10}\r\n01234");
    RecordingSink sink;
    auto lost = session_uid_fetch_streamed(cut.session(), "7", "(UID BODY.PEEK[])", sink);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, ImapErrorKind::connection_lost);
    // The five bytes that arrived still reach the sink. Only `end_body` tells that a body is
    // complete, so a sink must not rely on the data before that call.
    EXPECT_EQ(sink.calls, (std::vector<std::string> { "begin seq 1 uid 7 size ? octets 10", "01234" }));
}

TEST(UidFetch, StreamedBodyOfManyMebibytesIsNeverHeldWhole)
{
    // Larger than the held-literal limit the session is given, so holding it
    // would fail; the sink receives it in pieces.
    std::string body(3 * 1024 * 1024, 'm');
    std::string wire = "* 1 FETCH (UID 7 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\na1 OK\r\n";
    // The transcript's socket buffer is too small for this; a writer thread feeds it.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd server(ends[0]);
    // The thread uses `server` and `wire` by reference, so both must live until the join. It runs
    // beside the fetch because writing 3 MiB blocks until the client reads.
    std::thread writer([&] { (void)!write_all_to(server.get(), wire); });
    ImapSession session(std::make_unique<net::SocketStream>(UniqueFd(ends[1])));
    ResponseLimits limits;
    limits.held_literal_octets = 1024 * 1024;
    session.set_limits(limits);
    RecordingSink sink;
    auto fetched = session_uid_fetch_streamed(session, "7", "(UID BODY.PEEK[])", sink);
    // Joined before the fatal assertions, because those return from the test, and destroying a
    // thread that is still joinable ends the program.
    writer.join();
    ASSERT_TRUE(fetched) << fetched.error().message;
    ASSERT_EQ(sink.calls.size(), 4u);
    EXPECT_EQ(sink.calls[1], body);
    EXPECT_GT(sink.pieces, 1u);
}

TEST(UidFetch, EnvelopeSummaryDecodesTheSubject)
{
    struct Case {
        const char* name;
        std::string answer;
        std::string subject;
        std::string date;
    };
    // The encoded word's `=C3=A9` is the two UTF-8 bytes of é, and the plain text after the word
    // is kept. NIL fields and a record without an envelope both give empty strings, not an error.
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
    // A lost connection gets the `connection broken: ` prefix, which the NO answer above does not.
    SessionTranscript lost("");
    summary = fetch_envelopes(lost.session(), 6);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().message, "connection broken: Failed to fetch envelope UID 6: Connection Lost");
}

} // namespace
} // namespace qb::imap_client
