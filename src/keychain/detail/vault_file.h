#pragma once

#include "util/json.h"
#include "util/record.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace qb::keychain::detail {

// The credential vault "vault.enc": one JSON object whose secrets are each
// sealed on their own (vault_crypto.h). Every function here runs with the
// vault lock held (VaultState::lock).

constexpr std::string_view vault_file_name = "vault.enc";
constexpr std::string_view mode_master = "master";
constexpr std::string_view mode_device = "device";
// Where the device secret lives: the first or the second key-store account.
constexpr std::string_view marker_keyring = "keyring";
constexpr std::string_view marker_keyring_v2 = "keyring-v2";
constexpr std::uint32_t current_kdf_version = 2;

struct EncryptedEntry {
    std::string nonce; // 12 bytes as hexadecimal
    std::string data; // ciphertext followed by the 16-byte tag, as hexadecimal
};

struct Vault {
    std::string mode;
    std::string salt;
    // Entry name ("<profile id>_<key name>") to sealed secret.
    std::map<std::string, EncryptedEntry> entries;
    std::uint32_t kdf_version = 0;
    std::string device_secret;
    bool keystore_owned = false;
};

// "<data_dir>/vault.enc"; creates data_dir with its parents first (a failure
// is left to the read or write that follows).
std::filesystem::path vault_path(const std::filesystem::path& data_dir);

// A companion file beside the vault: "vault.enc<suffix>" (".tmp", ".bad", ...).
std::filesystem::path vault_companion_path(const std::filesystem::path& data_dir, std::string_view suffix);

// The vault, or the empty vault when there is no file. A file that is not a
// vault is moved to "vault.enc.bad" and gives "VAULT_UNAVAILABLE:damaged".
Result<Vault> load_vault(const std::filesystem::path& data_dir);

// Replaces the file as a whole (mode 0600): readers and a crash see the old or
// the new vault, never a mixture.
Result<void> write_vault(const std::filesystem::path& data_dir, const Vault& vault);

// The reader and writer of the vault's one JSON object, apart from the file.
std::string serialize_vault(const Vault& vault);
Result<Vault> parse_vault(std::string_view text);

// An entry as a JSON object, `nonce` before `data`; the reader wants both as
// strings and ignores other members.
inline constexpr record::Table encrypted_entry_fields { "EncryptedEntry",
    { .order = record::ReadRules::Order::table, .name_fields = true }, record::field("nonce", &EncryptedEntry::nonce),
    record::field("data", &EncryptedEntry::data) };
Json encrypted_entry_json(const EncryptedEntry& entry);
Result<EncryptedEntry> read_encrypted_entry(const Json& value);

} // namespace qb::keychain::detail
