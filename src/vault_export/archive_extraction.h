#pragma once

#include "util/result.h"
#include "util/temporary_notes.h"
#include "vault_export/detail/byte_stream.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export {

namespace detail {
class FileSink;
}

// The entries a restore did not write: all counted, the first 10 named.
struct SkippedEntries {
    std::uint64_t count = 0;
    std::vector<std::string> names;
};

constexpr std::size_t skipped_names_limit = 10;
constexpr std::size_t skipped_name_max_chars = 200;
// Room left free on the volume while restoring.
constexpr std::uint64_t free_space_reserve = 50 * 1024 * 1024;

// Counts the entry and, while fewer than 10 are named, keeps its name: invalid
// UTF-8 and control characters (below U+0020, U+007F to U+009F) replaced by
// U+FFFD, cut to 200 characters.
void note_skipped_entry(SkippedEntries& skipped, std::string_view name);

// Tries `claim` on the output names inside `parent` in turn: the vault's stem
// ("quillbox-archive" when that is empty or not UTF-8), then "<stem> (2)" …
// "<stem> (999)"; the first name it takes is the answer. `claim` returns 0 or
// the errno of its failure, where EEXIST and ENOTEMPTY mean that the name is
// taken. Errors: "Create output folder: …", "Create output folder: too many
// folders with this name".
Result<std::filesystem::path> claim_output_name(const std::filesystem::path& parent, const std::filesystem::path& vault,
    const std::function<int(const std::filesystem::path&)>& claim);

// A fresh folder under the first free output name, created exclusively with
// `mode` (umask applies).
Result<std::filesystem::path> unique_output_folder(
    const std::filesystem::path& parent, const std::filesystem::path& vault, unsigned mode = 0777);

// (bytesDone, bytesTotal, files)
using ProgressCallback = std::function<void(std::uint64_t, std::uint64_t, std::uint64_t)>;

// One restore filling a fresh folder: the free-space budget, the skipped
// list and throttled progress. Owned by the blocking work.
class Extraction {
public:
    // `bytes_done` reports progress when set (bytes read from the vault),
    // else the bytes written are reported; either is capped at bytes_total.
    Extraction(std::filesystem::path folder, ProgressCallback progress, std::uint64_t bytes_total,
        std::function<std::uint64_t()> bytes_done);

    // A folder entry: created with its parents (mode 0755) unless its path
    // would leave the folder, which skips it. Error: "Create folder: …".
    Result<void> add_folder(std::string_view entry_path);

    // A file entry whose data `data` yields, at most `declared_size` bytes.
    // Skipped when its path would leave the folder, its name is not a mail or
    // export file, or the file exists already. Errors: the "DISK_FULL:" text
    // when the declared size exceeds the budget, "Create folder: …",
    // "Extract archive: …".
    Result<void> add_file(std::string_view entry_path, std::uint64_t declared_size, detail::ByteSource& data,
        std::optional<std::int64_t> modified);

    void skip(std::string_view name) { note_skipped_entry(m_skipped, name); }
    // Sends progress now, whatever the throttle says.
    void emit_progress();

    const std::filesystem::path& folder() const { return m_folder; }
    const SkippedEntries& skipped() const { return m_skipped; }

private:
    Result<void> create_folder(const std::filesystem::path& path);
    Result<void> charge_budget(std::uint64_t size);
    Result<void> copy_data(detail::FileSink& sink, const std::filesystem::path& target, detail::ByteSource& data,
        std::uint64_t declared_size, std::optional<std::int64_t> modified);
    Error with_context(std::string_view step, const Error& error) const;
    void progress_tick();

    std::filesystem::path m_folder;
    std::optional<std::uint64_t> m_bytes_left; // nullopt: free space unknown, no check
    SkippedEntries m_skipped;
    ProgressCallback m_progress;
    std::uint64_t m_bytes_total;
    std::function<std::uint64_t()> m_bytes_done;
    std::uint64_t m_bytes_written = 0;
    std::uint64_t m_files = 0;
    std::chrono::steady_clock::time_point m_last_emit;
    std::uint64_t m_files_at_last_emit = 0;
    std::vector<std::uint8_t> m_buffer;
};

// A restore's folder while it is filled: the hidden temporary
// ".quillbox-restore.<pid>-<n>.part" inside the parent, noted so that the
// start after a kill removes it, and removed with its content unless
// `publish` put it in place. A half-restored folder never carries an output
// name, so a restore that was killed cannot pass for a complete one.
class StagingFolder {
public:
    // Fails, creating nothing, when every output name is taken already.
    // Errors: "Create output folder: …" as for unique_output_folder.
    static Result<StagingFolder> create(
        const std::filesystem::path& parent, const std::filesystem::path& vault, const TemporaryNotes& notes);
    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    const std::filesystem::path& path() const { return m_path; }

    // Renames the complete folder to the first free output name, never over
    // anything that is there; the answer is its new path.
    Result<std::filesystem::path> publish();

private:
    StagingFolder(
        TemporaryNote note, std::filesystem::path parent, std::filesystem::path vault, std::filesystem::path path);

    TemporaryNote m_note; // dropped after the folder is placed or removed
    std::filesystem::path m_parent;
    std::filesystem::path m_vault;
    std::filesystem::path m_path; // empty once published or moved from
};

// Removes a half-filled folder with its content unless the restore succeeded.
class FolderCleanup {
public:
    explicit FolderCleanup(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }
    ~FolderCleanup();
    FolderCleanup(const FolderCleanup&) = delete;
    FolderCleanup& operator=(const FolderCleanup&) = delete;
    void keep() { m_keep = true; }

private:
    std::filesystem::path m_folder;
    bool m_keep = false;
};

} // namespace qb::vault_export
