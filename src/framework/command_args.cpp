/*
 * Finds a command's arguments in its JSON body and words the errors for those that are missing,
 * repeated or unusable. Both lookups start from call_arguments, so a raw-body call fails there.
 * What they return points into the call's own body, so the call must outlive the use of the value.
 */
#include "framework/command_args.h"

#include <fmt/format.h>

namespace qb::framework {

Result<const Json*> call_arguments(const CommandCall& call)
{
    const Json* arguments = std::get_if<Json>(&call.body);
    if (!arguments)
        return Error(fmt::format("invalid args for command `{}`: expected a JSON object", call.command));
    return arguments;
}

namespace {

// A member given twice anywhere in the argument is an error naming it.
Result<void> check_repeated(const CommandCall& call, std::string_view key)
{
    auto repeated = call.repeated.find(std::string(key));
    if (repeated != call.repeated.end())
        return invalid_argument(call, key, Error(fmt::format("duplicate field `{}`", repeated->second)));
    return {};
}

} // namespace

Result<const Json*> optional_value(const CommandCall& call, std::string_view key)
{
    const Json* arguments = QB_TRY(call_arguments(call));
    QB_TRY(check_repeated(call, key));
    auto found = arguments->find(key);
    if (found == arguments->end() || found->is_null())
        return static_cast<const Json*>(nullptr);
    return &*found;
}

Result<const Json*> required_value(const CommandCall& call, std::string_view key)
{
    const Json* arguments = QB_TRY(call_arguments(call));
    auto found = arguments->find(key);
    // Only absence counts as missing: an explicit null is returned as a value, for the reader to
    // accept or refuse.
    if (found == arguments->end())
        return Error(fmt::format("command {} missing required key {}", call.command, key));
    QB_TRY(check_repeated(call, key));
    return &*found;
}

Error invalid_argument(const CommandCall& call, std::string_view key, const Error& conversion)
{
    return Error(fmt::format("invalid args `{}` for command `{}`: {}", key, call.command, conversion.message));
}

Result<void> require_json_payload(const CommandCall& call, std::string_view key)
{
    // Run by the record readers before the lookup, so a raw body is reported with the key;
    // call_arguments would name only the command.
    if (std::holds_alternative<RawBody>(call.body))
        return Error(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload", call.command, key));
    return {};
}

} // namespace qb::framework
