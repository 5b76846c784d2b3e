/*
 * Tests tables that tie struct members to JSON keys and drive both writing and reading.
 * `box_fields` uses the default rules and nests `item_fields` as a list; `pair_fields` turns on
 * table order, field names in errors and reading from arrays. An absent field that is not required
 * keeps the struct's own default. A read that is also given the positioned document adds the place
 * of the fault to the end of the same message.
 */
#include "util/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qb::record {
namespace {

enum class Colour { red, blue };

constexpr Variants<Colour, 2> colour_codec { "Colour", { { { "red", Colour::red }, { "blue", Colour::blue } } } };

struct Item {
    std::string name;
    std::uint32_t count = 0;
};

// `sealed` defaults to true, so an absent key can be told from one read as false.
struct Box {
    std::string label;
    std::uint16_t size = 0;
    std::vector<Item> items;
    std::optional<std::string> note;
    std::optional<std::uint64_t> weight;
    Colour colour = Colour::red;
    std::map<std::string, bool> flags;
    bool sealed = true;
};

// Comes before `box_fields`, which refers to it. A field without a presence argument is required,
// so an item needs `name` but not `count`.
constexpr Table item_fields { "Item", {}, field("name", &Item::name),
    field("count", &Item::count, Presence::defaulted) };

// An empty `note` is left out of the output, while an empty `weight` is written as null, as it is
// merely defaulted.
constexpr Table box_fields { "Box", {}, field("label", &Box::label), field("size", &Box::size),
    field("items", &Box::items, list(item_fields)), field("note", &Box::note, Presence::left_out_when_empty),
    field("weight", &Box::weight, Presence::defaulted),
    field("colour", &Box::colour, colour_codec, Presence::defaulted), field("flags", &Box::flags, Presence::defaulted),
    field("sealed", &Box::sealed, Presence::defaulted) };

TEST(RecordTable, WritesEveryFieldInTableOrderAndReadsItBack)
{
    // `z` is given before `a`, but std::map sorts its keys, so the flags are written as `a`, `z`.
    Box box { "b", 7, { { "x", 2 } }, std::nullopt, 12, Colour::blue, { { "z", true }, { "a", false } }, false };
    Json written = box_fields.write(box);
    EXPECT_EQ(to_json_text(written),
        R"({"label":"b","size":7,"items":[{"name":"x","count":2}],"weight":12,"colour":"blue",)"
        R"("flags":{"a":false,"z":true},"sealed":false})");
    auto read = box_fields.read(written);
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Box has no equality operator, so what was read is compared by writing it again.
    EXPECT_EQ(box_fields.write(*read), written);
    box.note = "n";
    box.weight.reset();
    EXPECT_NE(to_json_text(box_fields.write(box)).find(R"("items":[{"name":"x","count":2}],"note":"n","weight":null,)"),
        std::string::npos);
}

TEST(RecordTable, AbsentOptionalFieldsKeepTheirDefaultsAndOtherKeysAreIgnored)
{
    // The keys stand out of table order, `other` has no field, and null for `note` reads as empty.
    auto read
        = box_fields.read(Json::parse(R"({"size":1,"items":[{"name":"i"}],"other":[1],"label":"l","note":null})"));
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->label, "l");
    EXPECT_EQ(read->items[0].count, 0u);
    EXPECT_FALSE(read->note);
    EXPECT_EQ(read->colour, Colour::red);
    EXPECT_TRUE(read->sealed);
}

TEST(RecordTable, RefusalsNameWhatIsWrong)
{
    struct Case {
        const char* name;
        const char* json;
        const char* error;
        // Read from a positioned document, the error ends with where the
        // refused value (or the record missing a field) ends.
        const char* where;
    };
    // By default a bad value wins over a missing field: with `label` absent and `size` a string,
    // the error is about `size`. For an item without `name` the place is the item's own closing
    // brace at column 41, not the end of the list.
    const Case cases[] = {
        { "not an object", R"([1])", "invalid type: array, expected struct Box", " at line 1, column 3" },
        { "first missing field of the table", R"({"items":[]})", "missing field `label`", " at line 1, column 12" },
        { "a wrong value before a missing field", R"({"items":[],"size":"1"})",
            "invalid type: string \"1\", expected u16", " at line 1, column 22" },
        { "a value out of range", R"({"label":"","size":70000,"items":[]})",
            "invalid value: integer `70000`, expected u16", " at line 1, column 24" },
        { "a list that is not one", R"({"label":"","size":1,"items":{}})", "invalid type: map, expected a sequence",
            " at line 1, column 31" },
        { "an item of a list", R"({"label":"","size":1,"items":[{"count":1}]})", "missing field `name`",
            " at line 1, column 41" },
        { "an unknown variant", R"({"label":"","size":1,"items":[],"colour":"green"})",
            "unknown variant `green`, expected one of `red`, `blue`", " at line 1, column 48" },
        { "a variant with a value", R"({"label":"","size":1,"items":[],"colour":{"red":1}})",
            "invalid type: number, expected unit variant", " at line 1, column 50" },
        { "a map that is not one", R"({"label":"","size":1,"items":[],"flags":[]})",
            "invalid type: sequence, expected a map", " at line 1, column 42" },
        { "an item of a map", R"({"label":"","size":1,"items":[],"flags":{"a":1}})",
            "invalid type: integer `1`, expected a boolean", " at line 1, column 46" },
        { "an optional value", R"({"label":"","size":1,"items":[],"weight":-3})",
            "invalid value: integer `-3`, expected u64", " at line 1, column 43" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto read = box_fields.read(Json::parse(row.json));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, row.error);
        auto document = parse_json_strict_positioned(row.json);
        ASSERT_TRUE(document.ok()) << document.error().message;
        // The value must come from the very document passed along, since positions are looked up
        // for that tree's own values.
        auto placed = box_fields.read(document->value(), &*document);
        ASSERT_FALSE(placed.ok());
        EXPECT_EQ(placed.error().message, std::string(row.error) + row.where);
    }
    // An object with the variant as its key is accepted when its value is null, unlike `{"red":1}`
    // in the table above.
    auto variant = box_fields.read(Json::parse(R"({"label":"","size":1,"items":[],"colour":{"blue":null}})"));
    ASSERT_TRUE(variant.ok()) << variant.error().message;
    EXPECT_EQ(variant->colour, Colour::blue);
}

struct Pair {
    std::string first;
    std::uint32_t second = 0;
    bool third = false;
};

// With these rules `first` is checked before `second` wherever they stand in the text, errors
// about a value begin with the field's name, and an array can supply the fields by position.
constexpr Table pair_fields { "Pair", { .order = ReadRules::Order::table, .name_fields = true, .sequence_form = true },
    field("first", &Pair::first), field("second", &Pair::second), field("third", &Pair::third, Presence::defaulted) };

TEST(RecordTable, TableOrderNamesTheFieldAndSequencesReadInFieldOrder)
{
    // `second` is wrong as well, but table order comes to the absent `first` before it; the
    // default rules would report the wrong value.
    auto missing_first = pair_fields.read(Json::parse(R"({"second":"x"})"));
    ASSERT_FALSE(missing_first.ok());
    EXPECT_EQ(missing_first.error().message, "missing field `first`");
    auto named = pair_fields.read(Json::parse(R"({"second":-1,"first":"a"})"));
    ASSERT_FALSE(named.ok());
    EXPECT_EQ(named.error().message, "field `second`: invalid value: integer `-1`, expected u32");
    auto document = parse_json_strict_positioned(R"({"second":-1,"first":"a"})");
    ASSERT_TRUE(document.ok());
    auto placed = pair_fields.read(document->value(), &*document);
    ASSERT_FALSE(placed.ok());
    // The field comes first, then the fault, then the place: `-1` fills columns 11 and 12.
    EXPECT_EQ(placed.error().message, "field `second`: invalid value: integer `-1`, expected u32 at line 1, column 12");

    auto sequence = pair_fields.read(Json::parse(R"(["a",2])"));
    ASSERT_TRUE(sequence.ok()) << sequence.error().message;
    EXPECT_EQ(sequence->second, 2u);
    EXPECT_FALSE(sequence->third);
    // One element lacks the required `second`, and four exceed the three fields. The check of 15
    // characters stops at the space and leaves what follows it open.
    for (const char* json : { R"(["a"])", R"(["a",2,true,4])" }) {
        auto refused = pair_fields.read(Json::parse(json));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message.substr(0, 15), "invalid length ");
        EXPECT_NE(refused.error().message.find("expected struct Pair with 3 elements"), std::string::npos);
    }
    // These elements would fit `label`, `size` and `items` in order, but the Box table does not
    // turn on the sequence form.
    EXPECT_FALSE(box_fields.read(Json::parse(R"(["b",1,[]])")).ok());
}

} // namespace
} // namespace qb::record
