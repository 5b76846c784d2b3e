#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::hex {

std::string encode_lower(std::span<const std::uint8_t> bytes);
std::string encode_lower(std::string_view bytes);
// Either case; nullopt for an odd length or a non-hex digit.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
// Value of one hex digit, or -1.
int digit_value(char c);

} // namespace qb::hex
