#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qb::export_files {

// A decimal number of ASCII digits with at most one leading "+"; nothing for
// any other character, an empty number or a value above `max`.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max = UINT64_MAX);

// The pieces between line feeds; a final piece without one counts too, and an
// empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

} // namespace qb::export_files
