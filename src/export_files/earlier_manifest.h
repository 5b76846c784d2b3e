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

// What the export folder's last manifest recorded for its messages.
//
// EML: a rerun takes a saved file's hash from here instead of reading the
// whole file again when the file is unchanged since that manifest was
// written: its size is the one recorded, and its inode last changed (content,
// name or links: st_ctim, which no program can set back) before the
// manifest's own last write. The check after the run still hashes every
// file, so a recorded hash that does not match its file shows there.
//
// MBOX: a message saved by an earlier run is not read back (the mboxo
// quoting of its record cannot be undone exactly), so the size and hash that
// the run which fetched it recorded are carried over to the next manifest.
// Only a manifest whose own hash matches its entries' hashes is trusted for
// this, so an altered hash is never passed on under a fresh manifest hash.
class EarlierManifest {
public:
    struct Recorded {
        std::uint64_t size = 0;
        std::string sha256;
    };

    // Nothing known when the folder holds no readable manifest.
    static EarlierManifest load(const std::filesystem::path& export_folder);

    std::optional<std::string> unchanged_hash(
        std::string_view folder_name, std::uint64_t uid, const SavedFile& file) const;

    // The size and hash recorded for an MBOX message, from an MBOX manifest
    // that is intact; none when unknown.
    std::optional<Recorded> mbox_entry(std::string_view folder_name, std::uint64_t uid) const;

private:
    const Recorded* find(std::string_view folder_name, std::uint64_t uid) const;

    std::string m_format;
    bool m_intact = false;
    std::timespec m_written {};
    std::map<std::string, std::unordered_map<std::uint64_t, Recorded>, std::less<>> m_folders;
};

} // namespace qb::export_files
