#pragma once

#include "export_files/export_format.h"
#include "util/result.h"

#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qb::export_files {

// Folder name as the server lists it (modified UTF-7) to its directory
// relative to the export folder. std::string orders by bytes.
using FolderDirectories = std::map<std::string, std::filesystem::path>;

struct FolderDirAssignment {
    FolderDirectories folder_directories;
    // Folders whose flat (pre-map) name could be confused with another
    // folder's flat name or directory; they never fall back to it.
    std::set<std::string> clash_set;
    // Only from load_folder_map: ignored entries and an unreadable map.
    std::vector<std::string> warnings;
};

// Keeps every existing entry, gives each new name of the run its sanitised
// path, tagged with " ~<hash8>" (again) while that path is already in use, and
// works out the clash set. A name that is not UTF-8 is always tagged: the map
// cannot record it. For MBOX, "<directory>.mbox" of every folder counts as
// in use too: it is that folder's MBOX file.
FolderDirAssignment assign_folder_directories(std::map<std::string, std::string> existing,
    std::span<const std::string> run_names, ExportFormat format = ExportFormat::eml);

enum class UnreadableMap {
    move_aside, // renamed to ".folder_map.json.bad"
    leave_in_place,
};

// The assignment from ".folder_map.json" in the export folder and the names of
// this run. Never fails: problems become warnings.
FolderDirAssignment load_folder_map(const std::filesystem::path& export_folder, std::span<const std::string> run_names,
    UnreadableMap unreadable, ExportFormat format = ExportFormat::eml);

// The pair written to the file for one entry: the name and the path with "/".
std::pair<std::string, std::string> folder_map_entry_text(const FolderDirectories::value_type& entry);

// The map's file text: "folders" sorted by name, then "version" 1. Names that
// are not UTF-8 are left out.
std::string folder_map_text(const FolderDirectories& folder_directories);

// Writes ".folder_map.json" through ".folder_map.json.part" and a rename.
Result<void> write_folder_map(const FolderDirectories& folder_directories, const std::filesystem::path& export_folder);

} // namespace qb::export_files
