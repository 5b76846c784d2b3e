/*
 * Reads and writes whole files through descriptors, from plain loops to a replacement that shows
 * other processes either the old or the new content. DurableFile carries that replacement: it
 * creates a temporary file, takes the writes, and commit then flushes, closes, renames over the
 * target and syncs the folder, in that order. Destroyed without a successful rename, it removes
 * the temporary file. The write_file_atomic variants all run create, write and commit, and differ
 * in how the folder and the temporary name are given.
 */
#include "util/file_io.h"

#include "util/hex.h"
#include "util/os_error.h"
#include "util/random.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace qb {

// Leaves the reading to read_open_file and words its error anew, so that the message names the
// path while the errno is kept.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno_error("open " + path.string(), errno);
    auto content = read_open_file(fd.get(), max_bytes);
    if (!content.ok())
        return errno_error("read " + path.string(), content.error().sys_errno);
    return content;
}

Result<std::string> read_open_file(int fd, std::uint64_t max_bytes)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return errno_error("stat", errno);
    // Refuses a large file before memory is reserved for it. The size is only a first hint, as a
    // file may grow while it is read, so the loop checks the limit again.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
        return errno_error("read", EFBIG);

    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 65536> buffer;
    for (;;) {
        // A read may return less than was asked for, so only 0 means the end of the file.
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno_error("read", errno);
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
        // Checked after appending, so the content passes the limit by at most one buffer of 65536
        // bytes before the call fails.
        if (content.size() > max_bytes)
            return errno_error("read", EFBIG);
    }
    return content;
}

// A write may take only part of the bytes, so the view is shortened and the rest offered again:
// 4096 written of 10000 leaves 5904. After an error the part already written stays in the file.
// Empty input succeeds without a system call.
Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno_error("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// pwrite does not move the descriptor's own position, so the offset has to advance together with
// the view.
Result<void> write_all_at(int fd, std::uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno_error("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

Result<void> write_file_all(const std::filesystem::path& path, std::string_view content)
{
    // AT_FDCWD makes openat resolve a relative path against the working directory, as open does.
    return write_file_all_in(AT_FDCWD, path, content);
}

// Overwrites in place: the old content is gone once the file is opened, so a failure midway leaves
// a partial file. write_file_atomic keeps the old content in that case.
Result<void> write_file_all_in(int directory, const std::filesystem::path& path, std::string_view content)
{
    UniqueFd fd(::openat(directory, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
        return errno_error("open " + path.string(), errno);
    QB_TRY(write_all(fd.get(), content));
    // Closed explicitly because some file systems report a failed write only at this point.
    // release gives up ownership first, so the descriptor is not closed twice.
    if (::close(fd.release()) != 0)
        return errno_error("close " + path.string(), errno);
    return {};
}

Result<void> fsync_file(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return os_error(errno);
    }
    return {};
}

#ifdef QB_TEST_BUILD
namespace {
// Zero means that no failure is simulated; any other value is the errno that fsync_directory
// reports.
std::atomic<int> s_folder_sync_failure = 0;
}

void test_only_fail_folder_sync(int error_number)
{
    s_folder_sync_failure = error_number;
}
#endif

// An empty path means the working directory, which is what parent_path gives for a bare file name.
Result<void> fsync_directory(const std::filesystem::path& directory)
{
    UniqueFd fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno_error("open " + directory.string(), errno);
    auto synced = fsync_directory(fd.get());
    if (!synced.ok())
        return errno_error("fsync " + directory.string(), synced.error().sys_errno);
    return {};
}

Result<void> fsync_directory(int directory)
{
#ifdef QB_TEST_BUILD
    if (int failure = s_folder_sync_failure.load(); failure != 0)
        return errno_error("fsync", failure);
#endif
    if (::fsync(directory) != 0)
        return errno_error("fsync", errno);
    return {};
}

namespace {

// The suffix is added to the whole path, so the temporary file lands in the target's folder and
// the rename stays on one file system. Six random bytes make 12 hex digits after "a.json.tmp-".
std::filesystem::path random_temporary_name(const std::filesystem::path& target)
{
    std::array<std::uint8_t, 6> random {};
    fill_random(random);
    auto temporary = target;
    temporary += ".tmp-" + hex::encode_lower(random);
    return temporary;
}

// O_EXCL fails with EEXIST instead of opening a file that is already there, and create_in relies
// on that errno.
int create_exclusive(int directory, const std::filesystem::path& path, unsigned mode)
{
    return ::openat(directory, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

} // namespace

DurableFile::DurableFile(UniqueFd directory, std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd)
    : m_directory(std::move(directory))
    , m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(std::move(fd))
{
}

// The source is marked as committed, so its destructor leaves alone the temporary file that now
// belongs to this object.
DurableFile::DurableFile(DurableFile&& other) noexcept
    : m_directory(std::move(other.m_directory))
    , m_target(std::move(other.m_target))
    , m_temporary(std::move(other.m_temporary))
    , m_fd(std::move(other.m_fd))
    , m_committed(std::exchange(other.m_committed, true))
    , m_folder_sync_error(std::move(other.m_folder_sync_error))
{
}

// Also runs after a failed write or commit, so callers need no clean-up of their own on an error
// path.
DurableFile::~DurableFile()
{
    if (m_committed || m_temporary.empty())
        return;
    m_fd.reset();
    ::unlinkat(directory(), m_temporary.c_str(), 0);
}

// No folder is held when the file was created relative to AT_FDCWD; the names are then ordinary
// paths.
int DurableFile::directory() const
{
    return m_directory.valid() ? m_directory.get() : AT_FDCWD;
}

Result<void> DurableFile::sync_directory() const
{
    if (m_directory.valid())
        return fsync_directory(m_directory.get());
    return fsync_directory(m_target.parent_path());
}

Result<DurableFile> DurableFile::create(std::filesystem::path target, unsigned mode)
{
    // Built first, because the next line moves the target away.
    auto temporary = random_temporary_name(target);
    return create(std::move(target), std::move(temporary), mode);
}

Result<DurableFile> DurableFile::create(std::filesystem::path target, std::filesystem::path temporary, unsigned mode)
{
    return create_in(AT_FDCWD, std::move(target), std::move(temporary), mode);
}

Result<DurableFile> DurableFile::create_in(
    int directory, std::filesystem::path target, std::filesystem::path temporary, unsigned mode)
{
    UniqueFd held_directory;
    if (directory != AT_FDCWD) {
        // A duplicate of its own lets the caller close its descriptor before commit.
        held_directory.reset(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
        if (!held_directory.valid())
            return errno_error("create " + temporary.string(), errno);
    }
    UniqueFd fd(create_exclusive(directory, temporary, mode));
    // Only a name already taken gets a second attempt, and just one: if the name is taken again in
    // between, O_EXCL fails once more and the error is returned.
    if (!fd.valid() && errno == EEXIST) {
        // What a stopped write left behind is replaced; a link is refused as
        // O_NOFOLLOW refuses it, so nobody learns to plant one.
        struct stat info { };
        if (::fstatat(directory, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return errno_error("create " + temporary.string(), ELOOP);
        // ENOENT means the file has vanished meanwhile, which serves as well. If it cannot be
        // removed, errno is set back so that the error below reports the name as taken.
        if (::unlinkat(directory, temporary.c_str(), 0) == 0 || errno == ENOENT)
            fd.reset(create_exclusive(directory, temporary, mode));
        else
            errno = EEXIST;
    }
    if (!fd.valid())
        return errno_error("create " + temporary.string(), errno);
    return DurableFile(std::move(held_directory), std::move(target), std::move(temporary), std::move(fd));
}

// May be called repeatedly, each call continuing after the last. Nothing shows under the target's
// name until commit.
Result<void> DurableFile::write(std::string_view bytes)
{
    auto written = write_all(m_fd.get(), bytes);
    if (!written.ok())
        return errno_error("write " + m_temporary.string(), written.error().sys_errno);
    return {};
}

Result<void> DurableFile::commit()
{
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an empty or partial file.
    if (auto synced = fsync_file(m_fd.get()); !synced.ok())
        return errno_error("fsync " + m_temporary.string(), synced.error().sys_errno);
    if (::close(m_fd.release()) != 0)
        return errno_error("close " + m_temporary.string(), errno);
    if (::renameat(directory(), m_temporary.c_str(), directory(), m_target.c_str()) != 0)
        return errno_error("rename " + m_target.string(), errno);
    // The temporary name is gone from here on, so the destructor must not unlink it. A failed
    // folder sync is kept aside and does not fail the commit, because the new content is already
    // in place.
    m_committed = true;
    if (auto synced = sync_directory(); !synced.ok())
        m_folder_sync_error = synced.error();
    return {};
}

// When a step before the rename fails, the early return destroys `file`, which removes the
// temporary, and the old target stays as it was.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content, unsigned mode)
{
    auto file = QB_TRY(DurableFile::create(path, mode));
    QB_TRY(file.write(content));
    return file.commit();
}

// With a fixed temporary name, the leftover of a stopped write is replaced by the next call. Two
// writers must not share that name at the same time, since the second would unlink the first one's
// file.
Result<void> write_file_atomic(
    const std::filesystem::path& path, const std::filesystem::path& temporary, std::string_view content, unsigned mode)
{
    auto file = QB_TRY(DurableFile::create(path, temporary, mode));
    QB_TRY(file.write(content));
    return file.commit();
}

// Relative names resolve against the open folder, so the write still reaches it if its path is
// renamed midway.
Result<void> write_file_atomic_in(int directory, const std::filesystem::path& name,
    const std::filesystem::path& temporary, std::string_view content, unsigned mode)
{
    auto file = QB_TRY(DurableFile::create_in(directory, name, temporary, mode));
    QB_TRY(file.write(content));
    return file.commit();
}

} // namespace qb
