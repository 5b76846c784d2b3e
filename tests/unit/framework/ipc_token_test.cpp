#include "framework/ipc_request.h"

#include <gtest/gtest.h>

namespace qb::framework {
namespace {

TEST(IpcToken, MatchesOnlyTheWindowsOwnToken)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> headers;
        std::string expected;
        bool matches;
    };
    const Case cases[] = {
        { "same token", { { "x-qb-token", "abc123" } }, "abc123", true },
        { "other token", { { "x-qb-token", "abc124" } }, "abc123", false },
        { "prefix of the token", { { "x-qb-token", "abc" } }, "abc123", false },
        { "no header", {}, "abc123", false },
        { "empty expected token", { { "x-qb-token", "" } }, "", false },
        { "other header name", { { "x-token", "abc123" } }, "abc123", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc_token_matches(c.headers, c.expected), c.matches);
    }
}

} // namespace
} // namespace qb::framework
