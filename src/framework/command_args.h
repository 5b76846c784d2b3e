#pragma once

#include "framework/application.h"
#include "util/json.h"
#include "util/record_values.h"
#include "util/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb::framework {

// Reading a command's arguments by their camel-case keys, with the
// framework's texts: "command {} missing required key {}" and "invalid args
// `{}` for command `{}`: {}" (a member given twice anywhere in the argument:
// "duplicate field `{}`"). Absent and null are the same for optional
// arguments. Values are read by the readers of util/record_values.h
// ("invalid type: string \"x\", expected u32") or by a record's
// read_<record>.

template <class T>
using JsonReader = std::function<Result<T>(const Json&)>;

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

// A record argument read by its module's read_<record>: as the two above,
// but a call whose payload is raw bytes is refused naming the key: "command
// {} expected a value for key {} but the IPC call used a bytes payload".
Result<void> require_json_payload(const CommandCall& call, std::string_view key);

template <class T>
Result<T> required_record(const CommandCall& call, std::string_view key, const JsonReader<T>& reader)
{
    QB_TRY(require_json_payload(call, key));
    return required_argument<T>(call, key, reader);
}

template <class T>
Result<std::optional<T>> optional_record(const CommandCall& call, std::string_view key, const JsonReader<T>& reader)
{
    QB_TRY(require_json_payload(call, key));
    return optional_argument<T>(call, key, reader);
}

} // namespace qb::framework
