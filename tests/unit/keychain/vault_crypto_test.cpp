/*
 * Checks how a password becomes a key and how that key seals and opens single vault entries. Most
 * tests take their keys from key_of, which fixes the salt so that the secret alone decides the
 * key. Keys are compared with known values as hexadecimal, and entries are sealed, altered in one
 * field and opened again to see which check stops them.
 */
#include "keychain/detail/vault_crypto.h"

#include "util/hex.h"

#include <gtest/gtest.h>

namespace qb::keychain::detail {
namespace {

const std::string wrong_key_text = "Decryption failed — wrong key or corrupted data.";

VaultKey key_of(std::string_view secret)
{
    // The fixed salt makes equal secrets give equal keys, so tests can compare two calls. On
    // failure an empty key is returned after the failure is recorded.
    auto key = derive_vault_key(secret, "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(key.ok());
    return key.ok() ? *key : VaultKey {};
}

std::string hex_of(const VaultKey& key)
{
    return hex::encode_lower(std::span<const std::uint8_t>(key.bytes().data(), key.bytes().size()));
}

// Expected keys printed by Debian's argon2 command:
//   printf '%s' <password> | argon2 <salt>dornwick_v1 -id -t 3 -m 15 -p 1 -l 32 -r
TEST(VaultKeyDerivation, MatchesTheArgon2Command)
{
    // Fixed outputs catch a change of cost, salt handling or key length, which a round trip
    // through the same code would not notice. Such a change would leave existing vaults
    // unreadable.
    struct Case {
        const char* password;
        const char* salt;
        const char* key;
    } cases[] = {
        { "correct horse", "0123456789abcdef0123456789abcdef",
            "29053fd43fc9027aa8ad8950d7a8c9c71de16e27b1bc392d631dd7a17c7a8846" },
        { "pässwörd✓", "0123456789abcdef0123456789abcdef",
            "fb42966c99e8f7fbb9d33b4b3cd2fc49f0abe0d3b7523072212564da7787c0b9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        auto key = derive_vault_key(c.password, c.salt);
        ASSERT_TRUE(key.ok()) << key.error().message;
        EXPECT_EQ(hex_of(*key), c.key);
    }
}

TEST(VaultKeyDerivation, UsesTheSaltTextAsGivenAndThePasswordUntrimmed)
{
    EXPECT_NE(hex_of(key_of("secret")), hex_of(key_of("secret ")));
    // As bytes this is the same salt as in key_of, but its letters are upper case. The different
    // key proves that the text itself is hashed, so a stored salt must never be rewritten in
    // another case.
    auto upper = derive_vault_key("secret", "0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(upper.ok());
    EXPECT_NE(hex_of(*upper), hex_of(key_of("secret")));
}

TEST(VaultSalt, IsMadeOnceAndKeptInAnyForm)
{
    Vault vault;
    // The first call fills vault.salt, and later calls return what is there. A new salt would
    // change the derived key and cut off the existing entries.
    auto salt = vault_salt(vault);
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(vault.salt, salt);
    EXPECT_EQ(vault_salt(vault), salt);

    // A salt that is already present is used as it stands, without a check for length or
    // hexadecimal digits.
    vault.salt = "written by hand";
    EXPECT_EQ(vault_salt(vault), "written by hand");
}

TEST(EntryEncryption, RoundTripsWithAFreshNonceEachTime)
{
    auto key = key_of("device secret");
    for (std::string secret : { "", "hunter2", "pässwörd ✓ with\nnewline" }) {
        SCOPED_TRACE(secret);
        auto first = encrypt_entry(key, secret);
        auto second = encrypt_entry(key, secret);
        ASSERT_TRUE(first.ok() && second.ok());
        EXPECT_EQ(first->nonce.size(), 24u);
        // Data is the ciphertext plus a 16-byte tag, at two digits a byte: "hunter2" has 7 bytes
        // and gives 2 * (7 + 16) = 46 digits, and the empty secret still gives 32.
        EXPECT_EQ(first->data.size(), 2 * (secret.size() + 16));
        // Sealing twice with one key under the same nonce would break the cipher's secrecy, so
        // equal secrets must still give different entries.
        EXPECT_NE(first->nonce, second->nonce);
        EXPECT_NE(first->data, second->data);
        for (const auto& entry : { *first, *second }) {
            auto opened = decrypt_entry(key, entry);
            ASSERT_TRUE(opened.ok()) << opened.error().message;
            EXPECT_EQ(*opened, secret);
        }
    }
}

TEST(EntryEncryption, RefusesWrongKeysDamageAndMalformedFields)
{
    auto key = key_of("device secret");
    auto sealed = encrypt_entry(key, "hunter2").value();
    // Swaps the last digit for another valid one, so the field still decodes and the tag check has
    // to find the change.
    auto flip_last = [](std::string text) {
        text.back() = text.back() == '0' ? '1' : '0';
        return text;
    };
    // Sealing takes any bytes. The UTF-8 check comes when the entry is opened, after the tag has
    // matched.
    auto not_text = encrypt_entry(key, std::string_view("\xff\xfe", 2)).value();

    // The prefixes tell the stages apart: malformed hexadecimal or a nonce that is not 12 bytes is
    // named by field, while anything that decodes but does not authenticate gets the general text.
    // Data cut to 30 digits is 15 bytes, one short of the tag, and belongs to the second group.
    struct Case {
        const char* name;
        VaultKey key;
        EncryptedEntry entry;
        std::string expected_prefix;
    } cases[] = {
        { "wrong key", key_of("other secret"), sealed, wrong_key_text },
        { "changed tag", key, { sealed.nonce, flip_last(sealed.data) }, wrong_key_text },
        { "changed nonce", key, { flip_last(sealed.nonce), sealed.data }, wrong_key_text },
        { "shorter than the tag", key, { sealed.nonce, sealed.data.substr(0, 30) }, wrong_key_text },
        { "empty data", key, { sealed.nonce, "" }, wrong_key_text },
        { "odd nonce", key, { sealed.nonce.substr(1), sealed.data }, "Invalid nonce: " },
        { "nonce not hex", key, { "zz" + sealed.nonce.substr(2), sealed.data }, "Invalid nonce: " },
        { "nonce of 11 bytes", key, { sealed.nonce.substr(2), sealed.data }, "Invalid nonce: " },
        { "nonce of 16 bytes", key, { sealed.nonce + "00000000", sealed.data }, "Invalid nonce: " },
        { "data not hex", key, { sealed.nonce, "g" + sealed.data.substr(1) }, "Invalid ciphertext: " },
        { "odd data", key, { sealed.nonce, sealed.data.substr(1) }, "Invalid ciphertext: " },
        { "plaintext not UTF-8", key, not_text, "Invalid UTF-8: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = decrypt_entry(c.key, c.entry);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message.substr(0, c.expected_prefix.size()), c.expected_prefix);
    }
}

TEST(EntryEncryption, AcceptsUpperCaseHexadecimal)
{
    auto key = key_of("device secret");
    auto sealed = encrypt_entry(key, "hunter2").value();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : sealed.data)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto opened = decrypt_entry(key, sealed);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, "hunter2");
}

} // namespace
} // namespace qb::keychain::detail
