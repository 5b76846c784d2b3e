#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qb::verification {

// Widths in the plain-text report are counted in Unicode scalar values, so a
// name with "ü" or a Chinese label lines up by character, not by byte.

// The text followed by spaces up to `width` characters; a longer text is left
// as it is.
std::string pad_right(std::string_view text, std::size_t width);
// Spaces up to `width` characters, then the text.
std::string pad_left(std::string_view text, std::size_t width);

// The text without the Unicode white space at its end.
std::string trim_end(std::string_view text);

// True when the text is empty or holds only Unicode white space.
bool is_blank(std::string_view text);

using Placeholder = std::pair<std::string_view, std::string_view>;

// Every occurrence of each placeholder replaced by its value, in one pass, so
// a value that happens to contain another placeholder is left as it is.
std::string fill_placeholders(std::string_view text, std::initializer_list<Placeholder> placeholders);

// Every "{n}" replaced by the number in decimal.
std::string substitute_n(std::string_view text, std::uint64_t n);

} // namespace qb::verification
