/*
 * Turns a secret and a salt into a vault key, and seals or opens single entries with that key.
 * Nonces and sealed bytes travel as hexadecimal text because they are kept in a JSON file. Errors
 * come back as results, and buffers that held key bytes or rejected plaintext are overwritten
 * before they are released.
 */
#include "keychain/detail/vault_crypto.h"

#include "util/aes_gcm.h"
#include "util/hex.h"
#include "util/random.h"
#include "util/utf8.h"

#include <argon2.h>
#include <fmt/format.h>
#include <openssl/crypto.h>

#include <array>
#include <memory>
#include <vector>

namespace qb::keychain::detail {

namespace {

// The vault does not record these costs, so changing one derives a different key from the same
// secret and existing entries no longer open.
constexpr std::uint32_t argon2_time_cost = 3;
constexpr std::uint32_t argon2_memory_kib = 32768;
constexpr std::uint32_t argon2_lanes = 1;
constexpr std::size_t salt_bytes = 16;

std::span<const unsigned char> as_bytes(std::string_view text)
{
    return { reinterpret_cast<const unsigned char*>(text.data()), text.size() };
}

// The bytes of a hexadecimal text, or why it is not one.
Result<std::vector<std::uint8_t>> decode_hex_field(std::string_view text)
{
    // Characters are checked before the length, so "0g1" reports position 1 and not its odd
    // length. After both checks the decoding below has no malformed input left to refuse.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hex::digit_value(text[i]) < 0)
            return Error(fmt::format("invalid character at position {}", i));
    }
    if (text.size() % 2 != 0)
        return Error("odd number of digits");
    return *hex::decode(text);
}

} // namespace

VaultKey::~VaultKey()
{
    // A plain memset on memory about to go away may be optimised out; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

void wipe(std::string& secret)
{
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

std::string random_hex(std::size_t byte_count)
{
    std::vector<std::uint8_t> bytes(byte_count);
    fill_random(bytes);
    auto text = hex::encode_lower(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return text;
}

std::string new_salt()
{
    return random_hex(salt_bytes);
}

std::string vault_salt(Vault& vault)
{
    if (vault.salt.empty())
        vault.salt = new_salt();
    return vault.salt;
}

Result<VaultKey> derive_vault_key(std::string_view secret, std::string_view salt)
{
    // The salt is used as text, never decoded: 32 digits and the 11-byte label make 43 bytes. The
    // label alone already exceeds Argon2's minimum of 8.
    std::string salted(salt);
    salted += salt_label;
    VaultKey key;
    int status = argon2id_hash_raw(argon2_time_cost, argon2_memory_kib, argon2_lanes, secret.data(), secret.size(),
        salted.data(), salted.size(), key.bytes().data(), key.bytes().size());
    if (status != ARGON2_OK)
        return Error(fmt::format("Argon2 key derivation failed: {}", argon2_error_message(status)));
    return key;
}

Result<EncryptedEntry> encrypt_entry(const VaultKey& key, std::string_view plaintext)
{
    std::array<std::uint8_t, aes_gcm::nonce_size> nonce {};
    // GCM loses its protection when a nonce repeats under one key, so even storing the same secret
    // again draws a new one.
    fill_random(nonce);
    std::vector<std::uint8_t> sealed(plaintext.size() + aes_gcm::tag_size);
    if (auto done = aes_gcm::seal(key.bytes(), nonce, as_bytes(plaintext), sealed); !done)
        return Error("Encryption failed: " + done.error().message);
    return EncryptedEntry { hex::encode_lower(nonce), hex::encode_lower(sealed) };
}

Result<std::string> decrypt_entry(const VaultKey& key, const EncryptedEntry& entry)
{
    auto nonce = decode_hex_field(entry.nonce);
    if (!nonce.ok())
        return Error("Invalid nonce: " + nonce.error().message);
    // The fixed-size span built below reads exactly this many bytes, so another length must be
    // stopped here.
    if (nonce->size() != aes_gcm::nonce_size)
        return Error(fmt::format("Invalid nonce: expected {} bytes, found {}", aes_gcm::nonce_size, nonce->size()));
    auto sealed = decode_hex_field(entry.data);
    if (!sealed.ok())
        return Error("Invalid ciphertext: " + sealed.error().message);
    const Error wrong_key("Decryption failed — wrong key or corrupted data.");
    // A shorter value would make the subtraction below wrap round to a huge size. Exactly 16 bytes
    // is valid and stands for an empty secret.
    if (sealed->size() < aes_gcm::tag_size)
        return wrong_key;

    std::string plaintext(sealed->size() - aes_gcm::tag_size, '\0');
    std::span<std::uint8_t> plain_bytes(reinterpret_cast<std::uint8_t*>(plaintext.data()), plaintext.size());
    if (!aes_gcm::open(key.bytes(),
            std::span<const std::uint8_t, aes_gcm::nonce_size>(nonce->data(), aes_gcm::nonce_size), *sealed,
            plain_bytes)) {
        wipe(plaintext);
        return wrong_key;
    }
    if (!utf8::is_valid(plaintext)) {
        wipe(plaintext);
        return Error("Invalid UTF-8: the decrypted secret is not valid UTF-8");
    }
    return plaintext;
}

} // namespace qb::keychain::detail
