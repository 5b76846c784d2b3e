/*
 * Checks the utf8 helpers against literal byte strings: strict validation, lossy repair, scalar
 * counting, appending one scalar and trimming white space. Multi-byte input is mostly spelled as
 * hex escapes, so the exact bytes under test are visible. The tests share no state.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

using namespace qb;

TEST(Utf8, ValidatesStrictly)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        { "ascii", "hello", true },
        { "two-byte", "\xC3\xA9", true },
        { "four-byte", "\xF0\x9F\x98\x80", true },
        { "overlong slash", "\xC0\xAF", false },
        { "surrogate", "\xED\xA0\x80", false },
        { "above U+10FFFF", "\xF4\x90\x80\x80", false },
        { "truncated", "\xE2\x82", false },
        { "lone continuation", "\x80", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid);
    }
}

TEST(Utf8, LossyConversionReplacesEachInvalidSubpart)
{
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // "\xFFb" would be read as a single escape.
    EXPECT_EQ(utf8::to_valid_lossy("a\xFF"
                                   "b"),
        "a\xEF\xBF\xBD"
        "b");
    // E2 82 starts a three-byte sequence that never ends, so both bytes together become one
    // U+FFFD, not two.
    EXPECT_EQ(utf8::to_valid_lossy("\xE2\x82"
                                   "x"),
        "\xEF\xBF\xBD"
        "x");
    EXPECT_EQ(utf8::to_valid_lossy("\xC3\xA9"), "\xC3\xA9");
}

TEST(Utf8, CountsScalarsNotBytes)
{
    EXPECT_EQ(utf8::count_scalars("abc"), 3u);
    // Sequences of two, three and four bytes: nine bytes, three scalars.
    EXPECT_EQ(utf8::count_scalars("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), 3u);
    std::string encoded;
    utf8::append(encoded, U'\U0001F600');
    EXPECT_EQ(encoded, "\xF0\x9F\x98\x80");
}

TEST(Utf8, TrimsWhiteSpaceScalarsAtBothEnds)
{
    // U+3000 ideographic space and U+0085 next line are white space; an
    // invalid byte is content.
    EXPECT_EQ(utf8::trim_white_space("\xE3\x80\x80 a b\t\xC2\x85"), "a b");
    EXPECT_EQ(utf8::trim_white_space(" \xFF "), "\xFF");
    EXPECT_EQ(utf8::trim_white_space("\r\n\xE2\x80\x80"), "");
    EXPECT_EQ(utf8::trim_white_space("\xC2\xA0x\xC2\xA0"), "x");
}
