/*
 * Checks the decoding of encoded words in header text, and the Latin-1 conversion on its own.
 * Words that decode are replaced by UTF-8 and blanks between two of them are dropped; a word that
 * fails is left exactly as written, so no input is an error.
 */
#include "imap_client/encoded_words.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

TEST(EncodedWords, DecodesListedCharsetsAndKeepsTheRestAsWritten)
{
    struct Case {
        const char* name;
        std::string input;
        std::string decoded;
    };
    // Base64 needs its padding: aGk= gives "hi", while aGk is kept as written. In the row with
    // koi8-r in the middle, both blanks stay because neither lies between two decoded words. After
    // a failed opener the scan goes on right behind it, so "=?=?utf-8?Q?x?=" still yields x.
    const Case cases[] = {
        { "plain text", "Hello world", "Hello world" },
        { "B word", "=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße" },
        { "Q word with underscore and escaped bytes", "=?utf-8?q?caf=C3=a9_au_lait?=", "café au lait" },
        { "two adjacent words lose the blank between", "=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab" },
        { "folded white space between words", "=?utf-8?Q?a?=\r\n\t=?utf-8?Q?b?=", "ab" },
        { "plain text between words stays", "=?utf-8?Q?a?= and =?utf-8?Q?b?=", "a and b" },
        { "text before the first word stays", "Re: =?utf-8?Q?x?=", "Re: x" },
        { "latin1", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "Grüße" },
        { "windows-1252 0x80 is U+0080, not the euro sign", "=?windows-1252?Q?=80?=", "\xc2\x80" },
        { "RFC 2231 language suffix", "=?utf-8*en?Q?hi?=", "hi" },
        { "us-ascii", "=?us-ascii?B?aGk=?=", "hi" },
        { "B text trimmed of white space", "=?utf-8?B? aGk= ?=", "hi" },
        { "unlisted charset kept", "=?koi8-r?B?8NLJ18XU?=", "=?koi8-r?B?8NLJ18XU?=" },
        { "unknown encoding kept", "=?utf-8?X?abc?=", "=?utf-8?X?abc?=" },
        { "two-letter encoding kept", "=?utf-8?QQ?abc?=", "=?utf-8?QQ?abc?=" },
        { "bad Base64 kept", "=?utf-8?B?aGk?=", "=?utf-8?B?aGk?=" },
        { "bad escape kept", "=?utf-8?Q?=4?=", "=?utf-8?Q?=4?=" },
        { "unclosed word kept", "=?utf-8?Q?abc", "=?utf-8?Q?abc" },
        { "failed word breaks the run of words", "=?utf-8?Q?a?= =?koi8-r?Q?b?= =?utf-8?Q?c?=", "a =?koi8-r?Q?b?= c" },
        { "a good word right after a failed opener", "=?=?utf-8?Q?x?=", "=?x" },
        { "invalid UTF-8 inside a word replaced", "=?utf-8?Q?=FF?=", "\xef\xbf\xbd" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_encoded_words(row.input), row.decoded);
    }
}

TEST(EncodedWords, Latin1MapsEveryByteToTheSameCodePoint)
{
    // The lengths are given because the text holds a NUL byte. Five bytes become seven, as 80 and
    // FF each take two in UTF-8.
    EXPECT_EQ(latin1_to_utf8(std::string("A\0\x7f\x80\xff", 5)), std::string("A\0\x7f\xc2\x80\xc3\xbf", 7));
}

} // namespace
} // namespace qb::imap_client
