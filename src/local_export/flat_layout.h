#pragma once

#include "export_files/folder_map.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::local_export {

// Exports made before folder maps kept a folder under its flat name
// (sanitize_path_component). Moves that directory, and the flat "<name>.mbox"
// file, to the folder's mapped places, unless the flat name is shared with
// another folder or a new place is already taken. Nothing when there is
// nothing to move; an information text for the log; or the reason the
// folder must not be downloaded now.
Result<std::optional<std::string>> move_flat_layout(const std::filesystem::path& export_folder,
    const export_files::FolderDirAssignment& assignment, std::string_view folder_name);

} // namespace qb::local_export
