#pragma once

#include "util/unique_fd.h"
#include "vault_export/detail/byte_stream.h"

#include <filesystem>

namespace qb::vault_export::detail {

// A file read from its descriptor, unbuffered (stack a BufferedReader on it).
// Errors carry the system's text and errno.
class FileSource final : public ByteSource {
public:
    // Opens read-only; O_NONBLOCK keeps a FIFO from blocking the open.
    static Result<FileSource> open(const std::filesystem::path& path);

    Result<std::size_t> read(std::span<std::uint8_t> out) override;
    int fd() const { return m_fd.get(); }

private:
    explicit FileSource(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }
    UniqueFd m_fd;
};

} // namespace qb::vault_export::detail
