#pragma once

#include "explorer/explorer_state.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb::vault_export {

// The most entries one ZIP may hold; more is "TOO_MANY_FILES".
inline constexpr std::uint64_t max_zip_entries = 200'000;
// Room left free on the volume while unpacking.
inline constexpr std::uint64_t unpack_space_reserve = 50 * 1024 * 1024;
// What an unpacking may write when the volume's free space is unknown.
inline constexpr std::uint64_t unknown_space_budget = std::uint64_t(16) << 30;

// What an unpacking may still write, charged with the entries' declared sizes.
struct SpaceBudget {
    std::uint64_t bytes = 0;
    bool unknown = false; // exceeding it is "TOO_LARGE" rather than a full disk
};

// The budget from a volume's free bytes (nothing: unknown).
SpaceBudget space_budget(std::optional<std::uint64_t> free_bytes);

// The budget of the volume holding `folder`.
SpaceBudget free_space_budget(const std::filesystem::path& folder);

// The outcome of one extraction.
struct ExtractCounts {
    std::uint64_t files = 0; // written
    std::uint64_t skipped = 0; // by name, kind (link), not a mail file name, or an existing file
    std::uint64_t unsupported = 0; // mail files encrypted or compressed other than stored or Deflate
};

// The blocking body of explorer_unpack_zip: the ZIP `path` (resolved inside
// `roots`, the sandbox's words; not inside a folder this run produced,
// `produced`) unpacked into a fresh folder beside it, named after it ("Mail",
// "Mail (2)" … "Mail (999)"). Only mail file entries are written, each
// created new (0644) below the folder with no link followed; entry names
// that could leave the folder or hold control characters or ":" are skipped,
// and so are link entries. An entry may not produce more than it declares,
// and the declared sizes are charged against the budget `budget_of` gives
// for the new folder. The new folder's path; on any failure the folder is
// gone. Errors: "NOT_ALLOWED", "NOT_FOUND", "READ_FAILED", "WRITE_FAILED",
// "TOO_MANY_FILES", "TOO_LARGE", "UNSUPPORTED_ZIP", "NO_MAIL_FILES" and the
// "DISK_FULL:" text. `counts`, when given, receives what the extraction did.
Result<std::filesystem::path> unpack_zip_blocking(const std::string& path, const std::vector<std::string>& produced,
    const std::vector<std::string>& roots,
    const std::function<SpaceBudget(const std::filesystem::path&)>& budget_of = free_space_budget,
    ExtractCounts* counts = nullptr);

// explorer_unpack_zip: unpack_zip_blocking on the blocking pool with the
// produced folders and the explorer's roots as they are now; the new folder
// then becomes an allowed root and is returned as text. "READ_FAILED" when
// the blocking work could not complete.
Result<Json> unpack_zip(
    const std::string& path, const std::vector<std::string>& produced, explorer::ExplorerState& state);

} // namespace qb::vault_export
