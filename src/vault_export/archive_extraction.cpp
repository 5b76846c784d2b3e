/*
 * Unpacks archive entries below one folder and gives finished folders their final names.
 * Extraction joins each entry's path to its folder, skips what it must not write, charges the
 * declared size to a free-space budget and copies the data in pieces, reporting progress as it
 * goes. StagingFolder holds a hidden folder that its destructor deletes unless publish has renamed
 * it first. Both the early check for a free name and the final rename go through
 * claim_output_name, so they try the same names in the same order.
 */
#include "vault_export/archive_extraction.h"
#include "util/os_error.h"

#include "util/disk.h"
#include "util/utf8.h"
#include "vault_export/detail/file_sink.h"
#include "vault_export/entry_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <system_error>

namespace qb::vault_export {

namespace {

constexpr std::size_t copy_buffer_size = 64 * 1024;
constexpr std::uint64_t emit_every_files = 50;
constexpr auto emit_every = std::chrono::milliseconds(250);
constexpr unsigned max_folder_number = 999;
constexpr std::string_view fallback_folder_name = "quillbox-archive";

bool is_control(char32_t scalar)
{
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F);
}

// The limit counts characters, not bytes, so the cut cannot split one; the result may take up to
// 800 bytes when all 200 need four.
std::string clean_skipped_name(std::string_view name)
{
    auto valid = utf8::to_valid_lossy(name);
    std::string out;
    std::size_t position = 0;
    for (std::size_t kept = 0; position < valid.size() && kept < skipped_name_max_chars; ++kept) {
        auto scalar = utf8::decode_next(valid, position).value_or(U'\uFFFD');
        utf8::append(out, is_control(scalar) ? U'\uFFFD' : scalar);
    }
    return out;
}

// rename(2) that never replaces what is at `to`: RENAME_NOREPLACE. Where the
// file system lacks it (network file systems), the name is claimed by an
// exclusive mkdir and that empty folder is then replaced.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the flag or call is unsupported. Others, EEXIST above all,
    // are real answers that the caller's search for a name depends on.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The 0700 mode does not reach the restored folder: the rename below puts the source folder,
    // with its own mode, in place of this empty one. If something fills the claimed folder in
    // between, the rename fails with ENOTEMPTY, which the caller treats as a taken name.
    if (::mkdir(to.c_str(), 0700) != 0)
        return errno;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    // Saved first because rmdir may overwrite errno. rmdir removes only an empty folder, so
    // content that someone else put there survives.
    int error = errno;
    ::rmdir(to.c_str());
    return error;
}

// Only the last extension goes: "mail.2024.qbvault" gives "mail.2024". A path ending in "/" has an
// empty file name and gets the fallback.
std::string folder_stem(const std::filesystem::path& vault)
{
    auto stem = vault.filename().stem().native();
    if (stem.empty() || !utf8::is_valid(stem))
        return std::string(fallback_folder_name);
    return stem;
}

} // namespace

void note_skipped_entry(SkippedEntries& skipped, std::string_view name)
{
    // Counted before the limit is tested, so 12 skipped entries give a count of 12 with 10 names.
    ++skipped.count;
    if (skipped.names.size() < skipped_names_limit)
        skipped.names.push_back(clean_skipped_name(name));
}

Result<std::filesystem::path> claim_output_name(const std::filesystem::path& parent, const std::filesystem::path& vault,
    const std::function<int(const std::filesystem::path&)>& claim)
{
    auto stem = folder_stem(vault);
    for (unsigned number = 1; number <= max_folder_number; ++number) {
        // For "mail.qbvault" the candidates are "mail", "mail (2)", "mail (3)" and so on; there is
        // no "mail (1)".
        auto candidate = parent / (number == 1 ? stem : fmt::format("{} ({})", stem, number));
        int error = claim(candidate);
        if (error == 0)
            return candidate;
        // Other errors, such as a missing parent or no permission, would meet every further number
        // too, so the search ends at once.
        if (error != EEXIST && error != ENOTEMPTY)
            return Error("Create output folder: " + os_error_text(error), error);
    }
    return Error("Create output folder: too many folders with this name");
}

Result<std::filesystem::path> unique_output_folder(
    const std::filesystem::path& parent, const std::filesystem::path& vault, unsigned mode)
{
    // mkdir both tests and takes the name in one step, so two restores running at once cannot get
    // the same folder.
    return claim_output_name(parent, vault,
        [mode](const std::filesystem::path& name) { return ::mkdir(name.c_str(), mode) == 0 ? 0 : errno; });
}

Result<StagingFolder> StagingFolder::create(
    const std::filesystem::path& parent, const std::filesystem::path& vault, const TemporaryNotes& notes)
{
    // Shared by the whole process; together with the process id it keeps the temporary names of
    // parallel restores apart.
    static std::atomic<std::uint64_t> counter = 0;
    // A name that something else holds is taken; one that cannot be examined
    // is left for the creation below to report.
    QB_TRY(claim_output_name(parent, vault, [](const std::filesystem::path& name) {
        struct stat info { };
        return ::lstat(name.c_str(), &info) == 0 ? EEXIST : 0;
    }));
    auto path = parent / fmt::format(".quillbox-restore.{}-{}.part", ::getpid(), counter.fetch_add(1) + 1);
    // The note comes before the mkdir: a kill between the two leaves a note without a folder,
    // whereas the other order could leave a folder that nothing remembers.
    auto note = notes.note(path);
    if (!note.ok())
        return Error("Create output folder: " + note.error().message, note.error().sys_errno);
    if (::mkdir(path.c_str(), 0777) != 0)
        return Error("Create output folder: " + os_error_text(errno), errno);
    return StagingFolder(std::move(*note), parent, vault, std::move(path));
}

StagingFolder::StagingFolder(
    TemporaryNote note, std::filesystem::path parent, std::filesystem::path vault, std::filesystem::path path)
    : m_note(std::move(note))
    , m_parent(std::move(parent))
    , m_vault(std::move(vault))
    , m_path(std::move(path))
{
}

// A moved-from path has no guaranteed value, so it is exchanged for an empty one; otherwise the
// old object's destructor could delete the folder that the new object owns.
StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : m_note(std::move(other.m_note))
    , m_parent(std::move(other.m_parent))
    , m_vault(std::move(other.m_vault))
    , m_path(std::exchange(other.m_path, {}))
{
}

StagingFolder::~StagingFolder()
{
    if (m_path.empty())
        return;
    // The error_code form keeps file-system failures from throwing out of the destructor. m_note
    // is destroyed after this body, hence after the removal.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// Searches for a name afresh, since create only looked and reserved nothing; the result may carry
// a higher number than was free then. On failure m_path stays set and the destructor removes the
// folder.
Result<std::filesystem::path> StagingFolder::publish()
{
    auto placed = QB_TRY(claim_output_name(m_parent, m_vault,
        [this](const std::filesystem::path& name) { return rename_without_replacing(m_path, name); }));
    m_path.clear();
    return placed;
}

Extraction::Extraction(std::filesystem::path folder, ProgressCallback progress, std::uint64_t bytes_total,
    std::function<std::uint64_t()> bytes_done)
    : m_folder(std::move(folder))
    , m_progress(std::move(progress))
    , m_bytes_total(bytes_total)
    , m_bytes_done(std::move(bytes_done))
    , m_last_emit(std::chrono::steady_clock::now())
    , m_buffer(copy_buffer_size)
{
    // With 60 MiB free, 10 MiB may be written. With 50 MiB or less the budget is 0, which still
    // lets empty files through; the comparison also keeps the unsigned subtraction from wrapping.
    if (auto free = disk::free_space_bytes(m_folder))
        m_bytes_left = *free > free_space_reserve ? *free - free_space_reserve : 0;
}

Error Extraction::with_context(std::string_view step, const Error& error) const
{
    // A full disk gets its own text without the step prefix, the same text that charge_budget
    // gives, so callers see one form however the shortage was found.
    if (disk::is_storage_full(error))
        return Error(disk::disk_full_error(m_folder));
    return Error(fmt::format("{}: {}", step, error.message), error.sys_errno);
}

// Every part below the restore folder is made by this restore; a part that
// exists and is not a folder (a link planted meanwhile included) fails.
Result<void> Extraction::create_folder(const std::filesystem::path& path)
{
    auto current = m_folder;
    for (const auto& part : path.lexically_relative(m_folder)) {
        current /= part;
        // A failure other than EEXIST is not reported here; it shows up in the lstat after the
        // loop, which finds the path absent.
        if (::mkdir(current.c_str(), 0755) == 0 || errno != EEXIST)
            continue;
        // lstat does not follow links, so a link to a folder is refused as well and nothing is
        // written through it.
        struct stat info { };
        if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return with_context("Create folder", os_error(ENOTDIR));
    }
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return with_context("Create folder", os_error(errno));
    return {};
}

Result<void> Extraction::add_folder(std::string_view entry_path)
{
    auto target = safe_join(m_folder, entry_path);
    if (!target) {
        skip(entry_path);
        return {};
    }
    return create_folder(*target);
}

Result<void> Extraction::charge_budget(std::uint64_t size)
{
    if (!m_bytes_left)
        return {};
    if (size > *m_bytes_left)
        return Error(disk::disk_full_error(m_folder));
    *m_bytes_left -= size;
    return {};
}

// Copies until the declared size is reached or the data ends, whichever comes first. Bytes beyond
// the declared size are never requested, so the file cannot outgrow what charge_budget deducted.
Result<void> Extraction::copy_data(detail::FileSink& sink, const std::filesystem::path& target,
    detail::ByteSource& data, std::uint64_t declared_size, std::optional<std::int64_t> modified)
{
    for (std::uint64_t left = declared_size; left > 0;) {
        // A declared size of 150000 asks for at most 65536 bytes at first; if the reads come back
        // full, the last piece is 18928.
        auto piece
            = std::span(m_buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, m_buffer.size())));
        auto got = data.read(piece);
        if (!got.ok())
            return with_context("Extract archive", got.error());
        if (*got == 0)
            break;
        if (auto written = sink.write(piece.first(*got)); !written.ok())
            return with_context("Extract archive", written.error());
        left -= *got;
        m_bytes_written += *got;
        progress_tick();
    }
    // Flushed before the time is set below, because a later write would move the modification time
    // to now.
    if (auto flushed = sink.flush(); !flushed.ok())
        return with_context("Extract archive", flushed.error());
    ++m_files;
    progress_tick();
    // Exactly 0644 whatever the umask; failures leave the file as written.
    (void)::chmod(target.c_str(), 0644);
    // A time of 0 counts as unknown and leaves the file's own time. UTIME_OMIT keeps the access
    // time untouched.
    if (modified && *modified != 0) {
        struct timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t>(*modified), 0 } };
        (void)::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (auto closed = sink.close(); !closed.ok())
        return with_context("Extract archive", closed.error());
    return {};
}

Result<void> Extraction::add_file(std::string_view entry_path, std::uint64_t declared_size, detail::ByteSource& data,
    std::optional<std::int64_t> modified)
{
    auto target = safe_join(m_folder, entry_path);
    // Both refusals come before the budget and the disk are touched, and a skip returns success so
    // that the restore can go on.
    if (!target || !disk::is_explorer_file(utf8::to_valid_lossy(target->filename().native()))) {
        skip(entry_path);
        return {};
    }
    QB_TRY(charge_budget(declared_size));
    QB_TRY(create_folder(target->parent_path()));
    // O_EXCL makes the open fail on any existing name, a link included, so an entry can neither
    // overwrite a file nor write through a link.
    auto sink = detail::FileSink::open(*target, O_CREAT | O_EXCL, 0644);
    if (!sink.ok()) {
        if (sink.error().sys_errno != EEXIST)
            return with_context("Extract archive", sink.error());
        // A second entry of the same path: the first one stays.
        skip(entry_path);
        return {};
    }
    return copy_data(*sink, *target, data, declared_size, modified);
}

void Extraction::progress_tick()
{
    // Runs after each piece and each finished file. Many small files report every 50 files, one
    // large file about every 250 ms; the clock starts at construction, so the first piece need not
    // report.
    auto now = std::chrono::steady_clock::now();
    if (now - m_last_emit >= emit_every || m_files - m_files_at_last_emit >= emit_every_files)
        emit_progress();
}

void Extraction::emit_progress()
{
    // Both marks are reset together, so a forced report also restarts the throttle.
    m_last_emit = std::chrono::steady_clock::now();
    m_files_at_last_emit = m_files;
    auto done = m_bytes_done ? m_bytes_done() : m_bytes_written;
    if (m_progress)
        m_progress(std::min(done, m_bytes_total), m_bytes_total, m_files);
}

FolderCleanup::~FolderCleanup()
{
    // Unlike StagingFolder, the folder here already has its place; keep() only switches the
    // removal off.
    if (m_keep)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

} // namespace qb::vault_export
