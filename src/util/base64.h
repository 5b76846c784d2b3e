#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::base64 {

enum class Alphabet { standard, url_safe };
enum class Padding { with_padding, without_padding };

std::string encode(std::span<const std::uint8_t> bytes, Alphabet = Alphabet::standard, Padding = Padding::with_padding);
std::string encode(std::string_view bytes, Alphabet = Alphabet::standard, Padding = Padding::with_padding);

// Strict decoding (RFC 4648 section 3): only the alphabet's characters, no
// white space, padding exactly as the Padding argument says, and unused bits
// of the last character zero, so every input has one canonical encoding.
std::optional<std::vector<std::uint8_t>> decode(
    std::string_view text, Alphabet = Alphabet::standard, Padding = Padding::with_padding);

} // namespace qb::base64
