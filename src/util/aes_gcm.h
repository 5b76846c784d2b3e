#pragma once

#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qb::aes_gcm {

// AES-256-GCM with a 12-byte nonce; the 16-byte tag follows the ciphertext
// ("sealed" = ciphertext + tag).
inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;

using Key = std::span<const std::uint8_t, key_size>;
using Nonce = std::span<const std::uint8_t, nonce_size>;

// Encrypts `plain` into `sealed`, which must hold plain.size() + tag_size
// bytes. The error names OpenSSL's reason.
Result<void> seal(Key key, Nonce nonce, std::span<const std::uint8_t> plain, std::span<std::uint8_t> sealed,
    std::string_view associated = {});

// Decrypts and authenticates `sealed` into `plain`, which must hold
// sealed.size() - tag_size bytes. False for every failure (a wrong key, a
// changed byte, too short); `plain` then holds nothing meaningful.
bool open(Key key, Nonce nonce, std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plain,
    std::string_view associated = {});

} // namespace qb::aes_gcm
