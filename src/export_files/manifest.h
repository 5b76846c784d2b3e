#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qb::export_files {

struct ManifestEntry {
    std::uint64_t uid = 0;
    std::uint64_t size_bytes = 0;
    std::string sha256;
};

struct FolderManifest {
    // The folder name as listed (modified UTF-7), or a renumbered target name.
    std::string name;
    std::uint64_t message_count = 0;
    std::vector<ManifestEntry> entries;
};

// ".manifest.json": every message a run wrote or found saved, with its hash.
// The fields are in the file's order.
struct ExportManifest {
    std::uint16_t version = 1;
    std::string app_version;
    std::string created;
    std::string job_type;
    std::string source_email;
    std::string source_host;
    std::string format;
    std::uint64_t total_messages = 0;
    std::uint64_t total_bytes = 0;
    std::vector<FolderManifest> folders;
    std::string manifest_hash;
};

// Adds the entry of the message bytes under the folder (a new folder goes to
// the end) and keeps the counts and totals.
void add_manifest_entry(
    ExportManifest& manifest, std::string_view folder_name, std::uint64_t uid, std::string_view message);

// SHA-256 of all entries' hex hashes, concatenated in folder and entry order.
std::string manifest_hash_of(const ExportManifest& manifest);
// Sets `manifest_hash` to manifest_hash_of.
void compute_manifest_hash(ExportManifest& manifest);

// The file text: two-space indentation, no final line feed.
std::string manifest_text(const ExportManifest& manifest);

// Reads a manifest strictly: every field required, no key twice, counts as
// unsigned 64-bit integers and `version` as 16-bit. The error names the
// problem and where it stands in the text, as the parser's syntax errors do
// ("missing field `manifest_hash` at line 14, column 1").
Result<ExportManifest> parse_manifest(std::string_view text);

// The file text, or why it cannot be written: every text must be UTF-8
// (folder names are stored byte for byte, never replaced).
Result<std::string> serialize_manifest(const ExportManifest& manifest);

// Writes ".manifest.json" through ".manifest.json.part" (fsync, rename), so
// an earlier manifest stays whole until the new one replaces it. Returns the
// manifest's path; "Failed to serialize manifest: …" or "Failed to write
// manifest: …".
Result<std::filesystem::path> write_manifest(
    const ExportManifest& manifest, const std::filesystem::path& export_folder);

} // namespace qb::export_files
