#pragma once

#include "util/result.h"
#include "vault_export/detail/byte_stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::vault_export::detail {

// The primitives the age v1 format (age-encryption.org/v1) is built from,
// over OpenSSL 3.0.

using Key32 = std::array<std::uint8_t, 32>;
constexpr std::size_t aead_tag_size = 16;
constexpr std::size_t aead_nonce_size = 12;

// scrypt (RFC 7914) with r = 8, p = 1 and a 32-byte output.
Result<Key32> scrypt_key(std::string_view passphrase, ByteView salt, unsigned log2_cost);

// HKDF-SHA-256 (RFC 5869) with a 32-byte output.
Key32 hkdf_sha256(ByteView input_key, ByteView salt, std::string_view info);

Key32 hmac_sha256(ByteView key, ByteView message);

// A text holding a secret (a passphrase, a plaintext with a password),
// overwritten with zeros when it goes away.
struct SecretText {
    std::string text;
    ~SecretText();
};

// Constant-time comparison of two equal-length byte strings.
bool equal_secret(ByteView a, ByteView b);

// ChaCha20-Poly1305 (RFC 8439) with one key for many messages.
class ChaChaPoly {
public:
    explicit ChaChaPoly(const Key32& key);
    ~ChaChaPoly();
    ChaChaPoly(const ChaChaPoly&) = delete;
    ChaChaPoly& operator=(const ChaChaPoly&) = delete;

    // Appends ciphertext and tag to `out`.
    void seal(std::span<const std::uint8_t, aead_nonce_size> nonce, ByteView plaintext, std::vector<std::uint8_t>& out);
    // Appends the plaintext to `out`; false when the tag does not verify.
    [[nodiscard]] bool open(
        std::span<const std::uint8_t, aead_nonce_size> nonce, ByteView sealed, std::vector<std::uint8_t>& out);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    Key32 m_key;
};

// Streaming SHA-256, for comparing archive entries with files.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(ByteView bytes);
    // The digest; the object starts over afterwards.
    Key32 finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace qb::vault_export::detail
