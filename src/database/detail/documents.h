#pragma once

#include "util/json.h"
#include "util/result.h"

#include <string>
#include <string_view>

namespace qb::database::detail {

// The pages' JSON documents as the database sees them: opaque, except for a
// few text fields copied into columns of their own.

// The value under `key` when `document` is an object and that value is a
// JSON string; the empty text in every other case.
std::string text_field_or_empty(const Json& document, std::string_view key);

// One JSON document that must be an array.
Result<Json> parse_json_array(std::string_view text);

// Compact JSON with the keys of every object, at every depth, in ascending
// byte order, so that an imported document is stored in one canonical form.
std::string to_key_sorted_json_text(const Json& value);

} // namespace qb::database::detail
