#pragma once

#include <string>
#include <string_view>

namespace qb::imap_client {

// IMAP keywords, flags and host names compare without regard to ASCII letter
// case; other bytes are left alone.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right);

} // namespace qb::imap_client
