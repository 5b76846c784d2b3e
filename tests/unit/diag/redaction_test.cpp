#include "diag/redaction.h"

#include <gtest/gtest.h>

using qb::diag::redact_log_line;
using qb::diag::redact_secrets;

namespace {

struct Case {
    const char* line;
    const char* expected;
};

} // namespace

TEST(RedactSecrets, MasksImapsyncOptionsAndLongBase64)
{
    const Case cases[] = {
        { "imapsync --password1 hunter2 --user2 bob", "imapsync --password? [REDACTED] --user2 bob" },
        { "--oauthaccesstoken2 ya29.abc x", "--oauthaccesstoken? [REDACTED] x" },
        { "--secret s3cr3t", "--secret? [REDACTED]" },
        { "Taking string dXNlcj1ib2JAZXhhbXBsZS5jb20BYXV0aD1CZWFyZXIgeWEyOS5hYmNkZWZnaGlqa2xtbm9w as the token",
            "Taking string [REDACTED] as the token" },
        { "Taking string c2hvcnQ= as", "Taking string c2hvcnQ= as" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_secrets(c.line), c.expected) << c.line;
}

TEST(RedactLogLine, MasksValuesAfterSecretKeywords)
{
    const Case cases[] = {
        { "password=hunter2 next", "password=[REDACTED] next" },
        { R"(password: "two words" rest)", "password: [REDACTED] rest" },
        { R"({"password":"x","user":"bob"})", R"({"password":[REDACTED],"user":"bob"})" },
        { "PassWord=abc", "PassWord=[REDACTED]" },
        { "passwords are fine", "passwords are fine" },
        { "authorization: bearer TOKEN123", "authorization: bearer [REDACTED]" },
        { "Authorization: Bearer", "Authorization: Bearer" },
        // Every scheme word keeps its credentials masked, Basic included.
        { "Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization: Basic [REDACTED]" },
        { "authorization=Digest username", "authorization=Digest [REDACTED]" },
        { "Authorization: dXNlcjpwYXNzd29yZA==", "Authorization: [REDACTED]" },
        { "Authorization: Basic", "Authorization: [REDACTED]" },
        { "token 'a b' end", "token [REDACTED] end" },
        // Identifier-prefixed names hide the keyword from a word boundary.
        { "client_secret=XYZ123", "client_secret=[REDACTED]" },
        { "id_token=abc&x=1", "id_token=[REDACTED]" },
        { R"("refresh_token": "r1")", R"("refresh_token": [REDACTED])" },
        { "imapsync --password1 hunter2", "imapsync --password? [REDACTED]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_log_line(c.line), c.expected) << c.line;
}

TEST(RedactLogLine, MasksSecretsBesideBytesThatAreNotUtf8)
{
    const Case cases[] = {
        { "\xE6password=hunter2", "\uFFFDpassword=[REDACTED]" },
        { "password=\xE6hunter2 next", "password=[REDACTED] next" },
        { "\xF0\x9F\x98 token \xC3x", "\uFFFD token [REDACTED]" },
        { "\xFF\xFE", "\uFFFD\uFFFD" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_log_line(c.line), c.expected) << c.line;
}

TEST(RedactLogLine, MasksJsonWebTokensAnywhere)
{
    EXPECT_EQ(redact_log_line("got eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF2Q here"), "got [REDACTED] here");
    EXPECT_EQ(redact_log_line("eyJshort.abc.def stays"), "eyJshort.abc.def stays");
}
