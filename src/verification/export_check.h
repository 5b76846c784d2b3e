#pragma once

#include "export_files/manifest.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qb::verification {

namespace export_status {
inline constexpr std::string_view verified = "verified";
inline constexpr std::string_view warnings = "warnings";
inline constexpr std::string_view failed = "failed";
} // namespace export_status

// What an export folder holds against its manifest.
struct VerifyExportResult {
    std::vector<std::string> issues; // one line per problem, in the order found
    std::string status; // export_status
    std::uint64_t verified = 0; // messages found intact
    std::uint64_t failed = 0; // EML files unreadable or different
    std::uint64_t missing = 0; // EML or MBOX files absent, UIDs absent from a tracking file
    std::uint64_t total = 0; // the manifest's total_messages
    // Per manifest folder (name as stored): missing, unreadable and different
    // EML files. Ascending by the name's bytes.
    std::map<std::string, std::uint64_t> problems_by_folder;
};

// Checks the export folder against the manifest: every EML file by SHA-256
// (hashed on all cores), every MBOX folder by its UID tracking file, and the
// manifest's own hash when it has one. Only reads, except that an unreadable
// ".folder_map.json" is renamed ".folder_map.json.bad". Never fails: every
// problem is an issue line.
//
// The status is "failed" with a failed file, else "warnings" with a missing
// one; a check never says "verified" for what it did not verify, so a
// manifest whose hash does not match its entries and an MBOX folder whose
// tracking file is absent or unreadable give "warnings" too (and such a
// folder's messages are not counted as verified).
VerifyExportResult verify_export_files(
    const export_files::ExportManifest& manifest, const std::filesystem::path& export_folder);

// {verified, failed, missing, total, issues, status, problems_by_folder} in
// this order.
Json verify_export_result_json(const VerifyExportResult& result);

// Reads ".manifest.json" at `manifest_path` strictly and checks the folder:
// "Failed to read manifest: {}" or "Failed to parse manifest: {}".
Result<VerifyExportResult> verify_manifest(
    const std::filesystem::path& manifest_path, const std::filesystem::path& export_folder);

// Command `verify_export`: the check of an export folder on the blocking
// pool, answered as verify_export_result_json. Errors: "No .manifest.json
// found in this directory. This export may predate integrity tracking.",
// verify_manifest's, "Task join error: {}".
Result<Json> verify_export(const std::string& export_dir);

} // namespace qb::verification
