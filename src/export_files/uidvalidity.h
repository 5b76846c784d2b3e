#pragma once

#include "export_files/folder_map.h"
#include "util/result.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::export_files {

// The UIDVALIDITY stored in the folder's ".uidvalidity"; nothing when the file
// is missing or does not hold one unsigned 32-bit number.
std::optional<std::uint32_t> read_uidvalidity(
    const std::filesystem::path& export_folder, const FolderDirAssignment& assignment, std::string_view folder_name);

Result<void> write_uidvalidity(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint32_t uidvalidity);

// The suffix of a renumbered folder's target: the report text for it in the
// job's language ("new from {date}") with "{date}" as the local "%Y-%m-%d".
std::string expand_date_placeholder(std::string_view suffix_text, std::time_t now);

struct RenumberedTarget {
    std::string name;
    // True when this call recorded the renumbering; false when an earlier run had.
    bool first = false;
};

// The folder whose UIDVALIDITY changed to `uidvalidity` keeps its old copy;
// its messages go to a target folder "<name> (<suffix>)" (", 2", ", 3" when
// taken), remembered in ".renumbered" of the old directory so that later runs
// continue into the same target.
Result<RenumberedTarget> record_renumbered_folder(const std::filesystem::path& export_folder,
    FolderDirAssignment& assignment, std::string_view folder_name, std::uint32_t uidvalidity, std::string_view suffix);

// The target's directory in the assignment, added with the collision tag when
// its sanitised path is in use.
std::filesystem::path assign_renumbered_dir(FolderDirAssignment& assignment, std::string_view target);

} // namespace qb::export_files
