/*
 * Turns one JSON value into a C++ value of a fixed type, or into an error text that says what was
 * found and what was expected. The typed readers check the JSON kind first and the integer readers
 * then check the range, so nothing is coerced. A wrong kind is worded by invalid_type through
 * describe, a number out of range by the integer templates themselves.
 */
#include "util/record_values.h"

#include <fmt/format.h>

#include <limits>

namespace qb::record {

namespace {

template <class T>
Result<T> read_unsigned(const Json& value, std::string_view name)
{
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // Compared before the cast, which would wrap: 70000 read as u16 would become 4464.
        if (number > std::numeric_limits<T>::max())
            return Error(fmt::format("invalid value: integer `{}`, expected {}", number, name));
        return static_cast<T>(number);
    }
    // Unsigned numbers have returned above, so this takes those stored as signed, such as -1: a
    // bad value, not a bad type.
    if (value.is_number_integer())
        return Error(fmt::format("invalid value: integer `{}`, expected {}", value.get<std::int64_t>(), name));
    return invalid_type(value, name);
}

template <class T>
Result<T> read_signed(const Json& value, std::string_view name)
{
    // is_number_integer is also true for unsigned numbers, hence the second test.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
            return Error(fmt::format("invalid value: integer `{}`, expected {}", number, name));
        return static_cast<T>(number);
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // The maximum is cast so that both sides are unsigned; as i32, 2147483647 passes and
        // 2147483648 is refused.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return Error(fmt::format("invalid value: integer `{}`, expected {}", number, name));
        return static_cast<T>(number);
    }
    return invalid_type(value, name);
}

} // namespace

std::string describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
        return "string " + to_json_text(value);
    case Json::value_t::array:
        return "sequence";
    // Besides objects, this takes the library's binary and discarded kinds.
    default:
        return "map";
    }
}

Error invalid_type(const Json& value, std::string_view expected)
{
    return Error(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Result<std::string> read_string(const Json& value)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    return value.get<std::string>();
}

Result<std::vector<std::string>> read_string_list(const Json& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<std::string> list;
    // The first item that is not a string ends the read, and the error describes that item, not
    // the list. An empty array gives an empty list.
    for (const auto& item : value)
        list.push_back(QB_TRY(read_string(item)));
    return list;
}

Result<bool> read_bool(const Json& value)
{
    if (!value.is_boolean())
        return invalid_type(value, "a boolean");
    return value.get<bool>();
}

Result<std::uint16_t> read_u16(const Json& value)
{
    return read_unsigned<std::uint16_t>(value, "u16");
}

Result<std::uint32_t> read_u32(const Json& value)
{
    return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::uint64_t> read_u64(const Json& value)
{
    return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::int64_t> read_i64(const Json& value)
{
    return read_signed<std::int64_t>(value, "i64");
}

Result<int> read_i32(const Json& value)
{
    return read_signed<int>(value, "i32");
}

// Accepts every kind, null included, and returns a copy.
Result<Json> read_any(const Json& value)
{
    return value;
}

} // namespace qb::record
