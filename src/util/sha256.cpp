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

Sha256Stream::Sha256Stream()
    : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    QB_ASSERT(m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1);
}

void Sha256Stream::update(std::string_view bytes)
{
    QB_ASSERT(EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) == 1);
}

std::string Sha256Stream::finish_hex()
{
    std::array<std::uint8_t, 32> digest {};
    unsigned int length = 0;
    QB_ASSERT(EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) == 1);
    return hex::encode_lower(digest);
}

Result<std::string> sha256_hex_of_file(const std::filesystem::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return os_error(errno);
    Sha256Stream hash;
    // One buffer a thread, small enough to stay in the core's cache between
    // the read that fills it and the hash that reads it.
    thread_local std::vector<char> buffer(128 * 1024);
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (got == 0)
            break;
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    return hash.finish_hex();
}

} // namespace qb
