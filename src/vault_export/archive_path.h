#pragma once

#include "util/result.h"

#include <filesystem>
#include <string_view>

namespace qb::vault_export {

// The extension of an encrypted archive, without its ".".
inline constexpr std::string_view vault_extension = "qbvault";

// True when the file name's extension (after its last "."; a name that starts
// with "." and has no other "." has none) is valid UTF-8 and equals
// `extension` with ASCII letters compared regardless of case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

// The checks before writing an archive at `path`: the extension, then (unless
// overwrite) that nothing, not even a dangling link, exists there. Errors:
// "The archive file name must end in .<extension>", "EXISTS".
Result<void> check_archive_path(const std::filesystem::path& path, std::string_view extension, bool overwrite);

// Whether anything exists at the path, a final link not followed.
bool something_exists_at(const std::filesystem::path& path);

} // namespace qb::vault_export
