#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::record {

// Readers of the plain JSON values a record holds, with the texts of a
// serde-style reader: "invalid type: string \"x\", expected u32", "invalid
// value: integer `-1`, expected u64". Each record's field table
// (util/record.h) reads its members through them.

// How a serde-style reader names an unexpected value: `string "x"`,
// `integer `5``, `boolean `true``, `floating point `1.5``, `null`,
// `sequence`, `map`.
std::string describe(const Json& value);
// "invalid type: <describe(value)>, expected <expected>".
Error invalid_type(const Json& value, std::string_view expected);

Result<std::string> read_string(const Json& value);
Result<std::vector<std::string>> read_string_list(const Json& value);
Result<bool> read_bool(const Json& value);
Result<std::uint16_t> read_u16(const Json& value);
Result<std::uint32_t> read_u32(const Json& value);
Result<std::uint64_t> read_u64(const Json& value);
Result<std::int64_t> read_i64(const Json& value);
Result<int> read_i32(const Json& value);
Result<Json> read_any(const Json& value);

} // namespace qb::record
