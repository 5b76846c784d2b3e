/*
 * Checks that parse_response_values turns one untagged response into a tree of values, and that it
 * reports malformed text as a parse error instead of returning a partial tree.
 */
#include "imap_client/imap_value.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

using Kind = ImapValue::Kind;

TEST(ImapValue, ParsesNestedListsQuotedStringsLiteralsAndNil)
{
    // The {16} literal covers the two-octet letters and the inner quotes, which are plain data
    // there. The string is split before "e" because a hex escape would otherwise swallow that
    // letter.
    auto values = parse_response_values("* 12 FETCH (UID 7 ENVELOPE (\"date\" {16}\r\nGr\xC3\xBC\xC3\x9F"
                                        "e \"quoted\" "
                                        "((\"A \\\"B\\\\\" NIL \"a\" \"x.org\")) nil) "
                                        "BODY[HEADER.FIELDS (SUBJECT DATE)] {3}\r\nabc)\r\n");
    ASSERT_TRUE(values) << values.error().message;
    // The leading star is not a value, so the three are the number, the word FETCH and the
    // attribute list.
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[0].text, "12");
    EXPECT_TRUE((*values)[1].is_atom("fetch"));
    const auto& items = (*values)[2].items;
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
    // The section, with its spaces and parentheses, stays one atom, so attribute names and values
    // keep alternating in the list.
    EXPECT_EQ(items[4].text, "BODY[HEADER.FIELDS (SUBJECT DATE)]");
    EXPECT_EQ(items[5].text, "abc");
}

TEST(ImapValue, RefusesMalformedResponses)
{
    struct Case {
        const char* name;
        std::string response;
    };
    // The {10} literal has only five octets after it, line end included. In the unclosed section
    // the closing parenthesis is swallowed by the bracket, so neither of them ends.
    const Case cases[] = {
        { "not untagged", "a1 LIST () \"/\" x\r\n" },
        { "unclosed list", "* LIST (\\Sent \"/\" x\r\n" },
        { "stray close", "* LIST ) x\r\n" },
        { "unclosed quote", "* LIST () \"/ x\r\n" },
        { "line end in quote", "* LIST () \"a\r\nb\"\r\n" },
        { "literal longer than the data", "* LIST () \"/\" {10}\r\nabc\r\n" },
        { "literal without line end", "* LIST () \"/\" {3}abc\r\n" },
        { "unclosed section", "* 1 FETCH (BODY[HEADER x)\r\n" },
        { "nesting too deep", "* X " + std::string(max_list_depth + 1, '(') + std::string(max_list_depth + 1, ')') },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto values = parse_response_values(row.response);
        ASSERT_FALSE(values);
        EXPECT_EQ(values.error().kind, ImapErrorKind::parse);
        EXPECT_EQ(values.error().message, "Encountered unexpected parse response");
    }
    // Exactly max_list_depth levels must still parse; the refused row above has one more.
    std::string deepest = "* X " + std::string(max_list_depth, '(') + std::string(max_list_depth, ')') + "\r\n";
    EXPECT_TRUE(parse_response_values(deepest));
}

} // namespace
} // namespace qb::imap_client
