#pragma once

#include "util/json.h"
#include "util/result.h"
#include "vault_export/vault_header.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export {

// The vault layout written by earlier versions, little-endian throughout:
//
//   "QBVAULT\0" | format version u16 | header length N u32 (<= 65536)
//   | N bytes of VaultHeader JSON | salt[32] | nonce[12]
//   | AES-256-GCM ciphertext of a ZIP archive, 16-byte tag last
//
// The key is Argon2id (v0x13) of the password with the header's costs; the
// header bytes as stored are the cipher's associated data.

constexpr std::string_view legacy_magic { "QBVAULT\0", 8 };
constexpr std::uint32_t legacy_max_header_size = 65536;
constexpr std::uint16_t legacy_supported_version = 1;
constexpr std::string_view wrong_password_text = "Decryption failed — wrong password or corrupted file.";

struct LegacyVault {
    VaultHeader header;
    std::vector<std::uint8_t> zip_bytes;
};

// The stored header and the decrypted ZIP archive, held in memory. Errors:
// "Open vault: …", "Read magic: …", "Not a valid .qbvault file", "Read
// version/header len/header/salt/nonce/ciphertext: …", "Parse header: …",
// "Unsupported vault version N. …", "… (header too large)", "… (key
// parameters out of range)", "Argon2 params: …", "Argon2 hash: …" and the
// wrong-password text.
Result<LegacyVault> read_legacy_vault(const std::filesystem::path& vault, std::string_view password);

// The command: describes either layout without a password, as a JSON string
// holding the compact VaultHeader. Reads 21 bytes of an age vault and at most
// the fixed part and header of an older one; the format version is not
// checked. Runs in the calling task: it reads at most 65550 bytes.
Result<Json> read_vault_info(const std::string& vault_path);

} // namespace qb::vault_export
