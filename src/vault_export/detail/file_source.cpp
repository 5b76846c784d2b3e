/*
 * Opens a file for reading and serves it straight from the descriptor, repeating reads that a
 * signal interrupts and reporting other failures with their errno.
 */
#include "vault_export/detail/file_source.h"
#include "util/os_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qb::vault_export::detail {

Result<FileSource> FileSource::open(const std::filesystem::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return os_error(errno);
    return FileSource(std::move(fd));
}

Result<std::size_t> FileSource::read(std::span<std::uint8_t> out)
{
    for (;;) {
        ssize_t got = ::read(m_fd.get(), out.data(), out.size());
        // Zero is the end of the file and passes through as such.
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return os_error(errno);
    }
}

} // namespace qb::vault_export::detail
