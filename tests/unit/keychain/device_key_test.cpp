/*
 * Checks how resolve_vault_key finds or makes the secret behind a device vault, using a key store
 * whose calls can be made to fail. The marker in the vault says where the secret belongs: an
 * unmarked vault is converted and becomes "keyring", and a later resolution may move the secret to
 * the second account and mark the vault "keyring-v2". The state object holds the cached secret and
 * limits that move to one per run. Vault, file and key store have to agree after each step, and a
 * failed conversion must leave the file unchanged.
 */
#include "keychain/detail/device_key.h"

#include "keychain/detail/machine_identity.h"
#include "support/environment.h"
#include "unit/keychain/vault_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qb::keychain::detail {
namespace {

using qb::test::read_text;
using qb::test::ScopedEnv;

// Has the length of a generated secret, 64 characters. With the fixed salt below, tests can work
// out the expected key themselves.
const std::string device_secret(64, 'd');
const std::string salt = "0123456789abcdef0123456789abcdef";

// Matches just those vaults that carry the shared salt, as marked_vault and old_vault build them.
VaultKey expected_key_of(std::string_view secret)
{
    return derive_vault_key(secret, salt).value();
}

// This form of std::equal takes its length from the first range alone, so both keys must have the
// same number of bytes.
bool same_key(const VaultKey& a, const VaultKey& b)
{
    return std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin());
}

// Builds the vault in memory only. Tests that look at the file afterwards call put_vault first.
Vault marked_vault(std::string_view marker, bool keystore_owned = false)
{
    Vault vault;
    vault.mode = "device";
    vault.salt = salt;
    vault.device_secret = marker;
    vault.keystore_owned = keystore_owned;
    return vault;
}

class DeviceKey : public keychain::test::VaultFixture { };

TEST_F(DeviceKey, FirstResolutionMakesADeviceSecretAndMarksTheVault)
{
    // An empty vault has neither salt nor marker. Resolving it makes both, saves them at once and
    // updates the caller's object, though no entry has been stored yet.
    Vault vault;
    auto key = resolve_vault_key(state(), vault);
    ASSERT_TRUE(key.ok()) << key.error().message;

    auto secret = stored_secret(device_secret_account);
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->size(), 64u);
    EXPECT_EQ(secret->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(stored_secret(device_secret_account_v2));
    auto on_disk = vault_on_disk();
    EXPECT_EQ(on_disk.device_secret, "keyring");
    EXPECT_EQ(on_disk.salt.size(), 32u);
    EXPECT_EQ(vault.device_secret, "keyring");
    // The key must follow from what was saved, the secret in the key store and the salt on disk,
    // or a later run could not derive it again.
    EXPECT_TRUE(same_key(*key, derive_vault_key(*secret, on_disk.salt).value()));
}

TEST_F(DeviceKey, MovesTheSecretToTheSecondAccountOncePerRun)
{
    ASSERT_TRUE(store().set_secret(device_secret_account, device_secret).ok());
    auto vault = marked_vault("keyring");
    put_vault(vault);
    auto key = resolve_vault_key(state(), vault);
    ASSERT_TRUE(key.ok());
    // Moving changes where the secret is kept, not the secret, so the entries stay readable
    // without being encrypted again.
    EXPECT_TRUE(same_key(*key, expected_key_of(device_secret)));
    EXPECT_EQ(stored_secret(device_secret_account_v2), device_secret);
    EXPECT_FALSE(stored_secret(device_secret_account));
    EXPECT_EQ(vault_on_disk().device_secret, "keyring-v2");

    // A second vault still marked "keyring" in the same run is not moved.
    ASSERT_TRUE(store().set_secret(device_secret_account, device_secret).ok());
    auto second = marked_vault("keyring");
    put_vault(second);
    ASSERT_TRUE(resolve_vault_key(state(), second).ok());
    EXPECT_EQ(vault_on_disk().device_secret, "keyring");
    EXPECT_EQ(stored_secret(device_secret_account), device_secret);
}

TEST_F(DeviceKey, AConvertedVaultIsMovedByTheNextResolution)
{
    Vault vault;
    // A new vault starts as "keyring". This conversion does not use up the run's one move, so the
    // second call with the same state still makes it.
    ASSERT_TRUE(resolve_vault_key(state(), vault).ok());
    EXPECT_EQ(vault_on_disk().device_secret, "keyring");
    ASSERT_TRUE(resolve_vault_key(state(), vault).ok());
    EXPECT_EQ(vault_on_disk().device_secret, "keyring-v2");
    EXPECT_FALSE(stored_secret(device_secret_account));
    EXPECT_TRUE(stored_secret(device_secret_account_v2));
}

TEST_F(DeviceKey, NoMoveForAKeystoreOwnedVaultOrWhenTheStoreRefusesWrites)
{
    ASSERT_TRUE(store().set_secret(device_secret_account, device_secret).ok());
    // The keystore_owned flag alone holds back the move here: the marker and the stored secret are
    // the same as in the test where it happens.
    auto owned = marked_vault("keyring", true);
    put_vault(owned);
    ASSERT_TRUE(resolve_vault_key(state(), owned).ok());
    EXPECT_EQ(vault_on_disk().device_secret, "keyring");
    EXPECT_FALSE(stored_secret(device_secret_account_v2));

    // Reads still work, so a refused move must not cost the user the key. The marker stays
    // "keyring" in memory and on disk, which is where the secret still is.
    store().set_failure(FileKeyStore::FailingCalls::writes, "read-only");
    auto refused = marked_vault("keyring");
    put_vault(refused);
    auto key = resolve_vault_key(state(), refused);
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_TRUE(same_key(*key, expected_key_of(device_secret)));
    EXPECT_EQ(refused.device_secret, "keyring");
    EXPECT_EQ(vault_on_disk().device_secret, "keyring");
}

TEST_F(DeviceKey, MarkedVaultsReadEitherAccountAndFailWhenBothAreEmpty)
{
    // The marker and the account disagree in the first and third case, as after a move that
    // stopped halfway. The lookup has to try the other account before it gives up.
    struct Case {
        const char* marker;
        const char* account;
    } cases[] = {
        { "keyring-v2", "vault-device-secret" },
        { "keyring-v2", "vault-device-secret-v2" },
        { "keyring", "vault-device-secret-v2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + " " + c.account);
        // Each round starts afresh, since a secret cached by the round before would hide what the
        // key store holds.
        restart();
        (void)store().delete_secret(device_secret_account);
        (void)store().delete_secret(device_secret_account_v2);
        ASSERT_TRUE(store().set_secret(c.account, device_secret).ok());
        // Marked as keystore-owned, so that the "keyring" case tests the lookup and sets off no
        // move.
        auto vault = marked_vault(c.marker, true);
        auto key = resolve_vault_key(state(), vault);
        ASSERT_TRUE(key.ok()) << key.error().message;
        EXPECT_TRUE(same_key(*key, expected_key_of(device_secret)));
    }

    restart();
    (void)store().delete_secret(device_secret_account);
    (void)store().delete_secret(device_secret_account_v2);
    auto vault = marked_vault("keyring-v2");
    put_vault(vault);
    auto before = read_text(vault_file());
    // A marked vault must fail when its secret is gone. Making a new secret would give a key that
    // opens none of the existing entries.
    auto missing = resolve_vault_key(state(), vault);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "VAULT_UNAVAILABLE:keystore-missing");
    EXPECT_EQ(read_text(vault_file()), before);
}

TEST_F(DeviceKey, TheCacheSparesKeyStoreReadsUntilCleared)
{
    ASSERT_TRUE(store().set_secret(device_secret_account_v2, device_secret).ok());
    auto vault = marked_vault("keyring-v2");
    ASSERT_TRUE(resolve_vault_key(state(), vault).ok());

    store().set_failure(FileKeyStore::FailingCalls::all, "bus gone");
    // Every key store call fails now, so this success can only come from the cache. Once that is
    // cleared, the same call reports the store's error.
    ASSERT_TRUE(resolve_vault_key(state(), vault).ok());
    state().clear_device_secret_cache();
    auto failed = resolve_vault_key(state(), vault);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Keystore: bus gone");
}

TEST_F(DeviceKey, KeyStoreErrorsEndTheConversionWithoutWriting)
{
    store().set_failure(FileKeyStore::FailingCalls::all, "no session bus");
    Vault vault;
    auto key = resolve_vault_key(state(), vault);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().message, "Keystore: no session bus");
    EXPECT_FALSE(std::filesystem::exists(vault_file()));

    // The same vault is used again and is still unmarked. Reading finds no secret this time, and
    // storing the new one fails, which must also end the conversion before the file is written.
    store().set_failure(FileKeyStore::FailingCalls::writes, "read-only");
    auto refused = resolve_vault_key(state(), vault);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Keystore: read-only");
    EXPECT_FALSE(std::filesystem::exists(vault_file()));
}

class MachineBoundVault : public DeviceKey {
protected:
    // Spells out the expected identity apart from the code under test, for example "alice@", the
    // host name and ":vault". The buffer is zeroed and one byte is held back, so the name is
    // always terminated.
    std::string identity_of(std::string_view user)
    {
        char host[256] = {};
        EXPECT_EQ(::gethostname(host, sizeof host - 1), 0);
        return std::string(user) + "@" + host + ":vault";
    }

    // A vault as the older versions wrote it: no marker, entries under the
    // key of the machine identity.
    Vault old_vault(std::string_view identity)
    {
        auto key = expected_key_of(identity);
        Vault vault;
        vault.mode = "device";
        vault.salt = salt;
        vault.entries["p1_password"] = encrypt_entry(key, "imap secret").value();
        vault.entries["p1_token"] = encrypt_entry(key, "oauth token").value();
        return vault;
    }

    // Sets USER before each test body, so that the identity of "alice" is the one this machine
    // has.
    ScopedEnv m_user { "USER", "alice" };
};

TEST_F(MachineBoundVault, IdentityIsUserHostAndWord)
{
    EXPECT_EQ(machine_identity(), identity_of("alice"));
    // USER comes first, then USERNAME, then a fixed word. The nested settings end in reverse
    // order, so each one puts back what it replaced.
    ScopedEnv no_user("USER", std::nullopt);
    ScopedEnv username("USERNAME", "bob");
    EXPECT_EQ(machine_identity(), identity_of("bob"));
    ScopedEnv no_username("USERNAME", std::nullopt);
    EXPECT_EQ(machine_identity(), identity_of("unknown-user"));
}

TEST_F(MachineBoundVault, IsConvertedToTheDeviceKey)
{
    auto vault = old_vault(identity_of("alice"));
    put_vault(vault);
    // Conversion opens each entry with the machine-bound key and encrypts it again under the
    // device key. The returned key must therefore open both entries.
    auto key = resolve_vault_key(state(), vault);
    ASSERT_TRUE(key.ok()) << key.error().message;

    auto on_disk = vault_on_disk();
    EXPECT_EQ(on_disk.device_secret, "keyring");
    ASSERT_EQ(on_disk.entries.size(), 2u);
    EXPECT_EQ(decrypt_entry(*key, on_disk.entries.at("p1_password")).value(), "imap secret");
    EXPECT_EQ(decrypt_entry(*key, on_disk.entries.at("p1_token")).value(), "oauth token");
    EXPECT_TRUE(same_key(*key, expected_key_of(*stored_secret(device_secret_account))));
}

TEST_F(MachineBoundVault, FromAnotherMachineFailsConversionButStaysReadable)
{
    // The entries are under another user's identity, so the key of this machine cannot open them
    // and the conversion stops.
    auto vault = old_vault(identity_of("mallory"));
    put_vault(vault);
    auto before = read_text(vault_file());

    auto resolved = resolve_vault_key(state(), vault);
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error().message, "Decryption failed — wrong key or corrupted data.");
    EXPECT_EQ(read_text(vault_file()), before);
    // The caller's vault must stay unmarked too, or a later save would claim a conversion that
    // never took place.
    EXPECT_EQ(vault.device_secret, "");

    // Reading falls back to this machine's key without trying it on the entries: the result is the
    // key for "alice", while the entries belong to "mallory".
    auto read_key = vault_read_key(state(), vault);
    ASSERT_TRUE(read_key.ok());
    EXPECT_TRUE(same_key(*read_key, expected_key_of(identity_of("alice"))));

    // Only a vault without any marker falls back to the machine-bound key.
    vault.device_secret = "something else";
    auto other_marker = vault_read_key(state(), vault);
    ASSERT_FALSE(other_marker.ok());
    EXPECT_EQ(other_marker.error().message, "Decryption failed — wrong key or corrupted data.");
}

} // namespace
} // namespace qb::keychain::detail
