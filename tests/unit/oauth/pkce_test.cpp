/*
 * Checks the challenge derived from a PKCE verifier against a published example, and the random
 * text by its length, characters and variety.
 */
#include "oauth/pkce.h"

#include <gtest/gtest.h>

#include <set>

namespace qb::oauth {
namespace {

TEST(Pkce, ChallengeMatchesTheRfc7636Example)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(
        pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTextIsAlphanumericOfTheAskedLengthAndCoversTheAlphabet)
{
    std::set<char> seen;
    std::set<std::string> drawn;
    for (int round = 0; round < 50; ++round) {
        std::string text = random_alphanumeric(64);
        ASSERT_EQ(text.size(), 64u);
        for (char character : text) {
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(character))) << text;
            seen.insert(character);
        }
        drawn.insert(text);
    }
    // 50 rounds of 64 give 3200 characters, so with even drawing the chance of missing one of the
    // 62 letters and digits is negligible.
    EXPECT_EQ(seen.size(), 62u);
    EXPECT_EQ(drawn.size(), 50u);
    EXPECT_EQ(random_alphanumeric(0), "");
}

} // namespace
} // namespace qb::oauth
