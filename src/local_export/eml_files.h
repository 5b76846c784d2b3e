#pragma once

#include "local_export/folder_map.h"
#include "util/result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qb::local_export {

// Writes "<uid>.eml" in the folder's mapped directory through the hidden
// ".<uid>.eml.part" (fsync, then rename), so the file is either absent or
// whole. No link is followed, at the files or at any folder inside the
// export folder. Returns its path.
Result<std::filesystem::path> write_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid, std::string_view message);

// A saved EML file as the file system describes it.
struct SavedFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::timespec changed {}; // st_ctim: the last change of content or name
};

// "<uid>.eml" in the mapped directory when it is a non-empty regular file
// (links followed); a leftover ".part" file does not count.
std::optional<SavedFile> saved_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid);

// Whether saved_eml_file finds the file.
bool eml_file_exists(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint64_t uid);

} // namespace qb::local_export
