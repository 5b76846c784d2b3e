#pragma once

#include "framework/application.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::framework {

// Reading a command's arguments by their camel-case keys, with the
// framework's texts: "command {} missing required key {}" and "invalid args
// `{}` for command `{}`: {}" (a member given twice anywhere in the argument:
// "duplicate field `{}`"). Absent and null are the same for optional
// arguments. Conversion errors read like "invalid type: string \"x\",
// expected u32".

template <class T>
using JsonReader = std::function<Result<T>(const Json&)>;

// Converters for the plain types; a record has its own reader in its module.
Result<std::string> read_string(const Json& value);
Result<std::vector<std::string>> read_string_list(const Json& value);
Result<bool> read_bool(const Json& value);
Result<std::uint16_t> read_u16(const Json& value);
Result<std::uint32_t> read_u32(const Json& value);
Result<std::uint64_t> read_u64(const Json& value);
Result<std::int64_t> read_i64(const Json& value);
Result<Json> read_any(const Json& value);

// The argument object of a JSON call; an error for a raw-body call.
Result<const Json*> call_arguments(const CommandCall& call);

Result<const Json*> required_value(const CommandCall& call, std::string_view key);
Result<const Json*> optional_value(const CommandCall& call, std::string_view key);
Error invalid_argument(const CommandCall& call, std::string_view key, const Error& conversion);

template <class T>
Result<T> required_argument(const CommandCall& call, std::string_view key, const JsonReader<T>& reader)
{
    const Json* value = QB_TRY(required_value(call, key));
    auto converted = reader(*value);
    if (!converted.ok())
        return invalid_argument(call, key, converted.error());
    return converted;
}

template <class T>
Result<std::optional<T>> optional_argument(const CommandCall& call, std::string_view key, const JsonReader<T>& reader)
{
    const Json* value = QB_TRY(optional_value(call, key));
    if (!value)
        return std::optional<T>();
    auto converted = reader(*value);
    if (!converted.ok())
        return invalid_argument(call, key, converted.error());
    return std::optional<T>(std::move(converted.value()));
}

} // namespace qb::framework
