// The JSON header inside an encrypted archive.
#include "vault_export/vault_header.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)qb::vault_export::parse_vault_header(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
