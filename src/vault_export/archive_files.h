#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qb::vault_export {

// One file of a folder as archives see it.
struct ArchiveSourceFile {
    std::string name; // relative to the root, parts joined with "/"
    std::filesystem::path path; // full path, to read it
};

// Every file below `root` at any depth, sorted by name (bytes), ties by path.
// Names starting with "." are skipped, folders included, except the root's
// ".manifest.json" when keep_manifest is set. Links to folders are followed;
// every other entry is collected like a file. The first error of the walk
// ("Read dir: …", "Dir entry: …") ends it.
Result<std::vector<ArchiveSourceFile>> collect_files_sorted(const std::filesystem::path& root, bool keep_manifest);

// The path's components as text (invalid UTF-8 replaced), joined with "/".
std::string relative_unix_path(const std::filesystem::path& path);

} // namespace qb::vault_export
