#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::vault_export {

// A recovery code is 160 random bits in base32 over this alphabet (no I, O, 0
// or 1), most significant bit first: 32 characters, shown as 8 groups of 4
// joined by "-" (39 characters).
constexpr std::string_view recovery_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t recovery_code_bytes = 20;
constexpr std::size_t recovery_code_length = 32;

// The shown form of a fresh code from the secure random source.
std::string new_recovery_code();

// The shown form of the code made from these bytes.
std::string encode_recovery_code(const std::array<std::uint8_t, recovery_code_bytes>& bytes);

// The 32-character passphrase from a shown or typed code: white space and
// dashes dropped, ASCII letters upper-cased; nullopt unless exactly 32
// alphabet characters remain.
std::optional<std::string> normalize_recovery_code(std::string_view typed);

} // namespace qb::vault_export
