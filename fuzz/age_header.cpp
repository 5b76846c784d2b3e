// The header of an age v1 file (an encrypted archive or a recovery file).
#include "vault_export/detail/age_format.h"
#include "vault_export/detail/byte_stream.h"

#include <cstddef>
#include <cstdint>

using namespace qb::vault_export::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemorySource source({ data, size });
    BufferedReader reader(source, 4096);
    (void)parse_age_header(reader);
    return 0;
}
