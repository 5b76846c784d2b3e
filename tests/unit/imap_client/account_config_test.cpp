/*
 * Checks how read_account_config turns a JSON value into an account or an error message. The same
 * nine fields may come as an object with named keys or as an array read by position, and both
 * forms share the defaults for fields left out at the end. The tests compare whole error texts, so
 * the wording and the order in which fields are checked are part of what is pinned here.
 */
#include "imap_client/account_config.h"

#include <gtest/gtest.h>

namespace qb::imap_client {
namespace {

Json full_account()
{
    // The raw string passes p\"w to the JSON parser with its backslash, so the password read back
    // is p"w. displayName holds a nested object to show that an unknown key is skipped whatever
    // its value.
    return Json::parse(R"({"email":"ann@example.org","imapHost":"imap.example.org","imapPort":993,
        "encryption":"SSL/TLS","username":"ann","password":"p\"w","authMethod":"oauth2",
        "oauthAccessToken":"tok","skipCertCheck":true,"displayName":{"any":["thing"]}})");
}

TEST(AccountConfig, ReadsAllNineFieldsAndIgnoresOtherKeys)
{
    auto account = read_account_config(full_account());
    ASSERT_TRUE(account) << account.error().message;
    EXPECT_EQ(account->email, "ann@example.org");
    EXPECT_EQ(account->imap_host, "imap.example.org");
    EXPECT_EQ(account->imap_port, 993);
    EXPECT_EQ(account->encryption, "SSL/TLS");
    EXPECT_EQ(account->username, "ann");
    EXPECT_EQ(account->password, "p\"w");
    EXPECT_EQ(account->auth_method, "oauth2");
    EXPECT_EQ(account->oauth_access_token, "tok");
    EXPECT_TRUE(account->skip_cert_check);
}

TEST(AccountConfig, OptionalFieldsTakeTheirDefaults)
{
    // Empty strings, port 0 and the encryption "x" are accepted: the reader checks types and
    // ranges, not whether the account could connect. A null oauthAccessToken counts as absent.
    Json minimal = Json::parse(R"({"email":"e","imapHost":"","imapPort":0,"encryption":"x","username":"",
        "password":"","oauthAccessToken":null})");
    auto account = read_account_config(minimal);
    ASSERT_TRUE(account) << account.error().message;
    EXPECT_EQ(account->auth_method, "password");
    EXPECT_FALSE(account->oauth_access_token.has_value());
    EXPECT_FALSE(account->skip_cert_check);
    EXPECT_EQ(account->imap_port, 0);
}

TEST(AccountConfig, ReadsTheArrayFormWithSixToNineElements)
{
    // Six elements end at the password, so the last three fields take their defaults.
    auto six = read_account_config(Json::parse(R"(["e","h",143,"STARTTLS","u","p"])"));
    ASSERT_TRUE(six) << six.error().message;
    EXPECT_EQ(six->encryption, "STARTTLS");
    EXPECT_EQ(six->auth_method, "password");
    auto nine = read_account_config(Json::parse(R"(["e","h",143,"STARTTLS","u","p","oauth2","t",true])"));
    ASSERT_TRUE(nine) << nine.error().message;
    EXPECT_EQ(nine->oauth_access_token, "t");
    EXPECT_TRUE(nine->skip_cert_check);
}

TEST(AccountConfig, RefusesMalformedInputWithTheReaderText)
{
    struct Case {
        const char* name;
        const char* json;
        const char* error;
    };
    // The first row lacks both imapHost and username, and the error names the earlier one. 70000
    // is refused because a u16 ends at 65535, and 993.0 is refused although it is a whole number.
    // Null is an error for skipCertCheck and authMethod, unlike for oauthAccessToken. A wrong port
    // is quoted in the message, a wrong password is not.
    const Case cases[] = {
        { "first missing field in field order", R"({"email":"e","imapPort":1,"encryption":"","password":""})",
            "missing field `imapHost`" },
        { "port as a string", R"({"email":"e","imapHost":"h","imapPort":"993","encryption":"","username":"",
            "password":""})",
            "invalid type: string \"993\", expected u16" },
        { "port out of range", R"({"email":"e","imapHost":"h","imapPort":70000,"encryption":"","username":"",
            "password":""})",
            "invalid value: integer `70000`, expected u16" },
        { "port as a float", R"({"email":"e","imapHost":"h","imapPort":993.0,"encryption":"","username":"",
            "password":""})",
            "invalid type: floating point `993`, expected u16" },
        { "null skipCertCheck", R"({"email":"e","imapHost":"h","imapPort":1,"encryption":"","username":"",
            "password":"","skipCertCheck":null})",
            "invalid type: null, expected a boolean" },
        { "null authMethod", R"({"email":"e","imapHost":"h","imapPort":1,"encryption":"","username":"",
            "password":"","authMethod":null})",
            "invalid type: null, expected a string" },
        { "a password that is not text is not echoed", R"({"email":"e","imapHost":"h","imapPort":1,
            "encryption":"","username":"","password":987654})",
            "invalid type: expected a string" },
        { "array of five", R"(["e","h",1,"","u"])", "invalid length 5, expected struct AccountConfig with 9 elements" },
        { "array of ten", R"(["e","h",1,"","u","p","password",null,false,1])",
            "invalid length 10, expected struct AccountConfig with 9 elements" },
        { "not a record", R"("ann")", "invalid type: string, expected struct AccountConfig" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto account = read_account_config(Json::parse(row.json));
        // An accepted row ends the test here, because the next line needs an error to read.
        ASSERT_FALSE(account);
        EXPECT_EQ(account.error().message, row.error);
    }
}

} // namespace
} // namespace qb::imap_client
