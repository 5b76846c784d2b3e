#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// JSON with keys in insertion order: the order in which a record writes its
// fields is the order on the wire and on disk.
using Json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string to_json_text(const Json& value);
// Indented by `indent` spaces, for files people may read.
std::string to_json_text_pretty(const Json& value, int indent = 2);

// Documents nested deeper than this are refused before they are built: the
// library copies nested values recursively when an object's members grow, so
// a document nested tens of thousands of levels deep would overflow the stack.
inline constexpr int max_json_depth = 512;

// A parser callback that hands every event on to `events` and refuses a
// container opened deeper than max_json_depth (as a Json::exception, like the
// parser's own errors). Every parse of outside text goes through one.
template <typename Events>
auto depth_limited(Events events)
{
    return [events = std::move(events)](int depth, Json::parse_event_t event, Json& parsed) mutable {
        bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= max_json_depth)
            throw Json::other_error::create(
                501, "nested deeper than " + std::to_string(max_json_depth) + " levels", nullptr);
        return events(depth, event, parsed);
    };
}

inline auto depth_limited()
{
    return depth_limited([](int, Json::parse_event_t, Json&) { return true; });
}

// One JSON document; trailing content is an error. The error text is the
// parser's own, prefixed by nothing.
Result<Json> parse_json(std::string_view text);

// As parse_json, but an object that repeats a key is refused, for files whose
// meaning must not depend on which duplicate wins (manifests, vaults).
Result<Json> parse_json_strict(std::string_view text);

// A document read as parse_json_strict reads it, that also knows where each
// of its values ends in the text, so that a reader that refuses a value can
// say where it stands, as the parser's own errors do.
class PositionedJson {
public:
    const Json& value() const { return m_value; }

    // `error` followed by " at line L, column C": the last character of
    // `part`, one of this document's values, counted as the parser counts
    // (lines and bytes from 1). `error` as it is when `part` is not one.
    Error at(const Json& part, Error error) const;

private:
    friend Result<PositionedJson> parse_json_strict_positioned(std::string_view text);

    Json m_value;
    // One past each value's last byte, in document order (a value before
    // the values it holds).
    std::vector<std::size_t> m_value_ends;
    // The offset of every line feed in the text.
    std::vector<std::size_t> m_line_feeds;
};

// As parse_json_strict, keeping the values' positions; a repeated key is
// refused with its position ("duplicate field `a` at line 1, column 12").
Result<PositionedJson> parse_json_strict_positioned(std::string_view text);

} // namespace qb
