/*
 * Checks how a BODYSTRUCTURE answer is read into nodes and how those nodes decide whether a
 * message has an attachment. Small helpers build the text of single parts and nest them,
 * parse_whole wraps the result in a FETCH line and runs it through the response parser, and the
 * node it returns goes to is_attachment_part or to the sexp helpers. The tests thus cover parser
 * and decision together, except where a node is built by hand to reach one helper alone.
 */
#include "imap_client/bodystructure.h"
#include "imap_client/response_parser.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

// Parts as servers write them (RFC 3501 section 7.4.2).
const std::string text_plain = R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 120 4 NIL NIL NIL NIL))";
// A text part has a line count (20) after its size (900), which moves its disposition to index 9.
// In the pdf part below, without a line count, it is at index 8.
const std::string text_html
    = R"(("text" "html" ("charset" "utf-8") NIL NIL "quoted-printable" 900 20 NIL NIL NIL NIL))";
const std::string pdf_attachment = R"(("application" "pdf" ("name" "report.pdf") NIL NIL "base64" 5000 NIL )"
                                   R"(("attachment" ("filename" "report.pdf")) NIL NIL))";
// Ten fields, of which only the date and the subject are set. A message part carries this list
// before its inner structure.
const std::string envelope = R"(("Mon, 1 Jan 2024 10:00:00 +0000" "Fwd" NIL NIL NIL NIL NIL NIL NIL NIL))";

// The part has a name and a Content-ID but no disposition, so the size is what differs between the
// related rows that use it.
std::string image_png(int size)
{
    return R"(("image" "png" ("name" "logo.png") "<logo@example>" NIL "base64" )" + std::to_string(size)
        + " NIL NIL NIL NIL)";
}

// The disposition comes at index 11 here, after the envelope, the inner structure and the line
// count 40.
std::string message_part(const std::string& parameters, const std::string& disposition, const std::string& inner)
{
    return R"(("message" "rfc822" )" + parameters + R"( NIL NIL "7bit" 3000 )" + envelope + " " + inner + " 40 NIL "
        + disposition + " NIL NIL)";
}

// The children are joined without a separator, so the caller passes complete parenthesised parts
// one after the other. The subtype follows the last child.
std::string multipart(const std::string& children, const std::string& subtype)
{
    return "(" + children + " \"" + subtype + "\" (\"boundary\" \"b\") NIL NIL NIL)";
}

// The structure as a server would send it in a FETCH answer, read by the
// response parser; nullopt when the answer is refused.
std::optional<SexpNode> parse_whole(std::string_view text)
{
    // The text becomes the second item of the FETCH list, and the closing parenthesis added here
    // is part of what a malformed input can swallow.
    auto response = parse_response_text("* 1 FETCH (BODYSTRUCTURE " + std::string(text) + ")\r\n");
    // The list must hold exactly the item name and one node. Input that makes no node, or more
    // than one, gives nullopt just as a refused answer does.
    if (!response || response->values.size() != 3 || response->values[2].items.size() != 2)
        return std::nullopt;
    return response->values[2].items[1];
}

TEST(Bodystructure, DecidesAttachmentsByTheFixedProcedure)
{
    struct Case {
        const char* name;
        std::string structure;
        bool attachment;
    };
    // Signature parts do not count even with a disposition of attachment and a file name. A
    // related image of 20000 octets does not count, while the pair of 99999 and 100000 does, so
    // the limit lies above 20000 and no higher than 100000. An inline image with a file name is no
    // attachment, but inline text or pdf with one is. The message rows show that an unnamed
    // message counts on its own but not inside related, and that parts within a message are not
    // searched.
    const Case cases[] = {
        { "mixed: text and pdf attachment", multipart(text_plain + pdf_attachment, "mixed"), true },
        { "signed: p7s with disposition attachment and a file name",
            multipart(text_plain
                    + R"(("application" "pkcs7-signature" ("name" "smime.p7s") NIL NIL "base64" 800 NIL )"
                      R"(("attachment" ("filename" "smime.p7s")) NIL NIL))",
                "signed"),
            false },
        { "signed: pgp signature",
            multipart(text_plain + R"(("Application" "PGP-Signature" ("name" "s.asc") NIL NIL "7bit" 90))", "signed"),
            false },
        { "related: small inline image with a Content-ID", multipart(text_html + image_png(20000), "related"), false },
        { "related: large inline image", multipart(text_html + image_png(150000), "related"), true },
        { "related at 99999 and 100000 octets", multipart(image_png(99999) + image_png(100000), "RELATED"), true },
        { "top-level jpeg, inline with a file name",
            R"(("image" "jpeg" NIL NIL NIL "base64" 50000 NIL ("inline" ("filename" "p.jpg")) NIL NIL))", false },
        { "top-level jpeg, attachment",
            R"(("image" "jpeg" NIL NIL NIL "base64" 50000 NIL ("ATTACHMENT" ("filename" "p.jpg")) NIL NIL))", true },
        { "Content-ID and disposition attachment",
            R"(("application" "zip" NIL "<id@example>" NIL "base64" 10 NIL ("attachment" NIL) NIL NIL))", true },
        { "octet-stream with a name and no disposition",
            R"(("application" "octet-stream" ("name" "f.bin") NIL NIL "base64" 10))", true },
        { "octet-stream without any name", R"(("application" "octet-stream" NIL NIL NIL "base64" 10))", false },
        { "message/rfc822 without disposition", message_part("NIL", "NIL", text_plain), true },
        { "message/rfc822 inside related, unnamed",
            multipart(text_html + message_part("NIL", "NIL", text_plain), "related"), false },
        { "message/rfc822 inside related, named",
            multipart(text_html + message_part(R"(("name" "fwd.eml"))", "NIL", text_plain), "related"), true },
        { "inline message holding a pdf is not entered",
            message_part("NIL", R"(("inline" NIL))", multipart(text_plain + pdf_attachment, "mixed")), false },
        { "text with disposition inline and a file name (index 9)",
            R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 10 1 NIL ("inline" ("filename" "notes.txt")) NIL NIL))",
            true },
        { "text inline without any name",
            R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 10 1 NIL ("inline" NIL) NIL NIL))", false },
        { "a disposition of another type clears inline",
            multipart(
                text_html + R"(("image" "png" ("name" "a.png") "<c@x>" NIL "base64" 10 NIL ("x-custom" NIL) NIL NIL))",
                "related"),
            true },
        { "RFC 2231 file name sections",
            R"(("application" "pdf" NIL NIL NIL "base64" 10 NIL ("inline" ("filename*0" "r" "filename*1" "e.pdf")) NIL NIL))",
            true },
        { "a NIL name value is skipped for the next one",
            R"(("application" "pdf" ("name" nil "NAME" "b.pdf") NIL NIL "base64" 10))", true },
        { "nested alternative inside mixed without attachment",
            multipart(multipart(text_plain + text_html, "alternative") + text_plain, "mixed"), false },
        { "nested alternative inside mixed with a pdf",
            multipart(multipart(text_plain + text_html, "alternative") + pdf_attachment, "mixed"), true },
        { "an atom is no part", "NIL", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto node = parse_whole(row.structure);
        ASSERT_TRUE(node);
        // The second argument is false for every row, so the related rows get their context from
        // the multipart in the structure itself.
        EXPECT_EQ(is_attachment_part(*node, false), row.attachment);
    }
}

TEST(Bodystructure, ReadsQuotedStringsLiteralsAndAtoms)
{
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> text; // sexp_str of the node; nullopt: unparsable
    };
    // Length counts are in octets: report-1.pdf has 12. With {13} the literal also takes the
    // parenthesis added by parse_whole, so the list never closes. An open quote runs past that
    // parenthesis in the same way, and a final backslash escapes it. The lone byte E9 becomes
    // U+FFFD, written as EF BF BD.
    const Case cases[] = {
        { "escapes", R"("a\"b\\c")", "a\"b\\c" },
        { "literal", "{12}\r\nreport-1.pdf", "report-1.pdf" },
        { "non-synchronising literal", "{12+}\r\nreport-1.pdf", "report-1.pdf" },
        { "literal without CR", "{3}\nabc", "abc" },
        { "short literal", "{13}\r\nreport-1.pdf", std::nullopt },
        { "bad length", "{1x}\r\nabc", std::nullopt },
        { "missing quote", "\"open", std::nullopt },
        { "backslash at the end", "\"open\\", std::nullopt },
        { "atom", "  attachment", "attachment" },
        { "invalid UTF-8 replaced", "\"caf\xe9\"", "caf\xef\xbf\xbd" },
        { "stray close", ")", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto node = parse_whole(row.input);
        if (!row.text) {
            EXPECT_FALSE(node);
            // A refused input has no node to compare.
            continue;
        }
        ASSERT_TRUE(node);
        EXPECT_EQ(sexp_str(*node), *row.text);
    }
    // A NIL is read as a node of its own kind without text, which differs from an answer that
    // could not be parsed. Lower case is accepted.
    auto nil = parse_whole("nil");
    ASSERT_TRUE(nil);
    EXPECT_EQ(nil->kind, SexpNode::Kind::nil);
    EXPECT_EQ(sexp_str(*nil), std::nullopt);
}

TEST(Bodystructure, ParameterAndNumberHelpers)
{
    // The first "Name" has a NIL value and is passed over. "NAME*" then matches "name", so neither
    // case nor the trailing star matters, and the result is b.pdf.
    auto parameters = parse_whole(R"(("Name" NIL "NAME*" "b.pdf" "charset"))");
    ASSERT_TRUE(parameters);
    EXPECT_EQ(sexp_param(*parameters, "name"), "b.pdf");
    EXPECT_EQ(sexp_param(*parameters, "charset"), std::nullopt); // a name without value
    // An atom has no pairs to search, even when its own text equals the name asked for.
    EXPECT_EQ(sexp_param(SexpNode { SexpNode::Kind::atom, "name", {} }, "name"), std::nullopt);

    struct Case {
        SexpNode node;
        std::optional<std::uint64_t> number;
    };
    // 18446744073709551615 is the largest 64-bit value, and one more gives nullopt instead of
    // wrapping to 0. A single plus sign is accepted, a second one or a minus sign is not. Quoted
    // numbers are read like atoms.
    const Case cases[] = {
        { { SexpNode::Kind::atom, "150000", {} }, 150000 },
        { { SexpNode::Kind::string, "+7", {} }, 7 },
        { { SexpNode::Kind::atom, "18446744073709551615", {} }, UINT64_MAX },
        { { SexpNode::Kind::atom, "18446744073709551616", {} }, std::nullopt },
        { { SexpNode::Kind::atom, "-1", {} }, std::nullopt },
        { { SexpNode::Kind::atom, "++1", {} }, std::nullopt },
        { { SexpNode::Kind::atom, "", {} }, std::nullopt },
        { { SexpNode::Kind::atom, "Nil", {} }, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.node.text);
        EXPECT_EQ(sexp_number(row.node), row.number);
    }
    EXPECT_EQ(sexp_str(SexpNode { SexpNode::Kind::string, "NIL", {} }), "NIL"); // only the atom is NIL
}

} // namespace
} // namespace qb::imap_client
