#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export {

// What a recovery file holds: the vault's password, sealed under the
// normalised recovery code.
struct RecoveryContent {
    std::uint32_t version = 1;
    std::string vault; // the vault's file name when it was made
    std::string password;
};

constexpr unsigned recovery_work_factor = 18;
constexpr std::size_t recovery_file_max_size = 65536;
// The highest scrypt work factor accepted when opening a recovery file or
// testing a vault's header with a password.
constexpr unsigned recovery_max_work_factor = 20;

// "<vault>.recovery".
std::filesystem::path recovery_path_for(const std::filesystem::path& vault);

// The bytes of a recovery file: an age v1 file with one scrypt stanza (work
// factor 18) around the content's compact JSON. Errors: "Encryption setup: …",
// "Recovery file: …".
Result<std::vector<std::uint8_t>> seal_recovery_content(const RecoveryContent& content, std::string_view passphrase);

enum class RecoveryFailure {
    wrong_code, // the scrypt stanza does not open with this passphrase
    damaged, // anything else: not age, altered, cut short, no valid content
};

Result<RecoveryContent, RecoveryFailure> decrypt_recovery_file(
    std::span<const std::uint8_t> bytes, std::string_view passphrase);

// Whether the password opens the vault's age header (stanza and MAC, work
// factors up to 20); no payload is decrypted. Every failure to parse or open
// is false; the only error is "Open vault: …".
Result<bool> password_opens_vault(const std::filesystem::path& vault, std::string_view password);

} // namespace qb::vault_export
