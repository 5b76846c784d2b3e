#pragma once

#include "util/json.h"
#include "util/result.h"
#include "util/temporary_notes.h"
#include "vault_export/vault_writer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qb::vault_export {

// The arguments of create_encrypted_archive as the command layer read them
// (sourceEmail and folders are required there and not used here).
struct CreateArchiveArgs {
    std::string source_dir;
    std::string output_path;
    std::string password;
    std::optional<std::string> strength;
    std::optional<bool> overwrite;
    std::optional<bool> recovery;
};

// The command: checks the password and the output path, then seals on the
// blocking pool. Resolves with {"recoveryCode": <shown code> | null}.
Result<Json> create_encrypted_archive(const CreateArchiveArgs& args, const TemporaryNotes& notes);

// The blocking body: reserves the output ("BUSY" while another call writes
// it), writes the recovery file's temp (noted in `notes`, synced) before the
// vault and renames it into place after it. Returns the shown recovery code
// when one was made.
Result<std::optional<std::string>> create_encrypted_archive_blocking(const std::filesystem::path& source,
    const std::filesystem::path& output, const std::string& password, ArchiveStrength strength, bool recovery,
    const TemporaryNotes& notes);

} // namespace qb::vault_export
