/*
 * Checks that a request body is read whole up to a byte limit and refused above it, with a missing
 * stream counting as an empty body.
 */
#include "framework/gtk/request_body.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace qb::framework::gtk {
namespace {

Result<Bytes> read_bytes(std::size_t size, std::uint64_t limit)
{
    std::string data(size, 'x');
    // The stream gets its own heap copy and frees it with g_free, so the string may go first. For
    // size 0 g_memdup2 returns null, which with a length of 0 is an empty stream.
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(data.data(), data.size()), size, g_free);
    auto body = read_request_body(stream, limit);
    g_object_unref(stream);
    return body;
}

TEST(RequestBody, ReadsBodiesUpToTheLimitAndRefusesOneByteMore)
{
    constexpr std::uint64_t limit = 600 * 1024; // more than two read chunks
    struct Case {
        const char* name;
        std::size_t size;
        bool accepted;
    };
    const Case cases[] = {
        { "empty", 0, true },
        { "small", 17, true },
        { "one below the limit", limit - 1, true },
        { "at the limit", limit, true },
        { "one above the limit", limit + 1, false },
        { "far above the limit", 4 * limit, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = read_bytes(c.size, limit);
        // A refusal is an error, not a body cut off at the limit.
        ASSERT_EQ(body.ok(), c.accepted);
        if (c.accepted)
            EXPECT_EQ(body->size(), c.size);
        else
            EXPECT_EQ(body.error().message, "TOO_LARGE");
    }
}

TEST(RequestBody, NoStreamIsAnEmptyBody)
{
    auto body = read_request_body(nullptr, 10);
    ASSERT_TRUE(body.ok());
    EXPECT_TRUE(body->empty());
}

} // namespace
} // namespace qb::framework::gtk
