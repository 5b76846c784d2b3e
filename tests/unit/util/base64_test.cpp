/*
 * Encodes texts and decodes them again, with fixed outputs to pin the alphabets, and checks that
 * decoding yields nothing for text that the encoder would not have produced with the same options.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

using namespace qb;

TEST(Base64, RoundTripsEveryLengthRemainder)
{
    for (std::string text : { "", "f", "fo", "foo", "foob", "fooba", "foobar" }) {
        SCOPED_TRACE(text);
        auto encoded = base64::encode(text);
        auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
        auto bare = base64::encode(text, base64::Alphabet::standard, base64::Padding::without_padding);
        // For a length that is a multiple of three, find gives npos and substr keeps the whole
        // string.
        EXPECT_EQ(bare, encoded.substr(0, encoded.find('=')));
    }
    EXPECT_EQ(base64::encode("foobar"), "Zm9vYmFy");
    // The bits 111110 111111 1111(00) are 62, 63 and 60; the first two are `-` and `_` here, `+`
    // and `/` in the standard alphabet.
    EXPECT_EQ(base64::encode("\xfb\xff", base64::Alphabet::url_safe), "-_8=");
}

TEST(Base64, RefusesNonCanonicalInput)
{
    // In `Zm9=` the `9` is 61, binary 111101, whose last two bits belong to no byte; `Zm8=`, with
    // 111100, is the accepted form.
    struct Case {
        const char* name;
        const char* text;
        base64::Padding padding;
    } cases[] = {
        { "missing padding", "Zm8", base64::Padding::with_padding },
        { "padding where none belongs", "Zm8=", base64::Padding::without_padding },
        { "non-zero trailing bits", "Zm9=", base64::Padding::with_padding },
        { "white space", "Zm9v\nYmFy", base64::Padding::with_padding },
        { "foreign character", "Zm9v*mFy", base64::Padding::with_padding },
        { "length one past a group", "Zm9vY", base64::Padding::without_padding },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(base64::decode(c.text, base64::Alphabet::standard, c.padding));
    }
}
