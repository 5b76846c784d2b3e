#pragma once

#include "export_files/export_format.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::export_files {

// The first members of an export's ".manifest.json", enough to recognise it.
struct ManifestHead {
    std::string format;
    std::string source_email;
    std::string source_host;
    std::string created;
};

// Blanks and the characters " * / : < > ? \ | become "_"; nothing else changes.
std::string sanitize_source_name(std::string_view text);

// "<kind>-<source>-<format>" inside the parent, with " (n)" from n = 2 on.
std::filesystem::path export_dir_candidate(std::string_view kind, std::string_view source, std::string_view format_name,
    const std::filesystem::path& parent, unsigned n);

// The four head members of folder/.manifest.json; nothing when the file is
// missing, is not one JSON object or lacks a member.
std::optional<ManifestHead> read_manifest_head(const std::filesystem::path& folder);

// By e-mail address (trimmed, ASCII case ignored) when the account has one,
// else by host.
bool same_source_identity(std::string_view folder_email, std::string_view folder_host, std::string_view account_email,
    std::string_view account_host);

// True when the folder or its sub-folders down to depth 3 hold a regular file
// with the extension (ASCII case ignored). Links are not followed.
bool dir_has_export_files(const std::filesystem::path& folder, std::string_view extension, int depth);

// The export folder of a job inside the parent. With `fresh_folder` the first
// candidate name not in use; otherwise the newest export of the same account
// among the 99 candidates, else an earlier version's folder of the same
// account and format, else the first free candidate. Reads only. Fails when
// all 99 candidates are taken by other exports, so that one account's run
// never writes into another account's export.
Result<std::filesystem::path> export_destination_dir(const std::filesystem::path& parent, std::string_view job_type,
    ExportFormat format, std::string_view email, std::string_view imap_host, bool fresh_folder);

} // namespace qb::export_files
