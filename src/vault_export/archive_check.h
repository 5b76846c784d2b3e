#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export {

constexpr std::size_t check_list_limit = 20;

struct ArchiveCheckResult {
    std::uint64_t files = 0; // files collected from the folder
    std::uint64_t matched = 0; // of them, in the vault with the same SHA-256
    std::vector<std::string> missing; // first 20 the vault lacks, collection order
    std::vector<std::string> differing; // first 20 whose vault copy differs
    bool ok = false; // files > 0 and matched == files
    // folder_fingerprint of the folder taken before its files were read;
    // not part of the answer.
    std::string folder_state;
};

// {files, matched, missing, differing, ok} in this order.
Json archive_check_json(const ArchiveCheckResult& result);

// The blocking body: digests every file of the vault (either layout), then
// every file of the folder as the vault writer collects it, and compares
// them by name. Only reads. Errors are the vault readers' texts, "Archive
// damaged or incomplete: …", "Open ZIP: …", "ZIP entry: …", "Read ZIP
// entry: …", "Read dir: …", "Dir entry: …" and "Read file: …".
Result<ArchiveCheckResult> compare_archive_with_folder(
    const std::filesystem::path& vault, const std::filesystem::path& source, std::string_view password);

// The command (main window only): runs the comparison on the blocking pool;
// a passed check is remembered for delete_plain_export. Resolves with a JSON
// string holding the compact result.
Result<Json> check_encrypted_archive(
    const std::string& vault_path, const std::string& source_dir, const std::string& password);

} // namespace qb::vault_export
