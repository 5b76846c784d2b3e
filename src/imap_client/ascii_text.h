#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace qb::imap_client {

// IMAP keywords, flags and host names compare without regard to ASCII letter
// case; other bytes are left alone.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right);

// A decimal number made of digits only (RFC 3501 number, nz-number) that
// fits `Number`; nullopt for anything else, signs included.
template <class Number>
std::optional<Number> read_number(std::string_view digits)
{
    Number value = 0;
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits.front() == '-' || status != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace qb::imap_client
