/*
 * Unpacks the mail files of a ZIP into a fresh folder beside it. The path is checked and the
 * archive opened before the folder is made; from then on a cleanup guard removes the folder unless
 * the run ends with at least one file written. For each entry the name, kind and compression
 * method are judged first, then its declared size is charged to the budget, and only then is the
 * file created and copied. Entries that do not qualify are counted and passed over, while read,
 * write and space errors end the whole run.
 */
#include "vault_export/unpack_zip.h"

#include "explorer/sandbox.h"
#include "runtime/join_handle.h"
#include "util/disk.h"
#include "util/file_io.h"
#include "util/unique_fd.h"
#include "util/utf8.h"
#include "vault_export/archive_extraction.h"
#include "vault_export/entry_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>

namespace qb::vault_export {

namespace fs = std::filesystem;

namespace {

constexpr const char* read_failed = "READ_FAILED";
constexpr const char* write_failed = "WRITE_FAILED";
constexpr std::size_t copy_buffer_size = 64 * 1024;
// The smallest ZIP: an end record alone. libzip takes an empty file for an
// empty archive, which a file named .zip with nothing in it is not.
constexpr off_t min_zip_size = 22;
constexpr std::uint32_t unix_link_bits = 0xA000;

struct ArchiveCloser {
    // zip_discard closes the archive without writing anything back, which suits one opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using EntryData = std::unique_ptr<zip_file_t, EntryCloser>;

bool is_forbidden_in_name(char32_t scalar)
{
    // Covers the control ranges 0x00 to 0x1F and 0x7F to 0x9F, and ":".
    return scalar < 0x20 || scalar == ':' || (scalar >= 0x7F && scalar <= 0x9F);
}

bool has_forbidden_character(std::string_view part)
{
    std::size_t position = 0;
    while (position < part.size()) {
        // Undecodable bytes count as U+FFFD, which is not forbidden, so they do not cause a skip
        // by themselves.
        if (is_forbidden_in_name(utf8::decode_next(part, position).value_or(U'\uFFFD')))
            return true;
    }
    return false;
}

// The entry's path below the new folder as its parts, or nothing when the
// name must be skipped: "\" reads as "/", empty and "." parts are dropped, a
// leading "/", a ".." part or a part with a control character or ":" skips.
std::optional<std::vector<std::string>> entry_parts(std::string name)
{
    // Done before the test for a leading "/", so that a name starting with "\" is refused as well.
    std::ranges::replace(name, '\\', '/');
    if (name.starts_with('/'))
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `<=` lets a trailing "/" yield one last empty part, which is dropped. For "a//b/./c.eml" the
    // parts are "a", "b" and "c.eml"; after the last one `start` is one past the size and the loop
    // ends.
    while (start <= name.size()) {
        auto end = std::min(name.find('/', start), name.size());
        std::string_view part(name.data() + start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // ".." is refused instead of resolved: "a/../b.eml" is skipped although it would end up
        // inside the folder.
        if (part == ".." || has_forbidden_character(part))
            return std::nullopt;
        parts.emplace_back(part);
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// The stored name as UTF-8: names without the UTF-8 flag that are not UTF-8
// are read as CP437; a flagged name that is not UTF-8 has its bad bytes
// replaced. Cut at a NUL, which libzip's names cannot carry.
std::optional<std::string> entry_name(zip_t* archive, std::uint64_t index)
{
    if (const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS))
        return std::string(name);
    if (const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW))
        return utf8::to_valid_lossy(raw);
    return std::nullopt;
}

bool is_link_entry(zip_t* archive, std::uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read, or that come from a system other than Unix, count as no
    // link.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return false;
    // The upper 16 bits hold the Unix mode. A link's 0xA1FF masked with 0xA000 gives 0xA000 and
    // matches; a regular file's 0x81A4 gives 0x8000 and does not.
    return ((attributes >> 16) & unix_link_bits) == unix_link_bits;
}

bool is_unsupported_open_error(int code)
{
    // These codes concern an entry that libzip cannot decode here, which is counted; other open
    // errors end the run as a failed read.
    return code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD;
}

// One run filling the new folder, with every path made relative to the
// folder's descriptor and no link followed, so nothing lands outside it.
class ZipUnpacking {
public:
    // Takes over `folder_fd` but only borrows `archive`, which must outlive this object.
    ZipUnpacking(zip_t* archive, fs::path folder, UniqueFd folder_fd, SpaceBudget budget)
        : m_archive(archive)
        , m_folder(std::move(folder))
        , m_folder_fd(std::move(folder_fd))
        , m_budget(budget)
        , m_buffer(copy_buffer_size)
    {
    }

    Result<ExtractCounts> run()
    {
        auto count = static_cast<std::uint64_t>(zip_get_num_entries(m_archive, 0));
        // Entries are taken in archive order and the first error ends the run, so of two entries
        // with the same path the earlier one is kept.
        for (std::uint64_t index = 0; index < count; ++index)
            QB_TRY(extract(index));
        return m_counts;
    }

private:
    Result<void> extract(std::uint64_t index)
    {
        // The entry's local header is read for every entry, even one skipped below.
        if (!EntryData(zip_fopen_index(m_archive, index, ZIP_FL_ENCRYPTED)))
            return Error(read_failed);
        zip_stat_t info;
        zip_stat_init(&info);
        auto stored = entry_name(m_archive, index);
        // A known size is required because both the budget charge and the copy limit depend on it.
        if (!stored || zip_stat_index(m_archive, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE))
            return Error(read_failed);
        auto parts = entry_parts(*stored);
        if (!parts || is_link_entry(m_archive, index)) {
            ++m_counts.skipped;
            return {};
        }
        // The stored name is tested because `parts` no longer shows a trailing slash. The folder
        // is made even when no file follows in it.
        if (vault_export::is_folder_entry_name(*stored)) {
            QB_TRY(open_folder(*parts));
            return {};
        }
        // This comes before the method check so that `unsupported` counts mail files only; that
        // count later decides between "UNSUPPORTED_ZIP" and "NO_MAIL_FILES".
        if (!disk::is_explorer_file(parts->back())) {
            ++m_counts.skipped;
            return {};
        }
        // A missing encryption field counts as not encrypted, but a missing compression method
        // counts as unsupported.
        bool encrypted = (info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE;
        bool known_method = (info.valid & ZIP_STAT_COMP_METHOD)
            && (info.comp_method == ZIP_CM_STORE || info.comp_method == ZIP_CM_DEFLATE);
        if (encrypted || !known_method) {
            ++m_counts.unsupported;
            return {};
        }
        EntryData data(zip_fopen_index(m_archive, index, 0));
        if (!data) {
            if (!is_unsupported_open_error(zip_error_code_zip(zip_get_error(m_archive))))
                return Error(read_failed);
            ++m_counts.unsupported;
            return {};
        }
        // Charged before anything is created for this entry, so one that does not fit leaves no
        // empty file or folder behind.
        QB_TRY(charge(info.size));
        // `parts` is never empty here, so the subtraction cannot wrap. A single part leaves an
        // empty span, which means the new folder itself.
        auto parent = QB_TRY(open_folder(std::span(*parts).first(parts->size() - 1)));
        // O_EXCL makes an existing name fail with EEXIST instead of being overwritten, for example
        // when "A.eml" and "a.eml" meet on a volume that ignores case. The later entry is then
        // skipped.
        UniqueFd file(
            ::openat(parent.get(), parts->back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid()) {
            if (errno != EEXIST)
                return write_error(errno);
            ++m_counts.skipped;
            return {};
        }
        // After the copy the mode is set outright, because the 0644 given to openat is reduced by
        // the process's umask.
        QB_TRY(copy(data.get(), file.get(), info.size));
        (void)::fchmod(file.get(), 0644);
        ++m_counts.files;
        return {};
    }

    Result<void> charge(std::uint64_t size)
    {
        // Comparing first keeps the subtraction from wrapping. With 100 bytes left, an entry of 60
        // leaves 40 and a following one of 50 is refused.
        if (size > m_budget.bytes)
            return Error(m_budget.unknown ? "TOO_LARGE" : disk::disk_full_error(m_folder));
        m_budget.bytes -= size;
        return {};
    }

    // The folder `parts` below the new folder, made with its parents (0755).
    Result<UniqueFd> open_folder(std::span<const std::string> parts)
    {
        // Works on a duplicate, since the loop closes each folder as it steps into the next and
        // m_folder_fd must stay open for later entries.
        UniqueFd folder(::fcntl(m_folder_fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!folder.valid())
            return write_error(errno);
        for (const auto& part : parts) {
            // EEXIST is fine because an earlier entry may have made the folder. The openat below
            // then insists on a real directory, so a file or link of that name ends the run.
            if (::mkdirat(folder.get(), part.c_str(), 0755) != 0 && errno != EEXIST)
                return write_error(errno);
            UniqueFd child(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid())
                return write_error(errno);
            folder = std::move(child);
        }
        return folder;
    }

    // Copies the entry's data, never more than it declared.
    Result<void> copy(zip_file_t* data, int file, std::uint64_t declared)
    {
        std::uint64_t written = 0;
        for (;;) {
            auto got = zip_fread(data, m_buffer.data(), m_buffer.size());
            if (got < 0)
                return Error(read_failed);
            if (got == 0)
                return {};
            // `written` never exceeds `declared`, so the difference cannot wrap. With 70000
            // declared, a first read of 65536 leaves 4464, and a further read of 5000 fails before
            // it is written.
            if (std::uint64_t(got) > declared - written)
                return Error(read_failed);
            auto bytes = std::string_view(reinterpret_cast<const char*>(m_buffer.data()), std::size_t(got));
            if (auto wrote = write_all(file, bytes); !wrote.ok())
                return Error(disk::map_write_error(m_folder, wrote.error()));
            written += std::uint64_t(got);
        }
    }

    Error write_error(int error_number) const
    {
        return Error(disk::map_write_error(m_folder, errno_error("unpack", error_number)));
    }

    zip_t* m_archive;
    fs::path m_folder;
    UniqueFd m_folder_fd;
    SpaceBudget m_budget;
    ExtractCounts m_counts;
    std::vector<std::uint8_t> m_buffer;
};

Result<Archive> open_archive(const fs::path& canonical)
{
    UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info { };
    // The checks use the open descriptor, not the path, so they describe the very file that libzip
    // will read.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < min_zip_size)
        return Error(read_failed);
    int error = 0;
    Archive archive(zip_fdopen(fd.get(), ZIP_RDONLY, &error));
    if (!archive)
        return Error(read_failed);
    // libzip takes over the descriptor only on success; releasing it earlier would leak it when
    // zip_fdopen fails.
    fd.release(); // the archive closes it
    if (zip_get_num_entries(archive.get(), 0) < 0)
        return Error(read_failed);
    return archive;
}

} // namespace

SpaceBudget space_budget(std::optional<std::uint64_t> free_bytes)
{
    if (!free_bytes)
        return { unknown_space_budget, true };
    // 200 MiB free gives a budget of 150 MiB. With 30 MiB free the budget is 0 instead of a
    // wrapped huge number, and only empty files still fit.
    return { *free_bytes > unpack_space_reserve ? *free_bytes - unpack_space_reserve : 0, false };
}

SpaceBudget free_space_budget(const fs::path& folder)
{
    return space_budget(disk::free_space_bytes(folder));
}

Result<fs::path> unpack_zip_blocking(const std::string& path, const std::vector<std::string>& produced,
    const std::vector<std::string>& roots, const std::function<SpaceBudget(const fs::path&)>& budget_of,
    ExtractCounts* counts)
{
    auto canonical = QB_TRY(explorer::resolve_allowed_path(path, roots));
    fs::path base = explorer::display_base(path, canonical);
    if (explorer::lies_in_produced_folder(canonical, produced))
        return Error("NOT_ALLOWED");
    auto archive = QB_TRY(open_archive(canonical));
    // Checked before the folder is made. The cast is sound because open_archive has already
    // refused a negative count.
    if (std::uint64_t(zip_get_num_entries(archive.get(), 0)) > max_zip_entries)
        return Error("TOO_MANY_FILES");
    auto parent = base.parent_path();
    if (parent.empty())
        return Error(write_failed);
    auto folder = vault_export::unique_output_folder(parent, base, 0755);
    if (!folder.ok())
        return Error(write_failed);
    // From here on every return removes the new folder, until keep() is called.
    vault_export::FolderCleanup cleanup(*folder);
    // The path is later returned as JSON text, which has to be UTF-8.
    if (!utf8::is_valid(folder->native()))
        return Error(read_failed);
    UniqueFd folder_fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_fd.valid())
        return Error(write_failed);
    ZipUnpacking extraction(archive.get(), *folder, std::move(folder_fd), budget_of(*folder));
    auto done = QB_TRY(extraction.run());
    // Set before the test for no files, so a caller also gets the counts with "UNSUPPORTED_ZIP" or
    // "NO_MAIL_FILES", but not when the run itself failed.
    if (counts)
        *counts = done;
    if (done.files == 0)
        return Error(done.unsupported > 0 ? "UNSUPPORTED_ZIP" : "NO_MAIL_FILES");
    cleanup.keep();
    return *folder;
}

Result<Json> unpack_zip(
    const std::string& path, const std::vector<std::string>& produced, explorer::ExplorerState& state)
{
    auto roots = explorer::allowed_roots_canonical(produced, state);
    auto unpacked = runtime::run_blocking([&] { return unpack_zip_blocking(path, produced, roots); });
    if (!unpacked.ok())
        return Error(read_failed);
    auto folder = QB_TRY(std::move(*unpacked));
    // The folder becomes an allowed root only once it is complete, and before its path is
    // returned.
    explorer::explorer_allow_path(state, folder.string());
    return Json(folder.string());
}

} // namespace qb::vault_export
