#include "local_export/eml_files.h"

#include "local_export/export_paths.h"
#include "local_export/file_ops.h"
#include "util/file_io.h"

#include <sys/stat.h>

namespace qb::local_export {

Result<std::filesystem::path> write_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid, std::string_view message)
{
    auto relative = mapped_folder_dir(assignment, folder_name);
    auto directory = open_export_directory(export_folder, relative);
    if (!directory.ok())
        return Error(file_error_context("Failed to create folder directory", export_folder, directory.error()));
    auto name = std::to_string(uid) + ".eml";
    auto written = write_file_atomic_in(directory->get(), name, "." + name + ".part", message);
    if (!written.ok())
        return Error(file_error_context("Failed to write EML file", export_folder, written.error()));
    return export_folder / relative / name;
}

std::optional<SavedFile> saved_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid)
{
    auto path = export_folder / mapped_folder_dir(assignment, folder_name) / (std::to_string(uid) + ".eml");
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return std::nullopt;
    return SavedFile { std::move(path), static_cast<std::uint64_t>(info.st_size), info.st_ctim };
}

bool eml_file_exists(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint64_t uid)
{
    return saved_eml_file(export_folder, assignment, folder_name, uid).has_value();
}

} // namespace qb::local_export
