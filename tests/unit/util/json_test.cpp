/*
 * Covers writing JSON and three readers: plain, strict, which refuses a key repeated within one
 * object, and positioned, which also remembers where values end. A caller parses, walks the tree
 * from `value()` and passes a reference found there to `at`, which appends line and column to an
 * error. The readers share one nesting limit.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace qb;

TEST(Json, KeepsInsertionOrderAndReplacesInvalidUtf8)
{
    Json record;
    record["z"] = 1;
    // 0xFF cannot occur in UTF-8, so the writer puts U+FFFD, bytes EF BF BD, in its place.
    record["a"] = std::string("x\xFFy");
    EXPECT_EQ(to_json_text(record), "{\"z\":1,\"a\":\"x\xEF\xBF\xBDy\"}");
}

TEST(Json, StrictReaderRefusesDuplicateKeysAtAnyDepth)
{
    // The two `b` keys stand in different objects, so they do not clash.
    EXPECT_TRUE(parse_json_strict(R"({"a":{"b":1},"c":{"b":2}})").ok());
    auto nested = parse_json_strict(R"({"a":{"b":1,"b":2}})");
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().message, "duplicate field `b`");
    EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":1})").ok());
    auto empty_key = parse_json_strict(R"({"":1,"":2})");
    ASSERT_FALSE(empty_key.ok());
    EXPECT_EQ(empty_key.error().message, "duplicate field ``");
    EXPECT_FALSE(parse_json("{} x").ok());
}

TEST(Json, PositionedDocumentPlacesEachValueAtItsLastByte)
{
    // Columns count from 1: in the first line `[` is at 7, `12` fills 8 and 9, the string runs
    // from 12 to 17 and `]` is at 18.
    auto document = parse_json_strict_positioned("{\"a\": [12, \"x\\\"y\"],\n"
                                                 "  \"b\": {\"c\": null},\n"
                                                 "\"d\": 7\n"
                                                 "}");
    ASSERT_TRUE(document.ok()) << document.error().message;
    const Json& root = document->value();
    struct Case {
        const char* name;
        // A reference, since `at` finds a value by identity and a copy would have no position.
        const Json& value;
        const char* error;
    };
    const Case cases[] = {
        { "the document", root, "e at line 4, column 1" },
        { "a list", root["a"], "e at line 1, column 18" },
        { "a number inside a list", root["a"][0], "e at line 1, column 9" },
        { "a string with an escape", root["a"][1], "e at line 1, column 17" },
        { "an object", root["b"], "e at line 2, column 18" },
        { "a literal", root["b"]["c"], "e at line 2, column 17" },
        { "a number before a line feed", root["d"], "e at line 3, column 6" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(document->at(row.value, Error("e")).message, row.error);
    }
    // Equal to the 12 in the list but not part of the document, so the error comes back unchanged.
    Json elsewhere = 12;
    EXPECT_EQ(document->at(elsewhere, Error("e")).message, "e");

    // A number ends only where the next byte or the end of the text shows it; both must give the
    // column of the `2`.
    for (const char* number : { "42", "42 " }) {
        auto alone = parse_json_strict_positioned(number);
        ASSERT_TRUE(alone.ok());
        EXPECT_EQ(alone->at(alone->value(), Error("e")).message, "e at line 1, column 2");
    }
    // The byte the parser reads past a number can be the text's last.
    auto closed = parse_json_strict_positioned("[42]");
    ASSERT_TRUE(closed.ok());
    EXPECT_EQ(closed->at(closed->value()[0], Error("e")).message, "e at line 1, column 3");
}

TEST(Json, PositionedDocumentRefusesDuplicateKeysWhereTheyStand)
{
    // The second `"a"` fills columns 2 to 4 of its line, and the error names its closing quote.
    auto repeated = parse_json_strict_positioned("{\"a\": 1,\n \"a\": 2}");
    ASSERT_FALSE(repeated.ok());
    EXPECT_EQ(repeated.error().message, "duplicate field `a` at line 2, column 4");
    auto broken = parse_json_strict_positioned("{\"a\": 1,\n x}");
    ASSERT_FALSE(broken.ok());
    // A syntax error keeps the strict reader's text, with no second position added.
    EXPECT_EQ(broken.error().message, parse_json_strict("{\"a\": 1,\n x}").error().message);
    EXPECT_NE(broken.error().message.find("at line 2, column 2"), std::string::npos);
}

TEST(Json, PositionedDocumentFindsAValueBehindDeepNesting)
{
    // The deepest array opens at the limit's last level (the outer one is level 0).
    const std::size_t depth = max_json_depth - 1;
    auto document = parse_json_strict_positioned("[" + std::string(depth, '[') + std::string(depth, ']') + ", 1]");
    ASSERT_TRUE(document.ok()) << document.error().message;
    // The outer bracket, the `depth` pairs, a comma and a space take 2 * depth + 3 columns, so the
    // `1` stands one further.
    EXPECT_EQ(
        document->at(document->value()[1], Error("e")).message, "e at line 1, column " + std::to_string(2 * depth + 4));
}

TEST(Json, EveryReaderRefusesNestingDeeperThanTheLimit)
{
    // An object holding arrays `depth` deep, its deepest opening at level `depth`.
    auto nested
        = [](int depth) { return "{\"x\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"y\": 1}"; };
    const std::pair<const char*, std::function<Result<Json>(std::string_view)>> readers[] = {
        { "plain", parse_json },
        { "strict", parse_json_strict },
        { "positioned",
            [](std::string_view text) -> Result<Json> { return QB_TRY(parse_json_strict_positioned(text)).value(); } },
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        // The outer object is level 0, so `max_json_depth - 1` arrays just fit; one more, the
        // first depth tried below, must be refused.
        EXPECT_TRUE(read(nested(max_json_depth - 1)).ok());
        // Deep enough to overflow the stack, were it built.
        for (int depth : { max_json_depth, 100000 }) {
            auto refused = read(nested(depth));
            ASSERT_FALSE(refused.ok());
            EXPECT_NE(refused.error().message.find("nested deeper than 512 levels"), std::string::npos)
                << refused.error().message;
        }
    }
}
