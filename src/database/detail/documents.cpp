#include "database/detail/documents.h"

#include <fmt/format.h>

namespace qb::database::detail {

std::string text_field_or_empty(const Json& document, std::string_view key)
{
    if (!document.is_object())
        return {};
    auto field = document.find(key);
    if (field == document.end() || !field->is_string())
        return {};
    return field->get<std::string>();
}

Result<Json> parse_json_array(std::string_view text)
{
    auto value = QB_TRY(parse_json(text));
    if (!value.is_array())
        return Error(fmt::format("expected a JSON array, found {}", value.type_name()));
    return value;
}

std::string to_key_sorted_json_text(const Json& value)
{
    // nlohmann::json keeps its objects in a std::map, whose std::string keys
    // compare as unsigned bytes: converting to it sorts every level.
    return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qb::database::detail
