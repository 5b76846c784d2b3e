#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::local_export {

// The operating system's own text for a failed call (strerror of its errno),
// or the failure's message when it carries no errno.
std::string os_error_text(const Error& failure);

// The storage-full text ("DISK_FULL:<export folder>|<free bytes>") when the
// failure means a full volume, else "<context>: <os error text>".
std::string file_error_context(
    std::string_view context, const std::filesystem::path& export_folder, const Error& failure);

// "WRITE_FAILED:<export folder>|<cause>", the code that ends a run whose
// saves keep failing. The pages split at the last "|", so the cause must not
// hold one; control characters would break the one-line texts.
std::string write_failed_code(const std::filesystem::path& export_folder, std::string_view error);

// fsync, repeated while interrupted (EINTR).
Result<void> fsync_retry(int fd);

// The current errno as a failure whose message is the system's text.
Error last_os_error();

// Creates or truncates the file (0666 before the umask), writes all bytes,
// fsyncs and closes it.
Result<void> write_synced_file(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` to `temporary`, flushes it and renames it over `target`.
// On failure the temporary file is removed and `target` is left as it was.
Result<void> replace_through_temporary(
    const std::filesystem::path& temporary, const std::filesystem::path& target, std::string_view bytes);

// Creates the directory and its missing parents (0777 before the umask).
Result<void> ensure_directories(const std::filesystem::path& directory);

} // namespace qb::local_export
