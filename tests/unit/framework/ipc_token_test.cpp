/*
 * Checks how a request from a page is let in and its arguments read. The token test compares a
 * header with the window's token; the others build a whole transport, parse it and, if parsing
 * succeeds, read an argument from the resulting command call. Excessive nesting fails the parse
 * itself, while a repeated member passes it and surfaces only when its argument is read.
 */
#include "framework/command_args.h"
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
    // The whole token must match, and an empty expected token matches nothing, even an equally
    // empty header, so a window without a token admits no request.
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

// A member given twice is never settled by a guess: the argument that holds
// it is refused by name when a command reads it.
TEST(IpcRequest, RepeatedMembersAreRefusedByTheArgumentThatHoldsThem)
{
    struct Case {
        const char* body;
        const char* key;
        std::string error; // empty: read
    };
    const std::string prefix = "invalid args `options` for command `start_job`: ";
    // The error names the repeated member, also when it is nested, but belongs to the top-level
    // argument around it: a repeated y inside other leaves options readable. The same key in two
    // list elements is no repeat, since each element is its own object.
    const Case cases[] = {
        { R"({"options":{"dryRun":true}})", "options", "" },
        { R"({"options":{"dryRun":true,"dryRun":false}})", "options", prefix + "duplicate field `dryRun`" },
        { R"({"options":{"a":{"x":1,"x":2}}})", "options", prefix + "duplicate field `x`" },
        { R"({"options":{},"options":{}})", "options", prefix + "duplicate field `options`" },
        { R"({"jobType":"backup","jobType":"migration"})", "jobType",
            "invalid args `jobType` for command `start_job`: duplicate field `jobType`" },
        { R"({"options":{},"other":{"y":1,"y":1}})", "options", "" },
        { R"({"list":[{"k":1},{"k":2}]})", "list", "" },
    };
    static const WindowCapabilities main_window { .label = "main", .all_commands = true };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string text = c.body;
        IpcTransport transport { "POST", "/__ipc/start_job",
            { { "content-type", "application/json" }, { "x-qb-token", "t" } }, Bytes(text.begin(), text.end()) };
        auto request = parse_ipc_request(transport, "t");
        ASSERT_TRUE(request.ok()) << request.error().message;
        // The parser's record of repeats is handed over along with the body, so that the argument
        // readers can refuse what it lists.
        CommandCall call { CallerScope("main", main_window), request->name, std::move(request->body),
            Responder([](Answer) {}), request->repeated };
        auto read = required_argument<Json>(call, c.key, record::read_any);
        EXPECT_EQ(read.ok() ? std::string() : read.error().message, c.error);
        // A repeated optional argument is an error too, not an absent one.
        auto optional = optional_argument<Json>(call, c.key, record::read_any);
        EXPECT_EQ(optional.ok() ? std::string() : optional.error().message, c.error);
    }
}

TEST(IpcRequest, ABodyNestedDeeperThanTheLimitIsRefused)
{
    // The object and its arrays nest 100,001 levels deep, far past 512.
    std::string text = R"({"options":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    IpcTransport transport { "POST", "/__ipc/start_job",
        { { "content-type", "application/json" }, { "x-qb-token", "t" } }, Bytes(text.begin(), text.end()) };
    auto request = parse_ipc_request(transport, "t");
    ASSERT_FALSE(request.ok());
    EXPECT_NE(request.error().message.find("nested deeper than 512 levels"), std::string::npos)
        << request.error().message;
}

} // namespace
} // namespace qb::framework
