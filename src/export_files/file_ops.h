#pragma once

#include "util/os_error.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::export_files {

// The storage-full error (disk::disk_full_error of the export folder) when
// the failure means a full volume, else "<context>: <os error text>".
Error file_error_context(std::string_view context, const std::filesystem::path& export_folder, const Error& failure);

// "WRITE_FAILED:<export folder>|<cause>", the code that ends a run whose
// saves keep failing. The pages split at the last "|", so the cause must not
// hold one; control characters would break the one-line texts.
std::string write_failed_code(const std::filesystem::path& export_folder, std::string_view error);

// The current errno as a failure whose message is the system's text.
Error last_os_error();

// Creates the directory and its missing parents (0777 before the umask).
Result<void> ensure_directories(const std::filesystem::path& directory);

// Opens the folder `relative` inside the export folder, creating what is
// missing (0777 before the umask) unless asked to fail (ENOENT). Neither the export folder nor any folder
// inside it is followed when it is a symbolic link (ELOOP): a link planted in
// a shared or synced export folder must not send the export's writes
// elsewhere. The export folder's own parents are the user's choice and may
// be links. Every file the export writes is opened inside such a folder.
enum class MissingFolders { create, fail };
Result<UniqueFd> open_export_directory(const std::filesystem::path& export_folder,
    const std::filesystem::path& relative = {}, MissingFolders missing = MissingFolders::create);

} // namespace qb::export_files
