#include "local_export/eml_files.h"

#include "local_export/export_paths.h"
#include "local_export/file_ops.h"
#include "util/file_io.h"

#include <sys/stat.h>

namespace qb::local_export {

Result<std::filesystem::path> write_eml_file(const std::filesystem::path& export_folder,
    const FolderDirAssignment& assignment, std::string_view folder_name, std::uint64_t uid, std::string_view message)
{
    auto directory = export_folder / mapped_folder_dir(assignment, folder_name);
    auto created = ensure_directories(directory);
    if (!created.ok())
        return Error(file_error_context("Failed to create folder directory", export_folder, created.error()));
    auto target = directory / (std::to_string(uid) + ".eml");
    auto temporary = directory / ("." + std::to_string(uid) + ".eml.part");
    if (auto written = write_file_atomic(target, temporary, message); !written.ok())
        return Error(file_error_context("Failed to write EML file", export_folder, written.error()));
    return target;
}

bool eml_file_exists(const std::filesystem::path& export_folder, const FolderDirAssignment& assignment,
    std::string_view folder_name, std::uint64_t uid)
{
    auto path = export_folder / mapped_folder_dir(assignment, folder_name) / (std::to_string(uid) + ".eml");
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

} // namespace qb::local_export
