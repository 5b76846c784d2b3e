/*
 * Covers reading and parsing whole server responses, from well-formed ones to malformed, oversized
 * and costly ones. Single responses go through parse_response_text; where recovery, limits or time
 * matter, a MemoryStream feeds a ResponseReader and read_response is called on it. A parse error
 * uses up the response it refuses, so reading can go on with the next one, and both the recovery
 * test and the timing loop depend on that. The timing helpers at the end compare hostile input
 * with ordinary input of equal size.
 */
#include "imap_client/response_parser.h"
#include "wire_responses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace qb::imap_client {
namespace {

using Kind = ImapValue::Kind;

TEST(ResponseParser, ParsesNestedListsQuotedStringsLiteralsAndNil)
{
    // The {16} count is in octets, so each of the two accented letters counts twice: seven octets
    // up to "e", a space, and eight for the quoted word.
    auto response = parse_response_text("* 12 FETCH (UID 7 ENVELOPE (\"date\" {16}\r\nGr\xC3\xBC\xC3\x9F"
                                        "e \"quoted\" "
                                        "((\"A \\\"B\\\\\" NIL \"a\" \"x.org\")) nil) "
                                        "BODY[HEADER.FIELDS (SUBJECT DATE)] {3}\r\nabc)\r\n");
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->kind, Response::Kind::untagged);
    const auto& values = response->values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].text, "12");
    EXPECT_TRUE(values[1].is_atom("fetch"));
    const auto& items = values[2].items;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].text, "7");
    const auto& envelope = items[3].items;
    ASSERT_EQ(envelope.size(), 4u);
    EXPECT_EQ(envelope[1].kind, Kind::string);
    EXPECT_EQ(envelope[1].text,
        "Gr\xC3\xBC\xC3\x9F"
        "e \"quoted\"");
    EXPECT_EQ(envelope[2].items[0].items[0].text, "A \"B\\");
    EXPECT_EQ(envelope[2].items[0].items[1].kind, Kind::nil);
    EXPECT_EQ(envelope[3].kind, Kind::nil);
    // Brackets hold the section together as one atom despite its spaces and parentheses.
    EXPECT_EQ(items[4].text, "BODY[HEADER.FIELDS (SUBJECT DATE)]");
    EXPECT_EQ(items[5].text, "abc");
}

TEST(ResponseParser, ReadsStatusTaggedAndContinuationResponses)
{
    struct Case {
        const char* name;
        const char* wire;
        Response::Kind kind;
        const char* tag;
        const char* word;
        const char* text;
    };
    // After a status word the rest of the line is free text, so an unbalanced quote or parenthesis
    // there is no error. The line end is removed from the text whether it is CRLF or a bare LF,
    // and a continuation has neither tag nor status word.
    const Case cases[] = {
        { "untagged OK keeps its code and free text", "* OK [UIDVALIDITY 3857529045] Don't \"panic (\r\n",
            Response::Kind::untagged, "", "OK", "[UIDVALIDITY 3857529045] Don't \"panic (" },
        { "BYE", "* BYE shutting down\r\n", Response::Kind::untagged, "", "BYE", "shutting down" },
        { "tagged", "a12 NO [TRYCREATE] no such folder\r\n", Response::Kind::tagged, "a12", "NO",
            "[TRYCREATE] no such folder" },
        { "tagged without text", "a1 OK\r\n", Response::Kind::tagged, "a1", "OK", "" },
        { "continuation", "+ dGVzdA==\r\n", Response::Kind::continuation, "", "", "dGVzdA==" },
        { "bare continuation", "+\r\n", Response::Kind::continuation, "", "", "" },
        { "bare LF", "* OK fine\n", Response::Kind::untagged, "", "OK", "fine" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto response = parse_response_text(row.wire);
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->kind, row.kind);
        EXPECT_EQ(response->tag, row.tag);
        // Continuation rows have an empty word because there is no status to look up.
        if (*row.word) {
            EXPECT_TRUE(response->word_at(0, row.word));
        }
        EXPECT_EQ(response->text, row.text);
    }
}

TEST(ResponseParser, RefusesMalformedResponsesAndReadsOnAfterThem)
{
    struct Case {
        const char* name;
        std::string response;
        const char* message;
        ParseError where;
    };
    // The rows keep pointers into this string, so it has to outlive the table.
    const std::string unexpected = "Encountered unexpected parse response";
    using enum ParseErrorKind;
    // Each position holds what was expected, the octet offset from the start of the response, and
    // an excerpt from there. In the row with {5}, the list's own parenthesis is at 28 and the
    // surplus one at 29, because the literal and its line break are counted. An offset at the end
    // of the text has an empty excerpt, a long excerpt is cut at 32 characters, and quoted strings
    // are replaced by dots so their content does not reach a message.
    const Case cases[] = {
        { "unclosed list", "* LIST (\\Sent \"/\" x\r\n", unexpected.c_str(), { list_end, 19, "" } },
        { "stray close", "* LIST ) x\r\n", unexpected.c_str(), { value, 7, ") x" } },
        { "strings are left out of the excerpt", "* LIST ) \"se\\\"cret\" x\r\n", unexpected.c_str(),
            { value, 7, ") \"...\" x" } },
        { "unclosed quote", "* LIST () \"/ x\r\n", unexpected.c_str(), { quoted_end, 14, "" } },
        { "quote cut by the line end", "* LIST () \"a\r\n", unexpected.c_str(), { quoted_end, 12, "" } },
        { "literal without line end", "* LIST () \"/\" {3}abc\r\n", unexpected.c_str(), { value, 14, "{3}abc" } },
        { "literal inside a list that never closes", "* LIST () \"/\" ({3}\r\nabc\r\n", unexpected.c_str(),
            { list_end, 23, "" } },
        { "offsets count the literals", "* 1 FETCH (BODY[] {5}\r\nhello)) x\r\n", unexpected.c_str(),
            { value, 29, ") x" } },
        { "FETCH without a list", "* 1 FETCH UID 1\r\n", unexpected.c_str(), { fetch_attributes, 10, "UID 1" } },
        { "nesting too deep", "* X " + std::string(51, '(') + std::string(51, ')') + "\r\n",
            "Server response nests lists deeper than 50", { shallower_list, 54, "(" + std::string(31, ')') } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A valid response follows each malformed one to show where reading resumes.
        std::string wire = row.response + "* 2 EXISTS\r\n";
        MemoryStream stream(wire);
        ResponseReader reader(stream);
        auto refused = read_response(reader);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ImapErrorKind::parse);
        EXPECT_EQ(refused.error().message, row.message);
        ASSERT_TRUE(refused.error().where);
        EXPECT_EQ(*refused.error().where, row.where) << describe(*refused.error().where);
        // The refused response was read to its end: the next one is whole.
        auto next = read_response(reader);
        ASSERT_TRUE(next) << next.error().message;
        EXPECT_TRUE(next->word_at(1, "EXISTS"));
    }
    // Fifty levels are the deepest accepted; the fifty-first parenthesis, at offset 54, is the one
    // refused above.
    std::string deepest = "* X " + std::string(50, '(') + std::string(50, ')') + "\r\n";
    EXPECT_TRUE(parse_response_text(deepest));
}

TEST(ResponseParser, StopsOversizedResponsesWithBoundedMemory)
{
    // A line of 10 MB, an announced literal of 2 GB (never sent) and 10,000
    // nested lists: each a clear error, none read or held whole.
    std::string long_line = "* LIST () \"/\" " + std::string(10 * 1024 * 1024, 'x') + "\r\n";
    // Only three octets follow the announced size, so the refusal must come from the number itself
    // and not from waiting for data.
    std::string huge_literal = "* LIST () \"/\" {2147483648}\r\nabc";
    // About 20,000 octets is far below the line limit, so this one is stopped by the nesting rule
    // and reported as a parse error, not as a limit.
    std::string deep = "* 1 FETCH (BODYSTRUCTURE " + std::string(10000, '(') + std::string(10000, ')') + ")\r\n";
    struct Case {
        const char* name;
        // This is a reference, so the 10 MB string is not copied, and the strings above must stay
        // alive while the table is used.
        const std::string& wire;
        ImapErrorKind kind;
        const char* message;
    };
    const Case cases[] = {
        { "10 MB line", long_line, ImapErrorKind::limit, "Server response line longer than 4194304 bytes" },
        { "2 GB literal", huge_literal, ImapErrorKind::limit,
            "Server literal of 2147483648 bytes is larger than the 67108864 bytes held in memory" },
        { "10,000 nested lists", deep, ImapErrorKind::parse, "Server response nests lists deeper than 50" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemoryStream stream(row.wire, 64 * 1024);
        ResponseReader reader(stream);
        auto response = read_response(reader);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, row.kind);
        EXPECT_EQ(response.error().message, row.message);
        // No more than the limit and one read beyond it was taken in.
        EXPECT_LE(reader.octets_read(), 4u * 1024 * 1024 + 512 * 1024);
    }
}

// Counts only the calling thread, so work that parsing handed to another thread would not be
// measured.
std::chrono::nanoseconds thread_cpu_time()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// CPU time of parsing every response of `wire`, refused ones included (CPU
// time, so other work on the machine does not count).
std::chrono::nanoseconds parse_time(const std::string& wire)
{
    MemoryStream stream(wire);
    ResponseReader reader(stream);
    auto start = thread_cpu_time();
    while (true) {
        auto response = read_response(reader);
        // Parse errors are passed over and reading continues. The loop relies on the end of the
        // data giving an error of another kind; if that were reported as a parse error, it would
        // never stop.
        if (!response && response.error().kind != ImapErrorKind::parse)
            break;
    }
    return thread_cpu_time() - start;
}

// Repeats whole lines until the size is reached, so the result can exceed it by less than one
// line. The five octets of "* {" with its line end give 209,716 copies and 1,048,580 octets for 1
// MiB. The line must not be empty, or the loop would not end.
std::string repeated(std::string_view line, std::size_t octets)
{
    std::string wire;
    wire.reserve(octets + line.size());
    while (wire.size() < octets)
        wire += line;
    return wire;
}

TEST(ResponseParser, HostileLinesCostNoMoreThanAnOrdinaryAnswerOfTheSameSize)
{
    // Lines of "* {" once made the structure reader scan to the end of the
    // whole answer for every line (quadratic time). Compared as a ratio
    // against an ordinary FETCH answer of the same size, never as a time.
    constexpr std::size_t octets = 1024 * 1024;
    // The ordinary answer consists of complete, balanced responses, so its cost is that of normal
    // parsing.
    std::string ordinary = repeated("* 1 FETCH (UID 7 BODYSTRUCTURE (\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL "
                                    "NIL \"7bit\" 120 4 NIL NIL NIL NIL))\r\n",
        octets);
    auto baseline = parse_time(ordinary);
    // Each line leaves something open: a literal size, a literal inside lists, or nested brackets.
    // A reader that looks past the line end for the closing character would pay for it on every
    // line.
    for (const char* line : { "* {\r\n", "* 1 FETCH (UID 1 BODYSTRUCTURE {\r\n", "* 1 FETCH (BODY[ [ [ [ [ [\r\n" }) {
        SCOPED_TRACE(line);
        auto hostile = parse_time(repeated(line, octets));
        // Linear: about twice the ordinary cost here; the quadratic scan was
        // hundreds of times it at this size.
        EXPECT_LT(hostile.count(), 8 * baseline.count());
    }
}

} // namespace
} // namespace qb::imap_client
