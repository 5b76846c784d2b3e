#include "util/sha256.h"

#include "util/hex.h"
#include "util/os_error.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace qb {

std::string sha256_hex(std::string_view bytes)
{
    std::array<std::uint8_t, 32> digest {};
    unsigned int length = 0;
    // One-shot EVP_Digest cannot fail for SHA-256 short of memory exhaustion.
    QB_ASSERT(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1);
    return hex::encode_lower(digest);
}

Result<std::string> sha256_hex_of_file(const std::filesystem::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return os_error(errno);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QB_ASSERT(context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1);
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (got == 0)
            break;
        QB_ASSERT(EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1);
    }
    std::array<std::uint8_t, 32> digest {};
    unsigned int length = 0;
    QB_ASSERT(EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1);
    return hex::encode_lower(digest);
}

} // namespace qb
