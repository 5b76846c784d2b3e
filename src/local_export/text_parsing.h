#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb::local_export {

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// A decimal number of ASCII digits with at most one leading "+"; nothing for
// any other character, an empty number or a value above `max`.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max = UINT64_MAX);

} // namespace qb::local_export
