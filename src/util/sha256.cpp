#include "util/sha256.h"

#include "util/hex.h"
#include "util/result.h"

#include <openssl/evp.h>

#include <array>

namespace qb {

std::string sha256_hex(std::string_view bytes)
{
    std::array<std::uint8_t, 32> digest {};
    unsigned int length = 0;
    // One-shot EVP_Digest cannot fail for SHA-256 short of memory exhaustion.
    QB_ASSERT(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1);
    return hex::encode_lower(digest);
}

} // namespace qb
