#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::oauth {

// Readers for the providers' JSON replies. Their error texts name a position,
// a member or a type, never a piece of the reply, because replies carry
// tokens ("invalid JSON at byte 12", "missing field `email`").

// The reply as a JSON object, or "invalid type: expected an object".
Result<Json> parse_reply_object(std::string_view text);

// Members of an object. Absent and null are the same for the optional ones.
Result<std::string> required_string(const Json& object, const std::string& name);
Result<std::optional<std::string>> optional_string(const Json& object, const std::string& name);
Result<std::optional<std::uint64_t>> optional_unsigned(const Json& object, const std::string& name);

} // namespace qb::oauth
