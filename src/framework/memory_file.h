#pragma once

#include "util/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Sealed memory files, in which byte bodies cross between the program and
// its web processes. Used on both sides, so free of the program's libraries.
namespace qb::framework {

// Bytes in a sealed memory file.
struct SealedBytes {
    UniqueFd file;
    std::size_t size = 0;
};

// A new, empty memory file that can be sealed. Invalid (errno set) when it
// cannot be made.
UniqueFd new_memory_file();

// Writes `size` bytes from `data` at the end of `fd`.
bool append_all(int fd, const void* data, std::size_t size);

// Seals a memory file: it can no longer shrink, grow or change.
bool seal(int fd);

// A sealed memory file holding `size` bytes from `data`. Invalid (errno set)
// when it cannot be made.
UniqueFd sealed_memory_file(const void* data, std::size_t size);

// At most `size` bytes of the file `from` at `offset`, copied by the kernel
// into a sealed memory file without passing through the caller's memory;
// fewer at the end of the file. Nothing (errno set) when it cannot be read
// or the memory file cannot be made.
std::optional<SealedBytes> sealed_copy_of_range(int from, std::uint64_t offset, std::size_t size);

// The size of a file received from the other side; nothing unless it is
// sealed against shrinking and growing, so that the size cannot change under
// its reader.
std::optional<std::size_t> sealed_size(int fd);

// Reads `size` bytes from the start of `fd` into `data`.
bool read_whole(int fd, void* data, std::size_t size);

} // namespace qb::framework
