#pragma once

#include "util/json.h"
#include "util/result.h"
#include "util/temporary_notes.h"
#include "vault_export/archive_extraction.h"
#include "vault_export/output_folders.h"
#include "vault_export/vault_header.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qb::explorer {
class PathScope;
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
// before anything is created; then a hidden staging folder inside `parent`
// (noted in `notes`) is filled with the vault's mail and export files and,
// once complete, renamed to the first free output name; when anything fails
// it is removed again. Entries leaving the folder, links and other files are
// skipped. A stop request ends it at the next read with "Restore stopped",
// which removes the folder like any other failure.
Result<RestoredVault> decrypt_vault_to_dir(const std::filesystem::path& vault, std::string_view password,
    const std::filesystem::path& parent, const TemporaryNotes& notes, const ProgressCallback& progress,
    std::stop_token stop = {});

// The JSON text the command resolves with: the header's members, then
// skipped {count, names} and outputDir.
std::string decrypt_result_text(const RestoredVault& restored);

// The explorer window may restore only a vault inside the folders it may
// read (`roots`: allowed_roots_canonical), and only into the vault's own
// folder. Errors: the sandbox's words ("NOT_ALLOWED", "NOT_FOUND",
// "READ_FAILED"); "NOT_ALLOWED" for another output folder.
Result<void> check_explorer_restore(
    const std::string& vault_path, const std::string& output_dir, const std::vector<std::string>& roots);

// The command: a caller whose paths are restricted (`scope`) passes
// check_explorer_restore first; then it restores on the blocking pool, sends
// "decrypt-progress" {bytesDone, bytesTotal, files} to every window, and
// records the new folder in `outputs`.
Result<Json> decrypt_encrypted_archive(const std::string& vault_path, const std::string& output_dir,
    const std::string& password, const explorer::PathScope& scope, OutputFolders& outputs, const TemporaryNotes& notes,
    framework::EventEmitter& events, std::stop_token stop = {});

} // namespace qb::vault_export
