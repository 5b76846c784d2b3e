#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qb::utf8 {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// The text with every invalid sequence replaced by U+FFFD (one per maximal
// invalid subpart, as the Unicode standard recommends).
std::string to_valid_lossy(std::string_view bytes);

// Number of Unicode scalar values; invalid sequences count as one each.
std::size_t count_scalars(std::string_view text);

void append(std::string& out, char32_t scalar);

// A byte that continues a character begun before it.
constexpr bool is_continuation_byte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The longest start of `text` of at most `limit` bytes that ends between
// two characters; a view into `text`.
constexpr std::string_view prefix_within(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && is_continuation_byte(text[end]))
        --end;
    return text.substr(0, end);
}

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t scalar)
{
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 || scalar == 0x1680
        || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 || scalar == 0x2029 || scalar == 0x202F
        || scalar == 0x205F || scalar == 0x3000;
}

// Decodes the scalar starting at text[position]; advances position. Invalid
// input yields nullopt and advances by one byte.
std::optional<char32_t> decode_next(std::string_view text, std::size_t& position);

// The text without White_Space scalars at either end (invalid bytes are
// content); a view into `text`.
std::string_view trim_white_space(std::string_view text);

} // namespace qb::utf8
