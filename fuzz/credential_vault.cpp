// The credential vault file, vault.enc, as read at every unlock.
#include "keychain/detail/vault_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)qb::keychain::detail::parse_vault(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
