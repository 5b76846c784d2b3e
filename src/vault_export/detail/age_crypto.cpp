/*
 * Wraps OpenSSL's key derivation, MAC, cipher and digest calls behind byte views and 32-byte
 * arrays. A failed scrypt comes back as an Error and a tag that does not verify makes open return
 * false, while the other checked failures abort the process. The cipher and digest classes each
 * own one OpenSSL context that is initialised again for the next message, so an object must not be
 * used by two threads at once.
 */
#include "vault_export/detail/age_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <cstdio>
#include <cstdlib>

namespace qb::vault_export::detail {

namespace {

[[noreturn]] void crypto_failure(const char* what)
{
    // OpenSSL failing on valid arguments is a broken installation, not an
    // outcome an archive can recover from.
    std::fprintf(stderr, "internal error: OpenSSL %s failed\n", what);
    std::abort();
}

// OpenSSL reports success here as 1 and failure as 0 or a negative number, so a test for zero
// alone would miss some failures.
void check(int status, const char* what)
{
    if (status != 1)
        crypto_failure(what);
}

} // namespace

Result<Key32> scrypt_key(std::string_view passphrase, ByteView salt, unsigned log2_cost)
{
    constexpr std::uint64_t block_size = 8;
    constexpr std::uint64_t parallelism = 1;
    // The shift needs log2_cost below 64. For 18 the cost is 262144 and the memory limit 1024 *
    // 262147 = 268438528 bytes, just over 256 MiB.
    const std::uint64_t cost = std::uint64_t { 1 } << log2_cost;
    // OpenSSL refuses to allocate more than maxmem; its default (32 MiB) is
    // below what cost 2^18 needs, so allow exactly what scrypt uses.
    const std::uint64_t memory = 128 * block_size * (cost + parallelism + 2);
    Key32 key {};
    if (EVP_PBE_scrypt(passphrase.data(), passphrase.size(), salt.data(), salt.size(), cost, block_size, parallelism,
            memory, key.data(), key.size())
        != 1)
        return Error("scrypt failed (out of memory?)");
    return key;
}

Key32 hkdf_sha256(ByteView input_key, ByteView salt, std::string_view info)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
    if (!context)
        crypto_failure("HKDF");
    Key32 out {};
    // Read by the derive call as the room in the output and so as the length to produce; it has to
    // be set beforehand.
    std::size_t out_size = out.size();
    check(EVP_PKEY_derive_init(context.get()), "HKDF init");
    check(EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()), "HKDF digest");
    // An empty salt means "no salt": HKDF then uses a block of zeros.
    if (!salt.empty())
        check(EVP_PKEY_CTX_set1_hkdf_salt(context.get(), salt.data(), static_cast<int>(salt.size())), "HKDF salt");
    check(EVP_PKEY_CTX_set1_hkdf_key(context.get(), input_key.data(), static_cast<int>(input_key.size())), "HKDF key");
    check(EVP_PKEY_CTX_add1_hkdf_info(
              context.get(), reinterpret_cast<const unsigned char*>(info.data()), static_cast<int>(info.size())),
        "HKDF info");
    check(EVP_PKEY_derive(context.get(), out.data(), &out_size), "HKDF derive");
    return out;
}

Key32 hmac_sha256(ByteView key, ByteView message)
{
    Key32 out {};
    unsigned int length = 0;
    if (HMAC(
            EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(), &length)
        == nullptr)
        crypto_failure("HMAC");
    return out;
}

// A plain memset right before the memory is released could be optimised away; OPENSSL_cleanse is
// not.
SecretText::~SecretText()
{
    OPENSSL_cleanse(text.data(), text.size());
}

// Differing lengths return at once, so only the contents are compared in constant time, not the
// lengths.
bool equal_secret(ByteView a, ByteView b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct ChaChaPoly::Context {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher { EVP_CIPHER_CTX_new(),
        EVP_CIPHER_CTX_free };
};

// The key is copied, so the caller can wipe its own copy as soon as the object exists.
ChaChaPoly::ChaChaPoly(const Key32& key)
    : m_context(std::make_unique<Context>())
    , m_key(key)
{
    if (!m_context->cipher)
        crypto_failure("cipher context");
}

ChaChaPoly::~ChaChaPoly()
{
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

// A nonce must not be used twice with the same key for different messages. The plaintext must not
// lie inside `out`, because the resize may move that buffer.
void ChaChaPoly::seal(
    std::span<const std::uint8_t, aead_nonce_size> nonce, ByteView plaintext, std::vector<std::uint8_t>& out)
{
    auto* cipher = m_context->cipher.get();
    check(EVP_EncryptInit_ex(cipher, EVP_chacha20_poly1305(), nullptr, m_key.data(), nonce.data()), "seal init");
    std::size_t start = out.size();
    // Makes room for ciphertext and tag behind what is already there. With 5 bytes in `out` and a
    // plaintext of 16, the ciphertext starts at 5, the tag at 21, and the size becomes 37.
    out.resize(start + plaintext.size() + aead_tag_size);
    int length = 0;
    if (!plaintext.empty())
        check(EVP_EncryptUpdate(
                  cipher, out.data() + start, &length, plaintext.data(), static_cast<int>(plaintext.size())),
            "seal");
    int final_length = 0;
    check(EVP_EncryptFinal_ex(cipher, out.data() + start + length, &final_length), "seal final");
    // The tag exists only once the final call has run, so it is fetched last.
    check(EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_GET_TAG, aead_tag_size, out.data() + start + plaintext.size()),
        "seal tag");
}

bool ChaChaPoly::open(
    std::span<const std::uint8_t, aead_nonce_size> nonce, ByteView sealed, std::vector<std::uint8_t>& out)
{
    // Exactly 16 bytes are still valid: a tag over an empty plaintext.
    if (sealed.size() < aead_tag_size)
        return false;
    auto* cipher = m_context->cipher.get();
    std::size_t text_size = sealed.size() - aead_tag_size;
    check(EVP_DecryptInit_ex(cipher, EVP_chacha20_poly1305(), nullptr, m_key.data(), nonce.data()), "open init");
    std::size_t start = out.size();
    out.resize(start + text_size);
    int length = 0;
    if (text_size > 0)
        check(
            EVP_DecryptUpdate(cipher, out.data() + start, &length, sealed.data(), static_cast<int>(text_size)), "open");
    std::array<std::uint8_t, aead_tag_size> tag {};
    // The tag is the tail of the sealed bytes. It has to be set before the final call, which does
    // the comparison; the copy provides the writable pointer the control call takes.
    std::copy(sealed.end() - aead_tag_size, sealed.end(), tag.begin());
    check(EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_SET_TAG, aead_tag_size, tag.data()), "open tag");
    int final_length = 0;
    // The plaintext is already in `out` before the tag has been verified. On a mismatch it is
    // wiped and cut off, so the caller finds `out` with its earlier contents and never sees
    // unverified bytes.
    if (EVP_DecryptFinal_ex(cipher, out.data() + start + length, &final_length) != 1) {
        OPENSSL_cleanse(out.data() + start, text_size);
        out.resize(start);
        return false;
    }
    return true;
}

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest { EVP_MD_CTX_new(), EVP_MD_CTX_free };
};

Sha256::Sha256()
    : m_context(std::make_unique<Context>())
{
    if (!m_context->digest)
        crypto_failure("digest context");
    check(EVP_DigestInit_ex(m_context->digest.get(), EVP_sha256(), nullptr), "SHA-256 init");
}

Sha256::~Sha256() = default;

void Sha256::update(ByteView bytes)
{
    check(EVP_DigestUpdate(m_context->digest.get(), bytes.data(), bytes.size()), "SHA-256");
}

Key32 Sha256::finish()
{
    Key32 digest {};
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(m_context->digest.get(), digest.data(), &length), "SHA-256 final");
    // A finished context accepts no more data, so it is initialised again for the next digest.
    check(EVP_DigestInit_ex(m_context->digest.get(), EVP_sha256(), nullptr), "SHA-256 init");
    return digest;
}

} // namespace qb::vault_export::detail
