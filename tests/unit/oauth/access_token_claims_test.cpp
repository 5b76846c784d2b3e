/*
 * Checks that email_from_access_token finds an address in the middle part of a dotted token,
 * decoded as URL-safe base64 and read as JSON. Whatever cannot be decoded or holds no address
 * gives an empty string, not an error.
 */
#include "oauth/access_token_claims.h"

#include "util/base64.h"

#include <gtest/gtest.h>

namespace qb::oauth {
namespace {

std::string token(const std::string& payload)
{
    return "header." + base64::encode(payload, base64::Alphabet::url_safe, base64::Padding::without_padding) + ".sig";
}

TEST(AccessTokenClaims, TakesTheFirstPresentAddressClaim)
{
    struct Case {
        const char* name;
        std::string token;
        std::string email;
    };
    // The first claim present decides, in the order email, preferred_username, upn: a null email
    // gives "" and upn is not tried. The payload with a@b has 13 bytes, one over a multiple of 3,
    // so its encoding lacks two padding signs; ab@c makes 14 and lacks one.
    const Case cases[] = {
        { "email", token(R"({"email":"a@x","upn":"u@x"})"), "a@x" },
        { "preferred_username", token(R"({"preferred_username":"p@x","upn":"u@x"})"), "p@x" },
        { "upn only", token(R"({"upn":"u@x"})"), "u@x" },
        { "present but null", token(R"({"email":null,"upn":"u@x"})"), "" },
        { "present but a number", token(R"({"preferred_username":5,"upn":"u@x"})"), "" },
        { "url-safe characters", token(R"({"upn":"ü>>?@x"})"), "ü>>?@x" },
        { "padding of two", token(R"({"upn":"a@b"})"), "a@b" },
        { "padding of one", token(R"({"upn":"ab@c"})"), "ab@c" },
        { "no dots", "opaque-token", "" },
        { "two parts", "header." + token(R"({"upn":"u@x"})").substr(7, std::string::npos), "u@x" },
        { "not base64", "h.!!!.s", "" },
        { "not JSON", token("not json"), "" },
        { "not an object", token(R"(["upn"])"), "" },
        { "none of the claims", token(R"({"sub":"x"})"), "" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(email_from_access_token(row.token), row.email) << row.name;
}

} // namespace
} // namespace qb::oauth
