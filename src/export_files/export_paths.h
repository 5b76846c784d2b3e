#pragma once

#include "export_files/folder_map.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::export_files {

// True when the path's metadata can be read (links followed): the export's
// test for "exists".
bool metadata_readable(const std::filesystem::path& path);

// The folder's directory relative to the export folder: its entry in the
// assignment, else its sanitised path.
std::filesystem::path mapped_folder_dir(const FolderDirAssignment& assignment, std::string_view folder_name);

// Where the folder's files are: the mapped directory when it exists; else the
// flat directory of exports made before folder maps, when that exists and the
// folder is not in the clash set; else the mapped directory.
std::filesystem::path resolve_folder_dir(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name);

// The name of the MBOX file of a folder whose directory is `mapped`: its
// last component and ".mbox" ("_.mbox" when it has none).
std::string mbox_file_name(const std::filesystem::path& mapped);

// "<mapped directory>.mbox", beside the folder's directory (A/B gives A/B.mbox).
std::filesystem::path mbox_path_for_folder(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name);

} // namespace qb::export_files
