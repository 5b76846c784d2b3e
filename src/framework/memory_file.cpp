/*
 * Creates memory files, fills and seals them, and lets a receiver check the seals and read the
 * bytes back. Filling must come before sealing, because the write seal refuses later writes. The
 * transfer loops continue after short transfers and retry when a signal interrupts them.
 */
#include "framework/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace qb::framework {

UniqueFd new_memory_file()
{
    // Without MFD_ALLOW_SEALING the kernel would refuse the seals that seal() adds.
    return UniqueFd(memfd_create("qb-page-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING));
}

bool append_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, or the loop could spin without progress.
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool seal(int fd)
{
    // F_SEAL_SEAL fixes the set of seals itself. The call fails while a shared writable mapping of
    // the file exists.
    return fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

UniqueFd sealed_memory_file(const void* data, std::size_t size)
{
    UniqueFd file = new_memory_file();
    if (!file.valid() || !append_all(file.get(), data, size) || !seal(file.get()))
        return UniqueFd();
    return file;
}

namespace {

// Copies by read and write what the kernel cannot copy between the files
// (a file system without splice); false on a failed read or write.
bool copy_through_memory(int from, off_t& at, int to, std::size_t& done, std::size_t size)
{
    // The buffer is at most 1 MiB and no larger than what remains.
    std::vector<std::uint8_t> piece(std::min<std::size_t>(size - done, 1024 * 1024));
    while (done < size) {
        ssize_t got = pread(from, piece.data(), std::min(piece.size(), size - done), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true; // the end of the file
        // Lands right after the bytes sendfile has already copied, as both advance the position of
        // `to`.
        if (!append_all(to, piece.data(), static_cast<std::size_t>(got)))
            return false;
        at += got;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

std::optional<SealedBytes> sealed_copy_of_range(int from, std::uint64_t offset, std::size_t size)
{
    UniqueFd file = new_memory_file();
    if (!file.valid())
        return std::nullopt;
    auto at = static_cast<off_t>(offset);
    std::size_t done = 0;
    while (done < size) {
        // Reads at `at` and advances it, leaving the position of `from` alone. One call may copy
        // less than asked, hence the loop.
        ssize_t got = sendfile(file.get(), from, &at, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // sendfile does not support these files; the fallback goes on from the current `at` and
        // `done`, which it updates by reference.
        if (got < 0 && (errno == EINVAL || errno == ENOSYS)) {
            if (!copy_through_memory(from, at, file.get(), done, size))
                return std::nullopt;
            break;
        }
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break; // the end of the file, which may have shrunk meanwhile
        done += static_cast<std::size_t>(got);
    }
    if (!seal(file.get()))
        return std::nullopt;
    // `done` may be below `size`: 100 bytes asked at offset 50 of a 120-byte file give 70.
    return SealedBytes { std::move(file), done };
}

std::optional<std::size_t> sealed_size(int fd)
{
    struct stat status { };
    int seals = fcntl(fd, F_GET_SEALS);
    // F_GET_SEALS fails on files that do not support sealing, so an ordinary file yields nothing.
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || !(seals & F_SEAL_GROW) || fstat(fd, &status) != 0)
        return std::nullopt;
    return static_cast<std::size_t>(status.st_size);
}

bool read_whole(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        // The explicit offset matters because a descriptor passed between processes shares its
        // position, which the writer left at the end.
        ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // An end of file before `size` bytes is a failure here, unlike in the range copy.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace qb::framework
