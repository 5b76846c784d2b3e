// A tar archive as an encrypted archive's restore and check read it: every
// entry and all of its data.
#include "vault_export/detail/tar_reader.h"
#include "vault_export/detail/byte_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace qb::vault_export::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemorySource source({ data, size });
    TarReader reader(source);
    std::array<std::uint8_t, 4096> buffer;
    for (int entries = 0; entries < 1000; ++entries) {
        auto entry = reader.next();
        if (!entry.ok() || !*entry)
            return 0;
        for (;;) {
            auto read = reader.read_data(buffer);
            if (!read.ok() || *read == 0)
                break;
        }
    }
    return 0;
}
