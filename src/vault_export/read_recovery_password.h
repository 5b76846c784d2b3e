#pragma once

#include "util/json.h"
#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::vault_export {

// The command: runs the blocking body on the blocking pool and resolves with
// the vault's password as a JSON string.
Result<Json> read_recovery_password(const std::string& vault_path, const std::string& code);

// The vault's password from "<vault>.recovery" opened with the typed code,
// once it is known to still open the vault's header. Errors:
// "RECOVERY_MISSING", "RECOVERY_WRONG", "RECOVERY_DAMAGED", "RECOVERY_STALE",
// "Read recovery file: …", "Open vault: …". Nothing on disk changes.
Result<std::string> read_recovery_password_blocking(const std::filesystem::path& vault, std::string_view code);

} // namespace qb::vault_export
