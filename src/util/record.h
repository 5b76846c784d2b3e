#pragma once

#include "util/json.h"
#include "util/record_values.h"
#include "util/result.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace qb::record {

// A record is read from JSON and written to it through one table of its
// fields: the JSON key, the member and the member's codec, in the order the
// record is written. The table is the record's only reader and writer.
//
// A codec turns one JSON value into a C++ value and back. The codecs below
// cover plain values, lists, maps, nullable values and enumerations; a
// record's table is itself the codec of that record, so records nest.
template <class C>
concept Codec = requires(const C& codec, const Json& json, const typename C::Value& value)
{
    {
        codec.read(json)
        } -> std::same_as<Result<typename C::Value>>;
    {
        codec.write(value)
        } -> std::same_as<Json>;
};

// A record read from a parsed document (PositionedJson) says in its errors
// where the value it refuses stands, as the parser's errors do: a missing
// field at the record holding it, a value of the wrong type or out of range
// at that value. The codecs that hold other values (lists, maps, nullable
// values, records) take the document and pass it on; the errors of the
// others are placed by their caller.

// `error` placed at `value`, when reading from a document.
inline Error refused_at(const Json& value, Error error, const PositionedJson* document)
{
    return document ? document->at(value, std::move(error)) : error;
}

// `value` read through `codec`, its error placed.
template <Codec C>
Result<typename C::Value> read_placed(const C& codec, const Json& value, const PositionedJson* document)
{
    if constexpr (requires { codec.read(value, document); })
        return codec.read(value, document);
    else {
        auto read = codec.read(value);
        if (!read.ok())
            return refused_at(value, read.release_error(), document);
        return read;
    }
}

// Strings, booleans, integers (record_values.h) and JSON kept as it is.
template <class T>
struct Plain {
    using Value = T;

    Result<T> read(const Json& value) const
    {
        if constexpr (std::is_same_v<T, std::string>)
            return read_string(value);
        else if constexpr (std::is_same_v<T, bool>)
            return read_bool(value);
        else if constexpr (std::is_same_v<T, std::uint16_t>)
            return read_u16(value);
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return read_u32(value);
        else if constexpr (std::is_same_v<T, std::uint64_t>)
            return read_u64(value);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return read_i64(value);
        else if constexpr (std::is_same_v<T, int>)
            return read_i32(value);
        else {
            static_assert(std::is_same_v<T, Json>, "no plain codec for this type");
            return read_any(value);
        }
    }
    Json write(const T& value) const { return Json(value); }
};

// A JSON array of items.
template <Codec Item>
struct ListOf {
    using Value = std::vector<typename Item::Value>;
    Item item {};

    Result<Value> read(const Json& value, const PositionedJson* document = nullptr) const
    {
        if (!value.is_array())
            return refused_at(value, invalid_type(value, "a sequence"), document);
        Value items;
        for (const auto& element : value)
            items.push_back(QB_TRY(read_placed(item, element, document)));
        return items;
    }
    Json write(const Value& items) const
    {
        Json array = Json::array();
        for (const auto& element : items)
            array.push_back(item.write(element));
        return array;
    }
};

// A JSON object whose keys are names of the caller's choosing (folder
// names, entry names), each holding one item; written in key order.
template <Codec Item>
struct MapOf {
    using Value = std::map<std::string, typename Item::Value>;
    Item item {};

    Result<Value> read(const Json& value, const PositionedJson* document = nullptr) const
    {
        if (!value.is_object())
            return refused_at(value, invalid_type(value, "a map"), document);
        Value items;
        for (const auto& [key, element] : value.items())
            items.insert_or_assign(key, QB_TRY(read_placed(item, element, document)));
        return items;
    }
    Json write(const Value& items) const
    {
        Json object = Json::object();
        for (const auto& [key, element] : items)
            object[key] = item.write(element);
        return object;
    }
};

// An optional value: null (or an absent key, see Presence) means none.
template <Codec Inner>
struct Nullable {
    using Value = std::optional<typename Inner::Value>;
    Inner inner {};

    Result<Value> read(const Json& value, const PositionedJson* document = nullptr) const
    {
        if (value.is_null())
            return Value();
        return Value(QB_TRY(read_placed(inner, value, document)));
    }
    Json write(const Value& value) const { return value ? inner.write(*value) : Json(nullptr); }
};

// An enumeration written as its name, read from the name or, as serde reads
// a unit variant, from an object whose one member is the name holding null.
// Names are compared exactly.
template <class E, std::size_t N>
struct Variants {
    using Value = E;
    std::string_view type_name; // "JobType": "expected enum JobType"
    std::array<std::pair<std::string_view, E>, N> names;

    std::string_view name_of(E value) const
    {
        for (const auto& [name, known] : names) {
            if (known == value)
                return name;
        }
        return names.front().first;
    }

    Result<E> read(const Json& value) const
    {
        if (value.is_string())
            return named(value.get_ref<const std::string&>());
        if (!value.is_object() || value.size() != 1)
            return Error(
                "invalid type: " + std::string(value.type_name()) + ", expected enum " + std::string(type_name));
        auto member = value.begin();
        E variant = QB_TRY(named(member.key()));
        if (!member.value().is_null())
            return Error("invalid type: " + std::string(member.value().type_name()) + ", expected unit variant");
        return variant;
    }
    Json write(E value) const { return std::string(name_of(value)); }

private:
    Result<E> named(std::string_view text) const
    {
        for (const auto& [name, known] : names) {
            if (name == text)
                return known;
        }
        std::string expected;
        for (const auto& [name, known] : names)
            expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
        return Error("unknown variant `" + std::string(text) + "`, expected one of " + expected);
    }
};

template <class E, std::size_t N>
Variants(std::string_view, std::array<std::pair<std::string_view, E>, N>) -> Variants<E, N>;

// The codec a member's type gets unless its field names another.
template <class T>
struct DefaultCodec {
    using type = Plain<T>;
};
template <class T>
struct DefaultCodec<std::optional<T>> {
    using type = Nullable<typename DefaultCodec<T>::type>;
};
template <class T>
struct DefaultCodec<std::vector<T>> {
    using type = ListOf<typename DefaultCodec<T>::type>;
};
template <class T>
struct DefaultCodec<std::map<std::string, T>> {
    using type = MapOf<typename DefaultCodec<T>::type>;
};

// Whether reading needs the key, and whether writing always gives it.
enum class Presence {
    required, // a record without the key is refused: "missing field `<key>`"
    defaulted, // without the key the member keeps the record's default
    left_out_when_empty, // as defaulted; an empty optional is written by leaving the key out
};

template <class Record, class Member, Codec C>
struct Field {
    std::string_view name;
    Member Record::*member;
    C codec;
    Presence presence = Presence::required;
};

template <class Record, class Member>
constexpr auto field(std::string_view name, Member Record::*member, Presence presence = Presence::required)
{
    using C = typename DefaultCodec<Member>::type;
    return Field<Record, Member, C> { name, member, C {}, presence };
}

template <class Record, class Member, Codec C>
constexpr auto field(std::string_view name, Member Record::*member, C codec, Presence presence = Presence::required)
{
    return Field<Record, Member, C> { name, member, codec, presence };
}

template <Codec Item>
constexpr ListOf<Item> list(Item item)
{
    return { item };
}

template <Codec Item>
constexpr MapOf<Item> map(Item item)
{
    return { item };
}

template <Codec Inner>
constexpr Nullable<Inner> nullable(Inner inner)
{
    return { inner };
}

// How a record's reader goes through a document, and how it words what it
// refuses. Keys the table does not name are ignored.
struct ReadRules {
    enum class Order {
        // Values in the document's order, so that a wrong value is reported
        // before a missing field, as a streaming reader would; the missing
        // field named is the first in the table.
        document,
        // Field by field in the table's order.
        table,
    };
    Order order = Order::document;
    // Whether a value's error begins "field `<key>`: ".
    bool name_fields = false;
    // Whether an array holding the values in the table's order is read too,
    // as serde reads a struct from a sequence: the required fields (which
    // must lead the table) and any of the others after them.
    bool sequence_form = false;
};

// A record's field table: its reader and its writer. `name` is the record's
// name in errors ("invalid type: string, expected struct JobOptions").
template <class Record, class... Fields>
class Table {
public:
    using Value = Record;

    constexpr Table(std::string_view name, ReadRules rules, Fields... fields)
        : m_name(name)
        , m_rules(rules)
        , m_fields(fields...)
    {
    }

    Result<Record> read(const Json& value, const PositionedJson* document = nullptr) const
    {
        if (m_rules.sequence_form && value.is_array())
            return read_sequence(value, document);
        if (!value.is_object())
            return refused_at(value,
                Error("invalid type: " + std::string(value.type_name()) + ", expected struct " + std::string(m_name)),
                document);
        Record record {};
        if (m_rules.order == ReadRules::Order::table) {
            QB_TRY(each_field([&](const auto& field, std::size_t) -> Result<void> {
                auto found = value.find(std::string(field.name));
                if (found == value.end())
                    return field.presence == Presence::required ? refused_at(value, missing(field.name), document)
                                                                : Result<void>();
                return read_field(field, *found, record, document);
            }));
            return record;
        }
        std::array<bool, sizeof...(Fields)> present {};
        for (auto member = value.begin(); member != value.end(); ++member) {
            QB_TRY(each_field([&](const auto& field, std::size_t index) -> Result<void> {
                if (field.name != member.key())
                    return {};
                present[index] = true;
                return read_field(field, member.value(), record, document);
            }));
        }
        QB_TRY(each_field([&](const auto& field, std::size_t index) -> Result<void> {
            return field.presence == Presence::required && !present[index]
                ? refused_at(value, missing(field.name), document)
                : Result<void>();
        }));
        return record;
    }

    Json write(const Record& record) const
    {
        Json json = Json::object();
        std::ignore = each_field([&](const auto& field, std::size_t) -> Result<void> {
            const auto& member = record.*field.member;
            if constexpr (requires { member.has_value(); }) {
                if (field.presence == Presence::left_out_when_empty && !member.has_value())
                    return {};
            }
            json[std::string(field.name)] = field.codec.write(member);
            return {};
        });
        return json;
    }

private:
    static Error missing(std::string_view name) { return Error("missing field `" + std::string(name) + "`"); }

    template <class Visit>
    Result<void> each_field(Visit&& visit) const
    {
        return [&]<std::size_t... Index>(std::index_sequence<Index...>)
        {
            Result<void> outcome;
            std::ignore = ((outcome = visit(std::get<Index>(m_fields), Index), outcome.ok()) && ...);
            return outcome;
        }
        (std::index_sequence_for<Fields...> {});
    }

    template <class F>
    Result<void> read_field(const F& field, const Json& value, Record& record, const PositionedJson* document) const
    {
        auto read = read_placed(field.codec, value, document);
        if (!read.ok())
            return m_rules.name_fields ? read.error().with_context("field `" + std::string(field.name) + "`")
                                       : read.release_error();
        record.*field.member = read.release_value();
        return {};
    }

    Result<Record> read_sequence(const Json& value, const PositionedJson* document) const
    {
        std::size_t required = 0;
        std::ignore = each_field([&](const auto& field, std::size_t) -> Result<void> {
            required += field.presence == Presence::required ? 1 : 0;
            return {};
        });
        if (value.size() < required || value.size() > sizeof...(Fields))
            return refused_at(value,
                Error("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(m_name)
                    + " with " + std::to_string(sizeof...(Fields)) + " elements"),
                document);
        Record record {};
        QB_TRY(each_field([&](const auto& field, std::size_t index) -> Result<void> {
            return index < value.size() ? read_field(field, value[index], record, document) : Result<void>();
        }));
        return record;
    }

    std::string_view m_name;
    ReadRules m_rules;
    std::tuple<Fields...> m_fields;
};

// The record is the first field's: record::Table fields { "Name", {}, record::field(…), … };
template <class Record, class Member, class C, class... Fields>
Table(std::string_view, ReadRules, Field<Record, Member, C>, Fields...)
    -> Table<Record, Field<Record, Member, C>, Fields...>;

} // namespace qb::record
