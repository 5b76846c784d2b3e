/*
 * Fills the span through OpenSSL's RAND_bytes, where any result but 1 aborts, so callers need no
 * error check.
 */
#include "util/random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace qb {

void fill_random(std::span<std::uint8_t> out)
{
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        std::fputs("internal error: no secure random source\n", stderr);
        std::abort();
    }
}

} // namespace qb
