#include "util/json.h"

#include <gtest/gtest.h>

using namespace qb;

TEST(Json, KeepsInsertionOrderAndReplacesInvalidUtf8)
{
    Json record;
    record["z"] = 1;
    record["a"] = std::string("x\xFFy");
    EXPECT_EQ(to_json_text(record), "{\"z\":1,\"a\":\"x\xEF\xBF\xBDy\"}");
}

TEST(Json, StrictReaderRefusesDuplicateKeysAtAnyDepth)
{
    EXPECT_TRUE(parse_json_strict(R"({"a":{"b":1},"c":{"b":2}})").ok());
    auto nested = parse_json_strict(R"({"a":{"b":1,"b":2}})");
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().message, "duplicate field `b`");
    EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":1})").ok());
    EXPECT_FALSE(parse_json("{} x").ok());
}
