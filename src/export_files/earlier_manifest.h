#pragma once

#include "export_files/eml_files.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qb::export_files {

// The hashes that the export folder's last manifest recorded for its EML
// files. A rerun takes a saved file's hash from here instead of reading the
// whole file again when the file is unchanged since that manifest was
// written: its size is the one recorded, and its inode last changed (content,
// name or links: st_ctim, which no program can set back) before the
// manifest's own last write. The check after the run still hashes every
// file, so a recorded hash that does not match its file shows there.
class EarlierManifest {
public:
    // Nothing known when the folder holds no readable EML manifest.
    static EarlierManifest load(const std::filesystem::path& export_folder);

    std::optional<std::string> unchanged_hash(
        std::string_view folder_name, std::uint64_t uid, const SavedFile& file) const;

private:
    struct Recorded {
        std::uint64_t size = 0;
        std::string sha256;
    };
    std::timespec m_written {};
    std::map<std::string, std::unordered_map<std::uint64_t, Recorded>, std::less<>> m_folders;
};

} // namespace qb::export_files
