#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::vault_export {

// The rules that keep archive entries inside the folder they are restored to.

// `folder` joined with a tar entry path split at "/" only: "." parts and empty
// parts are dropped; a leading "/" or a ".." part rejects the entry, and so
// does a path that names the folder itself. A backslash is part of a name. A
// NUL byte (possible in a pax path) rejects the entry: the file system would
// see only the name up to it, not the name the entry's checks saw.
std::optional<std::filesystem::path> safe_join(const std::filesystem::path& folder, std::string_view entry_path);

// A ZIP entry name of an older vault made relative: cut at its first NUL,
// "\" read as "/", and only normal parts kept (a leading "/", "." and ".."
// parts are dropped, so "../a/x.eml" is "a/x.eml"); parts joined with "/".
std::string legacy_entry_path(std::string_view stored_name);

// A stored ZIP name ending in "/" or "\" names a folder.
bool is_folder_entry_name(std::string_view stored_name);

} // namespace qb::vault_export
