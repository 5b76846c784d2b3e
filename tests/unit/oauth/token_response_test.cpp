/*
 * The tests feed literal reply bodies to read_token_response and check either the parsed members
 * or the exact error text. Parsed replies also go through expires_at, which turns a lifetime into
 * a point in time. The last test covers token_error_text, which joins such an error text with a
 * code taken from the same body. Throughout, the body is treated as something that may hold
 * secrets and must not leak into messages.
 */
#include "oauth/token_response.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

TEST(TokenResponse, ReadsTheThreeMembers)
{
    auto full
        = read_token_response(R"({"token_type":"Bearer","access_token":"a","refresh_token":"r","expires_in":60})");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->access_token, "a");
    EXPECT_EQ(full->refresh_token, "r");
    EXPECT_EQ(full->expires_in, 60u);
    // The lifetime is added to the given time: 1000 + 60 = 1060.
    EXPECT_EQ(expires_at(*full, 1000), 1060u);

    // An empty access token is accepted as long as the member is a string, and null counts as
    // absent for the two optional members.
    auto bare = read_token_response(R"({"access_token":"","refresh_token":null,"expires_in":null})");
    ASSERT_TRUE(bare) << bare.error().message;
    EXPECT_EQ(bare->access_token, "");
    EXPECT_EQ(bare->refresh_token, std::nullopt);
    // Without a lifetime, 3600 is used: 1000 + 3600 = 4600.
    EXPECT_EQ(expires_at(*bare, 1000), 4600u);
}

TEST(TokenResponse, RefusesRepliesThatAreNotTokenResponsesWithoutQuotingThem)
{
    struct Case {
        const char* body;
        const char* error;
    };
    // A lifetime must be an unsigned JSON integer, so a quoted number, a negative one and a
    // fraction all fail. Byte positions count from 1: the cut-off body is 35 bytes long, so its
    // error is at 36, just past the end, and the empty body fails at 1.
    const Case cases[] = {
        { R"({"error":"invalid_grant"})", "missing field `access_token`" },
        { R"({"access_token":7})", "invalid type for `access_token`: expected a string" },
        { R"({"access_token":"a","expires_in":"60"})", "invalid type for `expires_in`: expected an unsigned integer" },
        { R"({"access_token":"a","expires_in":-1})", "invalid type for `expires_in`: expected an unsigned integer" },
        { R"({"access_token":"a","expires_in":1.5})", "invalid type for `expires_in`: expected an unsigned integer" },
        { R"({"access_token":"a","refresh_token":1})", "invalid type for `refresh_token`: expected a string" },
        { R"(["access_token"])", "invalid type: expected an object" },
        { R"({"access_token":"secret-token-value)", "invalid JSON at byte 36" },
        { "", "invalid JSON at byte 1" },
    };
    for (const auto& row : cases) {
        auto read = read_token_response(row.body);
        ASSERT_FALSE(read) << row.body;
        EXPECT_EQ(read.error().message, row.error) << row.body;
        EXPECT_EQ(read.error().message.find("secret"), std::string::npos);
    }
}

TEST(TokenErrorText, AddsOnlyAShortCleanServerCode)
{
    struct Case {
        std::string body;
        std::string text;
    };
    const std::string base = "Token parse error: missing field `access_token`";
    // A code is quoted up to 64 characters and dropped at 65. Letters, digits, spaces, hyphens and
    // underscores pass; a dot or a quotation mark drops the whole code instead of being stripped.
    // An empty code still adds the suffix, while a code that is not a string adds nothing.
    const Case cases[] = {
        { R"({"error":"invalid_grant"})", base + " (the server answered: invalid_grant)" },
        { R"({"error":"Invalid Client-ID_2"})", base + " (the server answered: Invalid Client-ID_2)" },
        { R"({"error":""})", base + " (the server answered: )" },
        { "{\"error\":\"" + std::string(64, 'a') + "\"}",
            base + " (the server answered: " + std::string(64, 'a') + ")" },
        { "{\"error\":\"" + std::string(65, 'a') + "\"}", base },
        { R"({"error":"bad token abc.def"})", base },
        { R"({"error":"say \"x\""})", base },
        { R"({"error":{"code":"x"}})", base },
        { R"({"error_description":"invalid_grant"})", base },
        { "<html>invalid_grant</html>", base },
    };
    for (const auto& row : cases)
        EXPECT_EQ(token_error_text("missing field `access_token`", row.body), row.text) << row.body;
}

} // namespace
} // namespace qb::oauth
