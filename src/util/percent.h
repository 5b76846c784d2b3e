#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Decodes every "%" followed by two hex digits (either case) into that byte
// and copies every other byte ("+" stays "+"). Nothing when a "%" lacks its
// two digits or the result is not valid UTF-8.
std::optional<std::string> percent_decode_utf8(std::string_view text);

} // namespace qb
