/*
 * Draws random alphanumeric text by rejection sampling and turns a verifier into its PKCE
 * challenge; the two functions share no state.
 */
#include "oauth/pkce.h"

#include "util/base64.h"
#include "util/hex.h"
#include "util/random.h"
#include "util/result.h"
#include "util/sha256.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace qb::oauth {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 62 * 4 = 248: bytes at or above it are drawn again, so every character is
// equally likely (no modulo bias).
constexpr unsigned accepted_byte_limit = alphabet.size() * (256 / alphabet.size());

} // namespace

std::string random_alphanumeric(std::size_t count)
{
    std::string out;
    out.reserve(count);
    std::array<unsigned char, 64> bytes {};
    // A round may yield fewer than 64 characters because bytes 248 to 255 are dropped, hence the
    // loop. Byte 247 gives 247 % 62 = 61, the final '9'.
    while (out.size() < count) {
        fill_random(bytes);
        for (unsigned char byte : bytes) {
            if (byte < accepted_byte_limit && out.size() < count)
                out.push_back(alphabet[byte % alphabet.size()]);
        }
    }
    return out;
}

std::string pkce_challenge(std::string_view verifier)
{
    // The challenge encodes the 32 raw digest bytes (43 characters), so the hex text must be
    // decoded first.
    auto digest = hex::decode(sha256_hex(verifier));
    QB_ASSERT(digest.has_value());
    return base64::encode(*digest, base64::Alphabet::url_safe, base64::Padding::without_padding);
}

} // namespace qb::oauth
