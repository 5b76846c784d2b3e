#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qb::vault_export {

// What identifies the state of a vault file: its size and modification time.
struct FileStamp {
    struct Time {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        bool operator==(const Time&) const = default;
    };
    std::uint64_t size = 0;
    std::optional<Time> modified;
    bool operator==(const FileStamp&) const = default;
};

// Metadata read following links; size 0 and no time when it cannot be read.
FileStamp file_stamp(const std::filesystem::path& path);

// A digest of the names, sizes and modification times of the files an
// archive holds of a folder (collect_files_sorted with the manifest), so
// that a file written into the folder after a check is noticed before the
// folder is deleted. nullopt when the folder cannot be listed.
std::optional<std::string> folder_fingerprint(const std::filesystem::path& folder);

// One check that found the folder and its vault identical.
struct CheckedArchive {
    std::string source_dir; // as the page passed it
    std::string vault_path; // as the page passed it
    FileStamp stamp; // of the vault, right after the check
    std::string folder_state; // folder_fingerprint taken before the folder was read
};

// Remembers a passed check for the rest of the process, replacing every
// earlier one of the same folder (paths compared by components, as given).
void remember_checked_archive(CheckedArchive checked);

// Whether a remembered check names exactly this folder and vault (as given),
// the vault's stamp, read now, still equals the remembered one, and the
// folder's current fingerprint equals the one taken at the check.
bool checked_and_unchanged(
    const std::string& source_dir, const std::string& vault_path, const std::string& current_folder_state);

} // namespace qb::vault_export
