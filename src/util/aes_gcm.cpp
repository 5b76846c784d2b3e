/*
 * Encrypts and authenticates byte strings with AES-256-GCM through OpenSSL's EVP interface, one
 * complete message per call. seal writes the ciphertext and then the tag into one buffer; open
 * splits that buffer again and succeeds only if the tag matches. The associated text is
 * authenticated but not stored, so both calls must be given the same one.
 */
#include "util/aes_gcm.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace qb::aes_gcm {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* text_bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Takes the oldest queued error and drops the rest, so that they cannot be mistaken for the reason
// of a later failure.
std::string openssl_error_text()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "cipher error";
    std::array<char, 256> text {};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

} // namespace

Result<void> seal(Key key, Nonce nonce, std::span<const std::uint8_t> plain, std::span<std::uint8_t> sealed,
    std::string_view associated)
{
    // A message of 5 bytes needs 21 here: 5 of ciphertext and 16 of tag. The caller must never use
    // a nonce twice with the same key, as GCM's protection depends on it.
    QB_ASSERT(sealed.size() == plain.size() + tag_size);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    int final_written = 0;
    int associated_written = 0;
    // The chain stops at the first failure and keeps the order GCM needs: key and nonce,
    // associated text (null output), data, final step. The tag can be fetched only after the final
    // step.
    bool sealed_ok = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1
        && (associated.empty()
            || EVP_EncryptUpdate(context.get(), nullptr, &associated_written, text_bytes(associated),
                   static_cast<int>(associated.size()))
                == 1)
        && EVP_EncryptUpdate(context.get(), sealed.data(), &written, plain.data(), static_cast<int>(plain.size())) == 1
        && EVP_EncryptFinal_ex(context.get(), sealed.data() + written, &final_written) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tag_size, sealed.data() + plain.size()) == 1;
    if (!sealed_ok)
        return Error(openssl_error_text());
    return {};
}

bool open(Key key, Nonce nonce, std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plain,
    std::string_view associated)
{
    // The length is tested first because the unsigned subtraction would wrap for input shorter
    // than a tag. Exactly 16 bytes is valid and stands for an empty message.
    if (sealed.size() < tag_size || plain.size() != sealed.size() - tag_size)
        return false;
    auto ciphertext = sealed.first(sealed.size() - tag_size);
    std::array<std::uint8_t, tag_size> tag {};
    std::ranges::copy(sealed.last(tag_size), tag.begin());
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    int final_written = 0;
    int associated_written = 0;
    // `plain` is filled before anything is verified. The final step compares the tag, which
    // therefore has to be set before it.
    bool opened = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1
        && (associated.empty()
            || EVP_DecryptUpdate(context.get(), nullptr, &associated_written, text_bytes(associated),
                   static_cast<int>(associated.size()))
                == 1)
        && EVP_DecryptUpdate(
               context.get(), plain.data(), &written, ciphertext.data(), static_cast<int>(ciphertext.size()))
            == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) == 1
        && EVP_DecryptFinal_ex(context.get(), plain.data() + written, &final_written) == 1;
    // A failed authentication leaves an error on OpenSSL's queue; it is no one else's.
    ERR_clear_error();
    return opened;
}

} // namespace qb::aes_gcm
