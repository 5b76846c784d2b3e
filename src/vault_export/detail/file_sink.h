#pragma once

#include "util/unique_fd.h"
#include "vault_export/detail/byte_stream.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace qb::vault_export::detail {

// A file written through a fixed buffer. Errors carry the system's text
// (strerror) and errno, so callers can tell a full volume from other failures.
class FileSink final : public ByteSink {
public:
    static constexpr std::size_t default_buffer_size = 8 * 1024;

    // Opens with O_WRONLY | O_CLOEXEC | O_NOFOLLOW | `flags` and `mode`:
    // temporary files of archives are never written through a link someone
    // planted at their name.
    static Result<FileSink> open(const std::filesystem::path& path, int flags, unsigned mode);

    // Takes an open descriptor that the caller created with the same care.
    static FileSink adopt(UniqueFd fd);

    Result<void> write(ByteView bytes) override;
    Result<void> flush();
    // Overwrites bytes already written at `offset` (the buffer is flushed
    // first); later writes still append.
    Result<void> write_at(std::uint64_t offset, ByteView bytes);
    // fsync, retried when interrupted.
    Result<void> sync();
    Result<void> close();

private:
    explicit FileSink(UniqueFd fd);
    Result<void> write_through(ByteView bytes);
    Result<void> fail(int error_number);

    UniqueFd m_fd;
    std::vector<std::uint8_t> m_buffer;
    std::optional<Error> m_error;
};

} // namespace qb::vault_export::detail
