#pragma once

#include <string>
#include <string_view>

namespace qb::unicode {

// Full Unicode lower-casing, independent of the user's locale (ICU root
// locale): "İ" becomes "i̇", "ẞ" becomes "ß". Invalid UTF-8 is replaced first.
std::string to_lower_full(std::string_view text);

// Canonical composition (NFC). Invalid UTF-8 is replaced first.
std::string to_nfc(std::string_view text);

} // namespace qb::unicode
