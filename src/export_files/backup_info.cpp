/*
 * Settles on an export folder, creates it and leaves a small text file in it that describes the
 * run. The folder is opened once, and the write goes through that handle and not through the path
 * again. Only choosing or opening the folder can make the call fail.
 */
#include "export_files/backup_info.h"

#include "export_files/export_folder_choice.h"
#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "util/file_io.h"
#include "util/time.h"

#include <fmt/format.h>

namespace qb::export_files {

Result<std::filesystem::path> write_backup_info(const std::filesystem::path& destination, std::string_view job_type,
    ExportFormat format, std::string_view email, std::string_view imap_host, bool fresh_folder, std::time_t now)
{
    auto export_folder = QB_TRY(export_destination_dir(destination, job_type, format, email, imap_host, fresh_folder));
    // Asked before anything is written, since the .backup_info written below could change the
    // answer. It tells a first run, which records source and format, from a later one, which only
    // updates .last_run.
    bool existed = metadata_readable(export_folder);
    // A link in place of the export folder is refused (ELOOP), not followed.
    auto folder = open_export_directory(export_folder);
    if (!folder.ok())
        return Error("Failed to create output directory: " + os_error_text(folder.error()));
    auto local_time = time::format_local(now, "%Y-%m-%d %H:%M:%S");
    if (!existed) {
        // Durable and whole: a later run recognises the folder by it.
        std::ignore = write_file_atomic_in(folder->get(), ".backup_info", ".backup_info.part",
            fmt::format("Source: {}\nHost: {}\nType: {}\nFormat: {}\nCreated: {}\n", email, imap_host, job_type,
                format == ExportFormat::mbox ? "MBOX" : "EML", local_time),
            0666);
    } else {
        std::ignore = write_file_all_in(folder->get(), ".last_run", "Last run: " + local_time + "\n");
    }
    return export_folder;
}

} // namespace qb::export_files
