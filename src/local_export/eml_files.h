#pragma once

#include "local_export/folder_map.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qb::local_export {

// Writes "<uid>.eml" in the folder's mapped directory through the hidden
// ".<uid>.eml.part" (fsync, then rename), so the file is either absent or
// whole. Returns its path.
Result<std::filesystem::path> write_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid, std::string_view message);

// True when "<uid>.eml" in the mapped directory is a non-empty regular file
// (links followed); a leftover ".part" file does not count.
bool eml_file_exists(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint64_t uid);

} // namespace qb::local_export
