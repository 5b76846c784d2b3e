/*
 * Collects small writes in memory and passes them to a file descriptor, repeating system calls
 * that are interrupted or write only a part. The first failed write, sync or close is kept in
 * m_error and ends further use. Sync and close act on the descriptor alone, so flush has to come
 * before them for buffered bytes to reach the file.
 */
#include "vault_export/detail/file_sink.h"
#include "util/os_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qb::vault_export::detail {

FileSink::FileSink(UniqueFd fd)
    : m_fd(std::move(fd))
{
    m_buffer.reserve(default_buffer_size);
}

Result<FileSink> FileSink::open(const std::filesystem::path& path, int flags, unsigned mode)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | flags, mode));
    if (!fd.valid())
        return os_error(errno);
    return FileSink(std::move(fd));
}

FileSink FileSink::adopt(UniqueFd fd)
{
    return FileSink(std::move(fd));
}

Result<void> FileSink::fail(int error_number)
{
    m_error = os_error(error_number);
    return *m_error;
}

Result<void> FileSink::write_through(ByteView bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> FileSink::write(ByteView bytes)
{
    if (m_error)
        return *m_error;
    // With 8000 bytes buffered, 192 more still fit; 193 force a flush first, which keeps the bytes
    // in order. A piece of 8192 bytes or more then goes straight to the descriptor.
    if (m_buffer.size() + bytes.size() <= default_buffer_size) {
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        return {};
    }
    QB_TRY(flush());
    if (bytes.size() >= default_buffer_size)
        return write_through(bytes);
    m_buffer.assign(bytes.begin(), bytes.end());
    return {};
}

Result<void> FileSink::flush()
{
    if (m_error)
        return *m_error;
    auto written = write_through(m_buffer);
    // The buffer is emptied even on failure; the stored error then keeps later calls from writing
    // past the gap.
    m_buffer.clear();
    return written;
}

Result<void> FileSink::write_at(std::uint64_t offset, ByteView bytes)
{
    // The flush also returns an error stored earlier. pwrite leaves the file position alone, so
    // later writes continue where they were.
    QB_TRY(flush());
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(m_fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

Result<void> FileSink::sync()
{
    if (m_error)
        return *m_error;
    while (::fsync(m_fd.get()) != 0) {
        if (errno != EINTR)
            return fail(errno);
    }
    return {};
}

Result<void> FileSink::close()
{
    if (m_error)
        return *m_error;
    // Ownership is given up first, so the descriptor is not closed a second time when m_fd is
    // destroyed.
    if (::close(m_fd.release()) != 0)
        return fail(errno);
    m_error = Error("file already closed");
    return {};
}

} // namespace qb::vault_export::detail
