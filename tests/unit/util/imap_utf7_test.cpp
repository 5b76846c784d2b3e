/*
 * Runs a table of mailbox names through the decoder and compares the UTF-8 results. A run from `&`
 * to `-` holds UTF-16 in modified base64; one that does not decode is kept as text, and the rest
 * of the name is still decoded.
 */
#include "util/imap_utf7.h"

#include <gtest/gtest.h>

using namespace qb;

TEST(ImapUtf7, DecodesNamesAndKeepsWhatItCannotDecode)
{
    // `APw` is 000000 001111 110000: 16 bits give 0x00FC, `ü`, and the two left over must be zero.
    // `APx` ends in 110001, so its run is kept. An invalid run that reaches the end gains a dash,
    // as `x&A` becomes `x&A-`, but a lone final `&` does not.
    struct Case {
        const char* name;
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        { "plain ASCII", "INBOX/Sent Items", "INBOX/Sent Items" },
        { "empty name", "", "" },
        { "German drafts folder", "Entw&APw-rfe", "Entwürfe" },
        { "whole name shifted", "&ZeVnLIqe-", "日本語" },
        { "comma stands for slash", "&,,8-", "\uffff" },
        { "surrogate pair", "&2D3eAA-", "😀" },
        { "two runs", "&APw-ber &IKw-", "über €" },
        { "escaped ampersand", "Tom &- Jerry", "Tom & Jerry" },
        { "lone ampersand at the end", "Tom &", "Tom &" },
        { "run reaching the end decoded as if closed", "Entw&APw", "Entwü" },
        { "odd last byte dropped", "&AGEA-", "a" },
        { "length one past a group", "&A-", "&A-" },
        { "character outside the alphabet", "&A*B-x", "&A*B-x" },
        { "non-zero trailing bits", "&APx-", "&APx-" },
        { "unpaired high surrogate", "&2D0-", "&2D0-" },
        { "lone low surrogate", "&3gA-", "&3gA-" },
        { "invalid run without closing dash", "x&A", "x&A-" },
        { "invalid run followed by a valid one", "&A-&APw-", "&A-ü" },
        { "raw UTF-8 passes through", "Entwürfe", "Entwürfe" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_imap_utf7(c.input), c.expected);
    }
}
