// A gzip member as an encrypted archive's restore and check read it, after
// the age layer: inflated to its end, trailer and end of input checked.
#include "vault_export/detail/byte_stream.h"
#include "vault_export/detail/gzip_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace qb::vault_export::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemorySource source({ data, size });
    GzipReader reader(source);
    std::array<std::uint8_t, 8192> buffer;
    // A small input may inflate to a great deal; what matters is the reader's
    // handling of the bytes, so the output is bounded.
    std::size_t total = 0;
    while (total < (std::size_t { 64 } << 20)) {
        auto read = reader.read(buffer);
        if (!read.ok() || *read == 0)
            break;
        if (*read > buffer.size())
            __builtin_trap();
        total += *read;
    }
    // Every later call keeps to the first outcome.
    (void)reader.read(buffer);
    return 0;
}
