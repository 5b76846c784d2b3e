#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace qb {

// JSON with keys in insertion order: the order in which a record writes its
// fields is the order on the wire and on disk.
using Json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string to_json_text(const Json& value);
// Indented by `indent` spaces, for files people may read.
std::string to_json_text_pretty(const Json& value, int indent = 2);

// One JSON document; trailing content is an error. The error text is the
// parser's own, prefixed by nothing.
Result<Json> parse_json(std::string_view text);

// As parse_json, but an object that repeats a key is refused, for files whose
// meaning must not depend on which duplicate wins (manifests, vaults).
Result<Json> parse_json_strict(std::string_view text);

} // namespace qb
