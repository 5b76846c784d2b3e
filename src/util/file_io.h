#pragma once

#include "util/result.h"
#include "util/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qb {

// Errors of these functions carry the errno and a text "<what>: <strerror>".

// The whole file; refuses files larger than max_bytes with EFBIG.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes = UINT64_MAX);

// Writes all bytes, retrying short writes and EINTR.
Result<void> write_all(int fd, std::string_view bytes);

// Creates or truncates the file (mode 0666 before umask) and writes the
// content: no temporary file and no fsync, so a failure may leave a partial
// file. For files whose loss costs nothing (run logs).
Result<void> write_file_all(const std::filesystem::path& path, std::string_view content);

// Replaces the file so that readers and a crash see either the old or the
// whole new content: temporary name beside it, write, fsync, rename, fsync of
// the folder. `mode` applies to the new file.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

// fsync of a folder, so that a rename or a new entry in it survives a crash.
Result<void> fsync_directory(const std::filesystem::path& directory);

} // namespace qb
