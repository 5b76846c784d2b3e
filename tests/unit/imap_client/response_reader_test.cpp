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

TEST(ResponseReader, FramesLinesAndLiteralsWhateverTheReadSplit)
{
    const std::string wire = "* 1 FETCH (UID 7 BODY[] {11}\r\nHello\r\nWorld ENVELOPE (NIL {2+}\r\n()))\r\n"
                             "* LIST () \"/\" INBOX\r\n"
                             "a1 OK done\r\n";
    for (auto pieces : { std::deque<std::string> { wire }, bytewise(wire) }) {
        PiecewiseStream stream(std::move(pieces));
        ResponseReader reader(stream);
        auto fetch = reader.read_response();
        ASSERT_TRUE(fetch) << fetch.error().message;
        EXPECT_EQ(*fetch, "* 1 FETCH (UID 7 BODY[] {11}\r\nHello\r\nWorld ENVELOPE (NIL {2+}\r\n()))\r\n");
        EXPECT_EQ(reader.read_response().value(), "* LIST () \"/\" INBOX\r\n");
        EXPECT_EQ(reader.read_response().value(), "a1 OK done\r\n");
    }
}

TEST(ResponseReader, StreamsALiteralOfSeveralMebibytes)
{
    std::string body(5 * 1024 * 1024 + 3, 'x');
    body[1000] = '\n'; // line ends inside a literal are data
    std::string wire = "* 1 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
    std::deque<std::string> pieces;
    for (std::size_t offset = 0; offset < wire.size(); offset += 4093)
        pieces.push_back(wire.substr(offset, 4093));
    PiecewiseStream stream(std::move(pieces));
    ResponseReader reader(stream);
    auto response = reader.read_response();
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(*response, wire);
}

TEST(ResponseReader, TellsAnEndedStreamFromASocketError)
{
    PiecewiseStream ended({ "* 1 FETCH (BODY[] {10}\r\nabc" });
    auto lost = ResponseReader(ended).read_response();
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, ImapErrorKind::connection_lost);
    EXPECT_EQ(lost.error().message, "Connection Lost");

    PiecewiseStream failing({ "* partial" }, net::StreamError { net::StreamErrorKind::io, "Connection timed out" });
    auto timed_out = ResponseReader(failing).read_response();
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, ImapErrorKind::io);
    EXPECT_EQ(timed_out.error().message, "Connection timed out");
}

TEST(ResponseReader, RefusesALiteralLengthBeyondSixtyFourBits)
{
    PiecewiseStream stream({ "* 1 FETCH (BODY[] {99999999999999999999}\r\n" });
    auto response = ResponseReader(stream).read_response();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, "Encountered unexpected parse response");
}

TEST(ResponseReader, LineRuleStopsAtTheLimitAndKeepsTheRest)
{
    std::string long_greeting = "* OK " + std::string(9000, 'g') + "\r\n";
    PiecewiseStream stream({ long_greeting + "a1 OK\r\n" });
    ResponseReader reader(stream);
    auto first = reader.read_line(8192);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 8192u);
    EXPECT_EQ(reader.read_line(8192).value(), long_greeting.substr(8192));
    EXPECT_EQ(reader.read_line(8192).value(), "a1 OK\r\n");
}

TEST(ResponseReader, AttachDropsBytesBufferedFromTheOldStream)
{
    PiecewiseStream plain({ "a1 OK Begin TLS\r\n* OK injected\r\n" });
    PiecewiseStream upgraded({ "a1 OK real\r\n" });
    ResponseReader reader(plain);
    EXPECT_EQ(reader.read_response().value(), "a1 OK Begin TLS\r\n");
    reader.attach(upgraded);
    EXPECT_EQ(reader.read_response().value(), "a1 OK real\r\n");
}

} // namespace
} // namespace qb::imap_client
