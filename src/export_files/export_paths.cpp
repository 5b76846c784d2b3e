/*
 * Turns a server folder name into the directory or MBOX file that holds its messages. Both path
 * builders start from mapped_folder_dir, where a recorded assignment takes priority over a path
 * computed from the name; resolve_folder_dir also checks what exists on disk.
 */
#include "export_files/export_paths.h"

#include "export_files/folder_names.h"

#include <sys/stat.h>

namespace qb::export_files {

bool metadata_readable(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

std::filesystem::path mapped_folder_dir(const FolderDirAssignment& assignment, std::string_view folder_name)
{
    auto entry = assignment.folder_directories.find(std::string(folder_name));
    if (entry != assignment.folder_directories.end())
        return entry->second;
    return sanitize_folder_path(folder_name);
}

std::filesystem::path resolve_folder_dir(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name)
{
    auto mapped = export_folder / mapped_folder_dir(assignment, folder_name);
    // A folder in the clash set gets its mapped directory even when that is absent, because the
    // flat one might hold another folder's messages.
    if (metadata_readable(mapped) || assignment.clash_set.contains(std::string(folder_name)))
        return mapped;
    // The flat name comes from the server; only a name that stays inside the
    // export folder may be looked up.
    auto flat_name = sanitize_path_component(folder_name);
    if (!is_contained_relative_path(flat_name))
        return mapped;
    auto flat = export_folder / flat_name;
    return metadata_readable(flat) ? flat : mapped;
}

std::string mbox_file_name(const std::filesystem::path& mapped)
{
    const auto last = mapped.filename().string();
    const bool usable = !last.empty() && last != "." && last != "..";
    return (usable ? last : std::string("_")) + ".mbox";
}

std::filesystem::path mbox_path_for_folder(
    const FolderDirAssignment& assignment, const std::filesystem::path& export_folder, std::string_view folder_name)
{
    auto path = export_folder / mapped_folder_dir(assignment, folder_name);
    // The suffix is added to the whole last component, so "A/v1.2" gives "A/v1.2.mbox" and keeps
    // the ".2".
    path.replace_filename(mbox_file_name(path));
    return path;
}

} // namespace qb::export_files
