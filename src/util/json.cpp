#include "util/json.h"

#include <set>
#include <vector>

namespace qb {

std::string to_json_text(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text_pretty(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        return Error(error.what());
    }
}

Result<Json> parse_json_strict(std::string_view text)
{
    std::vector<std::set<std::string>> keys_per_object;
    std::string duplicate;
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            keys_per_object.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            keys_per_object.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!keys_per_object.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                duplicate = parsed.get<std::string>();
            break;
        default:
            break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text, callback);
        if (!duplicate.empty())
            return Error("duplicate field `" + duplicate + "`");
        return value;
    } catch (const Json::exception& error) {
        return Error(error.what());
    }
}

} // namespace qb
