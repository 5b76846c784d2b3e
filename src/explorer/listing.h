#pragma once

#include "framework/memory_file.h"
#include "util/json.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::explorer {

// The file-name extensions a listing keeps and the pick-files filter offers,
// compared without regard to ASCII case.
inline constexpr std::array<std::string_view, 8> explorer_extensions { "eml", "mbox", "msg", "pst", "ost", "olm", "zip",
    "qbvault" };

// What one listing may read and return; more is "TOO_MANY_FILES".
struct ListLimits {
    std::uint64_t entries = 2'000'000; // directory entries read, every kind
    std::uint64_t folders = 200'000; // folders visited, the listed one first
    std::uint64_t files = 200'000; // entries returned
};

// The largest range one read returns; more is "TOO_LARGE".
inline constexpr std::uint32_t max_read_bytes = 16 * 1024 * 1024;

// The blocking body of explorer_list: `path` resolved inside `roots` (the
// sandbox's words), then a single file as one entry, or a folder walked
// depth first without following links to folders: every non-hidden file
// with one of the extensions (a link only when its target is a regular file
// inside the roots), as {path, name, size, folder?}, sorted by lower-cased
// folder, lower-cased name, path bytes, order found. Errors: "NOT_ALLOWED",
// "NOT_FOUND", "READ_FAILED", "TOO_MANY_FILES".
Result<Json> list_files(const std::string& path, const std::vector<std::string>& roots, const ListLimits& limits = {});

// The blocking body of explorer_read: at most `len` bytes from `offset` of a
// regular file inside `roots`, in a sealed memory file; fewer at the end of
// the file (or of a file that shrank meanwhile). Errors: "TOO_LARGE",
// "NOT_ALLOWED", "NOT_FOUND", "READ_FAILED".
Result<framework::SealedBytes> read_range(
    const std::string& path, std::uint64_t offset, std::uint32_t len, const std::vector<std::string>& roots);

} // namespace qb::explorer
