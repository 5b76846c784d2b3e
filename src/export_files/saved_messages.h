#pragma once

#include "export_files/export_format.h"
#include "export_files/folder_map.h"
#include "export_files/mbox_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qb::export_files {

// What tells whether a message of one folder is already in the export: its
// EML file, or its UID in the MBOX folder's list loaded at the folder's start.
// The references must outlive the object.
struct SavedMessageTest {
    ExportFormat format;
    const std::filesystem::path& export_folder;
    const FolderDirAssignment& assignment;
    std::string_view folder_name;
    const UidSet& mbox_saved_uids;

    bool is_saved(std::uint64_t uid) const;
};

// Takes UIDs from the front of `remaining` and returns the first one that is
// not saved yet; `remaining` then starts after it.
std::optional<std::uint32_t> next_missing_uid(std::span<const std::uint32_t>& remaining, const SavedMessageTest& saved);

} // namespace qb::export_files
