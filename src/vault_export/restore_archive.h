#pragma once

#include "util/json.h"
#include "util/result.h"
#include "vault_export/archive_extraction.h"
#include "vault_export/vault_header.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb::app {
struct AppState;
}
namespace qb::explorer {
struct ExplorerState;
}
namespace qb::framework {
class EventEmitter;
}

namespace qb::vault_export {

struct RestoredVault {
    std::filesystem::path folder; // the folder that was created
    VaultHeader header;
    SkippedEntries skipped;
};

// The blocking body of a restore, either layout: the password is tried
// before anything is created; then a fresh folder inside `parent` is filled
// with the vault's mail and export files, and removed again when anything
// fails. Entries leaving the folder, links and other files are skipped.
Result<RestoredVault> decrypt_vault_to_dir(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const ProgressCallback& progress);

// The JSON text the command resolves with: the header's members, then
// skipped {count, names} and outputDir.
std::string decrypt_result_text(const RestoredVault& restored);

// The explorer window may restore only a vault inside the folders it may
// read (`roots`: allowed_roots_canonical), and only into the vault's own
// folder. Errors: the sandbox's words ("NOT_ALLOWED", "NOT_FOUND",
// "READ_FAILED"); "NOT_ALLOWED" for another output folder.
Result<void> check_explorer_restore(
    const std::string& vault_path, const std::string& output_dir, const std::vector<std::string>& roots);

// The command (windows main and explorer): restores on the blocking pool,
// sends "decrypt-progress" {bytesDone, bytesTotal, files} to every window,
// and records the new folder as produced by the application.
Result<Json> decrypt_encrypted_archive(const std::string& vault_path, const std::string& output_dir,
    const std::string& password, std::string_view caller_label, app::AppState& state,
    explorer::ExplorerState& explorer_state, framework::EventEmitter& events);

} // namespace qb::vault_export
