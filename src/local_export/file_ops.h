#pragma once

#include "util/os_error.h"
#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::local_export {

// The storage-full text ("DISK_FULL:<export folder>|<free bytes>") when the
// failure means a full volume, else "<context>: <os error text>".
std::string file_error_context(
    std::string_view context, const std::filesystem::path& export_folder, const Error& failure);

// "WRITE_FAILED:<export folder>|<cause>", the code that ends a run whose
// saves keep failing. The pages split at the last "|", so the cause must not
// hold one; control characters would break the one-line texts.
std::string write_failed_code(const std::filesystem::path& export_folder, std::string_view error);

// The current errno as a failure whose message is the system's text.
Error last_os_error();

// Creates the directory and its missing parents (0777 before the umask).
Result<void> ensure_directories(const std::filesystem::path& directory);

} // namespace qb::local_export
