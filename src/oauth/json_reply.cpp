/*
 * Parses a JSON reply and reads typed members from it, turning each mismatch into an error text
 * built from fixed words, positions and member names. The parser makes sure that the value is an
 * object, which the member readers then take for granted.
 */
#include "oauth/json_reply.h"

#include <fmt/format.h>

namespace qb::oauth {

namespace {

Error wrong_type(const std::string& name, std::string_view expected)
{
    return Error(fmt::format("invalid type for `{}`: expected {}", name, expected));
}

} // namespace

Result<Json> parse_reply_object(std::string_view text)
{
    Json value;
    // parse_error derives from Json::exception, so it has to be caught first to keep the byte
    // position.
    try {
        value = Json::parse(text, depth_limited());
    } catch (const Json::parse_error& error) {
        // Not error.what(): it quotes the last characters read.
        return Error(fmt::format("invalid JSON at byte {}", error.byte));
    } catch (const Json::exception& error) {
        return Error(fmt::format("invalid JSON (error {})", error.id));
    }
    // Valid JSON such as "[]" or "null" parses but has no members to look up.
    if (!value.is_object())
        return Error("invalid type: expected an object");
    return value;
}

// A null member counts as present here, so it is reported as a wrong type and not as a missing
// field.
Result<std::string> required_string(const Json& object, const std::string& name)
{
    auto member = object.find(name);
    if (member == object.end())
        return Error(fmt::format("missing field `{}`", name));
    if (!member->is_string())
        return wrong_type(name, "a string");
    return member->get<std::string>();
}

// The two layers differ: an empty optional is a member that is absent or null, while an error is
// one of the wrong type.
Result<std::optional<std::string>> optional_string(const Json& object, const std::string& name)
{
    auto member = object.find(name);
    if (member == object.end() || member->is_null())
        return std::optional<std::string>();
    if (!member->is_string())
        return wrong_type(name, "a string");
    return std::optional<std::string>(member->get<std::string>());
}

// 3600 is accepted, while -1, 3600.0 and the string "3600" are errors.
Result<std::optional<std::uint64_t>> optional_unsigned(const Json& object, const std::string& name)
{
    auto member = object.find(name);
    if (member == object.end() || member->is_null())
        return std::optional<std::uint64_t>();
    // A negative number is number_integer and a fraction number_float in
    // nlohmann's model; only number_unsigned is a u64.
    if (!member->is_number_unsigned())
        return wrong_type(name, "an unsigned integer");
    return std::optional<std::uint64_t>(member->get<std::uint64_t>());
}

} // namespace qb::oauth
