/*
 * Searches and replaces in byte strings that are not valid UTF-8, and expects the valid parts to
 * match as usual while invalid bytes match nothing, act as word boundaries and pass through
 * unchanged.
 */
#include "util/regex.h"

#include <gtest/gtest.h>

#include <string>

using qb::Regex;

TEST(Regex, AnyBytesAreSafeAndTheValidPartsStillMatch)
{
    const Regex keyword(R"(\b(password)\b\s*=\s*(\S+))", true);
    struct Case {
        const char* name;
        std::string subject;
        const char* value; // nullptr: no match
    };
    // The explicit length of 22 keeps the text after the NUL, where a plain C string would end.
    const Case cases[] = {
        { "lead byte before the keyword", "\xE6password=hunter2", "hunter2" },
        { "truncated sequence at the end", "password=abc\xF0\x9F", "abc" },
        { "lone continuation bytes", "\x80\x80 PASSWORD = x \xBF", "x" },
        { "overlong encoding", "\xC0\xAFpassword=y", "y" },
        { "surrogate encoded in UTF-8", "\xED\xA0\x80password=z", "z" },
        { "nothing valid", "\xFF\xFE\xFD", nullptr },
        { "NUL inside", std::string("pass\0word=x password=w", 22), "w" },
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        auto match = keyword.search(test_case.subject);
        ASSERT_EQ(match.has_value(), test_case.value != nullptr);
        if (match) {
            EXPECT_EQ(*match->group(2), test_case.value);
        }
    }
    // Replacing steps over invalid bytes without losing or repeating them.
    const std::string subject = "a\xE6\x80"
                                "b\xF0";
    // `x*` matches the empty string, so dashes go in but nothing is taken out; without them the
    // subject must be whole.
    auto replaced = Regex("x*").replace_all(subject, "-");
    std::erase(replaced, '-');
    EXPECT_EQ(replaced, subject);
    // `.` takes `z` and the two-byte `ä` as one character each and leaves the stray 0xE6.
    EXPECT_EQ(Regex(".").replace_all("\xE6z\xC3\xA4", "."), "\xE6..");
}
