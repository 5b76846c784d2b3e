#pragma once

#include "keychain/detail/vault_file.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qb::keychain::detail {

// The label appended to every salt text before key derivation; shared by the
// vault key and the profile bundle key.
constexpr std::string_view salt_label = "dornwick_v1";

// A 32-byte AES-256 key, overwritten with zeros when it goes away. It lives in
// memory for one command only.
class VaultKey {
public:
    static constexpr std::size_t size = 32;

    VaultKey() = default;
    VaultKey(const VaultKey&) = default;
    VaultKey& operator=(const VaultKey&) = default;
    ~VaultKey();

    std::span<const std::uint8_t, size> bytes() const { return m_bytes; }
    std::span<std::uint8_t, size> bytes() { return m_bytes; }

private:
    std::array<std::uint8_t, size> m_bytes {};
};

// `byte_count` bytes from the system's secure random source, as lower-case
// hexadecimal (salts, device secrets).
std::string random_hex(std::size_t byte_count);

// A fresh salt text: 16 random bytes as 32 lower-case hexadecimal digits.
std::string new_salt();

// The record's salt text, made first (16 random bytes as 32 hexadecimal
// digits) when it is empty. A salt in another form is returned unchanged.
std::string vault_salt(Vault& vault);

// Argon2id (v0x13, 32 MiB, 3 passes, 1 lane) of the secret's UTF-8 bytes with
// the salt text's bytes followed by salt_label as the salt. Slow on purpose:
// callers run it on the blocking pool.
Result<VaultKey> derive_vault_key(std::string_view secret, std::string_view salt);

// AES-256-GCM with a fresh 12-byte nonce and no associated data.
Result<EncryptedEntry> encrypt_entry(const VaultKey& key, std::string_view plaintext);
// Fails with "Decryption failed — wrong key or corrupted data." when the tag
// does not verify, and names the bad field for malformed hexadecimal.
Result<std::string> decrypt_entry(const VaultKey& key, const EncryptedEntry& entry);

// Overwrites a text holding a secret with zeros, then empties it.
void wipe(std::string& secret);

} // namespace qb::keychain::detail
