/*
 * Checks how a ResponseReader cuts a byte stream into response lines and counted literals. A
 * scripted stream feeds it chosen pieces, so each test decides where reads split and how the data
 * ends. The order of calls matters: a line that announces a literal gives its length, and the
 * caller has to consume that literal before asking for the next line. Later tests cover the size
 * limits, raw line reads and the switch to another stream.
 */
#include "imap_client/response_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace qb::imap_client {
namespace {

// Hands out the server's bytes in the given pieces, one piece (or less, when
// the reader asks for less) per read, then the end of the stream or an error.
class PiecewiseStream final : public net::ByteStream {
public:
    explicit PiecewiseStream(std::deque<std::string> pieces, std::optional<net::StreamError> failure = {})
        : m_pieces(std::move(pieces))
        , m_failure(std::move(failure))
    {
    }

    Result<std::size_t, net::StreamError> read_some(std::span<char> buffer) override
    {
        if (m_pieces.empty()) {
            if (m_failure)
                return *m_failure;
            return std::size_t { 0 };
        }
        std::string& piece = m_pieces.front();
        std::size_t size = std::min(piece.size(), buffer.size());
        std::copy_n(piece.data(), size, buffer.data());
        piece.erase(0, size);
        // An emptied piece has to go at once, or the next read would return 0, which means the end
        // of the stream. For the same reason the pieces given to the constructor must not be
        // empty.
        if (piece.empty())
            m_pieces.pop_front();
        return size;
    }

    Result<void, net::StreamError> write_all(std::string_view) override { return {}; }

private:
    std::deque<std::string> m_pieces;
    std::optional<net::StreamError> m_failure;
};

// Every byte of `text` in its own read: the hardest split for a framer.
std::deque<std::string> bytewise(std::string_view text)
{
    std::deque<std::string> pieces;
    for (char character : text)
        pieces.emplace_back(1, character);
    return pieces;
}

// The lines and literals of one response, framed.
Result<std::vector<std::string>, ImapError> frame_response(ResponseReader& reader)
{
    // A response with n literals gives 2n + 1 parts, since a line follows each literal. An error
    // from either call returns at once and drops the parts gathered so far.
    std::vector<std::string> parts;
    while (true) {
        auto line = QB_TRY(reader.read_response_line());
        parts.emplace_back(line.text);
        if (!line.literal)
            return parts;
        parts.push_back(QB_TRY(reader.read_literal(*line.literal)));
    }
}

using Parts = std::vector<std::string>;

// `{12}` counts the 5 + 2 + 5 bytes of the first literal, so the line end inside doesn't cut it,
// and `{2+}` is framed like a plain count. The second response ends in a bare LF. One reader
// serves all three responses, so it has to keep bytes it has read but not yet used.
TEST(ResponseReader, FramesLinesAndLiteralsWhateverTheReadSplit)
{
    const std::string wire = "* 1 FETCH (UID 7 BODY[] {12}\r\nHello\r\nWorld ENVELOPE (NIL {2+}\r\n()))\r\n"
                             "* LIST () \"/\" INBOX\n"
                             "a1 OK done\r\n";
    for (auto pieces : { std::deque<std::string> { wire }, bytewise(wire) }) {
        PiecewiseStream stream(std::move(pieces));
        ResponseReader reader(stream);
        auto fetch = frame_response(reader);
        ASSERT_TRUE(fetch) << fetch.error().message;
        EXPECT_EQ(
            *fetch, (Parts { "* 1 FETCH (UID 7 BODY[] {12}", "Hello\r\nWorld", " ENVELOPE (NIL {2+}", "()", "))" }));
        EXPECT_EQ(frame_response(reader).value(), Parts { "* LIST () \"/\" INBOX" });
        EXPECT_EQ(frame_response(reader).value(), Parts { "a1 OK done" });
    }
}

TEST(ResponseReader, StreamsALiteralOfSeveralMebibytesInPieces)
{
    std::string body(5 * 1024 * 1024 + 3, 'x');
    body[1000] = '\n'; // line ends inside a literal are data
    std::string wire = "* 1 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
    std::deque<std::string> pieces;
    for (std::size_t offset = 0; offset < wire.size(); offset += 4093)
        pieces.push_back(wire.substr(offset, 4093));
    PiecewiseStream stream(std::move(pieces));
    ResponseReader reader(stream);
    auto line = reader.read_response_line();
    ASSERT_TRUE(line) << line.error().message;
    ASSERT_EQ(line->literal, body.size());
    std::string streamed;
    std::size_t largest = 0;
    ASSERT_TRUE(reader.stream_literal(*line->literal, [&](std::string_view piece) {
        streamed.append(piece);
        largest = std::max(largest, piece.size());
        return true;
    }));
    EXPECT_EQ(streamed, body);
    EXPECT_LE(largest, 256u * 1024);
    // The literal must be consumed to the exact byte: one too many would swallow the `)`, one too
    // few would leave an `x` before it.
    EXPECT_EQ(reader.read_response_line().value().text, ")");
}

TEST(ResponseReader, StopsAStreamedLiteralWhenTheReceiverAsks)
{
    PiecewiseStream stream({ "abcdef" });
    ResponseReader reader(stream);
    auto stopped = reader.stream_literal(6, [](std::string_view) { return false; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ImapErrorKind::stopped);
}

TEST(ResponseReader, TellsAnEndedStreamFromASocketError)
{
    // Ten bytes are announced and three arrive, so the end of the stream falls inside a literal.
    PiecewiseStream ended({ "* 1 FETCH (BODY[] {10}\r\nabc" });
    ResponseReader lost_reader(ended);
    auto lost = frame_response(lost_reader);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, ImapErrorKind::connection_lost);
    EXPECT_EQ(lost.error().message, "Connection Lost");

    PiecewiseStream failing({ "* partial" }, net::StreamError { net::StreamErrorKind::io, "Connection timed out" });
    auto timed_out = ResponseReader(failing).read_response_line();
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, ImapErrorKind::io);
    EXPECT_EQ(timed_out.error().message, "Connection timed out");
}

TEST(ResponseReader, RefusesALiteralLengthBeyondSixtyFourBits)
{
    // Twenty nines exceed 18446744073709551615, the largest 64-bit value. The line itself is
    // refused, before a caller could ask for a literal of a wrapped length.
    PiecewiseStream stream({ "* 1 FETCH (BODY[] {99999999999999999999}\r\n" });
    auto line = ResponseReader(stream).read_response_line();
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().message, "Encountered unexpected parse response");
}

TEST(ResponseReader, RefusesLinesAndHeldLiteralsBeyondItsLimits)
{
    ResponseLimits small;
    small.line_octets = 16;
    small.held_literal_octets = 4;
    struct Case {
        const char* name;
        std::string wire;
        bool fits;
    };
    // The limit doesn't count the line end: 16 letters plus CRLF fit although they are 18 bytes.
    // The last row has to fail on the limit and not as a lost connection, so the reader can't wait
    // for a line end before it checks.
    const Case cases[] = {
        { "line at the limit", std::string(16, 'a') + "\r\n", true },
        { "line one beyond", std::string(17, 'a') + "\r\n", false },
        { "line one beyond, bare LF", std::string(17, 'a') + "\n", false },
        { "line with no end in sight", std::string(100, 'a'), false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PiecewiseStream stream(bytewise(row.wire));
        ResponseReader reader(stream, small);
        auto line = reader.read_response_line();
        EXPECT_EQ(line.ok(), row.fits);
        if (!row.fits) {
            EXPECT_EQ(line.error().kind, ImapErrorKind::limit);
            EXPECT_EQ(line.error().message, "Server response line longer than 16 bytes");
        }
    }
    PiecewiseStream stream({ "abcde" });
    ResponseReader reader(stream, small);
    EXPECT_EQ(reader.read_literal(4).value(), "abcd");
    // Only one byte is left, yet the error names the limit and not the end of the stream, so the
    // size is checked before reading.
    auto refused = reader.read_literal(5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Server literal of 5 bytes is larger than the 4 bytes held in memory");
}

TEST(ResponseReader, LineRuleStopsAtTheLimitAndKeepsTheRest)
{
    std::string long_greeting = "* OK " + std::string(9000, 'g') + "\r\n";
    PiecewiseStream stream({ long_greeting + "a1 OK\r\n" });
    ResponseReader reader(stream);
    // The greeting is 5 + 9000 + 2 = 9007 bytes. The first call returns 8192 of them without an
    // error, the second the other 815 with their CRLF, which `read_line`, unlike
    // `read_response_line`, leaves in the result.
    auto first = reader.read_line(8192);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 8192u);
    EXPECT_EQ(reader.read_line(8192).value(), long_greeting.substr(8192));
    EXPECT_EQ(reader.read_line(8192).value(), "a1 OK\r\n");
}

TEST(ResponseReader, AttachDropsBytesBufferedFromTheOldStream)
{
    // Both lines arrive in one piece, so the second can already sit in the reader's buffer when
    // `attach` is called. If it survived, text from before the TLS switch would pass for the new
    // stream's first answer.
    PiecewiseStream plain({ "a1 OK Begin TLS\r\n* OK injected\r\n" });
    PiecewiseStream upgraded({ "a1 OK real\r\n" });
    ResponseReader reader(plain);
    EXPECT_EQ(reader.read_response_line().value().text, "a1 OK Begin TLS");
    reader.attach(upgraded);
    EXPECT_EQ(reader.read_response_line().value().text, "a1 OK real");
}

} // namespace
} // namespace qb::imap_client
