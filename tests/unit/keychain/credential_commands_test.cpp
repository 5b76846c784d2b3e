/*
 * Runs the credential commands against a vault file in the fixture's data directory and checks
 * both their answers and what is left on disk. Storing creates the vault when there is none, and
 * each entry is encrypted under the device key or under the master password given with that call.
 * The vault's mode follows the latest store, so entries under different keys can share one file.
 * Commands that fail must leave an existing vault byte for byte as it was, unless the file is
 * damaged, in which case it is moved aside.
 */
#include "keychain/credential_commands.h"

#include "keychain/detail/device_key.h"
#include "unit/keychain/vault_fixture.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace qb::keychain {
namespace {

namespace fs = std::filesystem;
using qb::test::read_text;
using qb::test::write_text;

// Used for a wrong master password and for a failed conversion alike, so callers cannot tell the
// two apart by the text.
const std::string wrong_key_text = "Decryption failed — wrong key or corrupted data.";

class CredentialCommands : public test::VaultFixture {
protected:
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves just this helper, and
    // the calling test runs on.
    void store(const std::string& profile, const std::string& key, const std::string& secret,
        std::optional<std::string> master = std::nullopt)
    {
        auto stored = store_credential(state(), profile, key, secret, master);
        ASSERT_TRUE(stored.ok()) << stored.error().message;
        EXPECT_EQ(*stored, Json(nullptr));
    }

    // Hands back the whole Result, so that a test can look at the error as well as the value.
    Result<Json> load(
        const std::string& profile, const std::string& key, std::optional<std::string> master = std::nullopt)
    {
        return load_credential(state(), profile, key, master);
    }

    bool check(const std::string& master) { return check_master_password(state(), master).value().get<bool>(); }
};

TEST_F(CredentialCommands, FirstStoreCreatesADeviceVault)
{
    store("p1", "password", "hunter2");
    auto vault = vault_on_disk();
    EXPECT_EQ(vault.mode, "device");
    EXPECT_EQ(vault.device_secret, "keyring");
    EXPECT_EQ(vault.salt.size(), 32u);
    EXPECT_EQ(vault.kdf_version, 2u);
    ASSERT_EQ(vault.entries.size(), 1u);
    // Entries are named by profile id, an underscore and the key, which matters for the length
    // limit and for deletion below.
    EXPECT_TRUE(vault.entries.contains("p1_password"));
    EXPECT_EQ(load("p1", "password").value(), Json("hunter2"));
    EXPECT_EQ(get_vault_mode(state()).value(), Json("device"));

    // The secret is nowhere in the clear.
    EXPECT_EQ(read_text(vault_file()).find("hunter2"), std::string::npos);
}

TEST_F(CredentialCommands, StoringAgainReplacesTheEntry)
{
    store("p1", "password", "first");
    store("p1", "password", "second");
    EXPECT_EQ(vault_on_disk().entries.size(), 1u);
    EXPECT_EQ(load("p1", "password").value(), Json("second"));
}

TEST_F(CredentialCommands, CredentialsOver64KiBAreRefusedBeforeTheVaultIsTouched)
{
    const std::string largest(64 * 1024, 'p');
    const std::string too_large(64 * 1024 + 1, 'p');
    // The limit for names applies to the joined entry name. In the third case "p1", the underscore
    // and 65,534 letters make 65,537 bytes, one over 64 KiB.
    const std::tuple<std::string, std::string, std::string, std::string> refused[] = {
        { "p1", "password", too_large, "The password is too long to store: at most 64 KiB." },
        { too_large, "password", "hunter2", "The profile id and key are too long to store: at most 64 KiB." },
        { "p1", std::string(64 * 1024 - 2, 'k'), "hunter2",
            "The profile id and key are too long to store: at most 64 KiB." },
    };
    for (const auto& [profile, key, secret, text] : refused) {
        // Both ways of choosing a key are tried, since the limits hold with and without a master
        // password.
        for (auto master : { std::optional<std::string>(), std::optional<std::string>("master") }) {
            auto stored = store_credential(state(), profile, key, secret, master);
            ASSERT_FALSE(stored.ok());
            EXPECT_EQ(stored.error().message, text);
        }
    }
    // Had a refused store got as far as setting up the vault, the file would exist by now.
    EXPECT_FALSE(fs::exists(vault_file()));

    // Both values sit exactly on the limit and must pass: a secret of 65,536 bytes, then a name of
    // 2 + 1 + 65,533 = 65,536 bytes.
    store("p1", "password", largest);
    store("p1", std::string(64 * 1024 - 3, 'k'), "hunter2");
    EXPECT_EQ(load("p1", "password").value(), Json(largest));
}

TEST_F(CredentialCommands, LoadReportsMissingVaultAndEntry)
{
    EXPECT_EQ(load("p1", "password").error().message, "No vault found.");
    store("p1", "password", "hunter2");
    EXPECT_EQ(load("p2", "password").error().message, "Password not found.");
    EXPECT_EQ(load("p1", "token").error().message, "Password not found.");
}

TEST_F(CredentialCommands, DeleteRemovesOnlyTheProfilesOwnEntries)
{
    store("a", "password", "1");
    store("a", "token", "2");
    // "ab" begins with "a", so a match on the bare profile id would delete this entry too. The
    // underscore has to be part of the match.
    store("ab", "password", "3");
    ASSERT_TRUE(delete_profile_credentials(state(), "a").ok());
    auto vault = vault_on_disk();
    ASSERT_EQ(vault.entries.size(), 1u);
    EXPECT_TRUE(vault.entries.contains("ab_password"));
    EXPECT_EQ(load("ab", "password").value(), Json("3"));
}

TEST_F(CredentialCommands, DeleteNeedsAProfileIdAndWritesEvenAnEmptyVault)
{
    // The last blank is an em space, so the check has to know Unicode white space and not just the
    // ASCII kind.
    for (std::string blank : { "", "   ", "\t\n", "\u2003" }) {
        auto deleted = delete_profile_credentials(state(), blank);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().message, "A profile id is required to delete credentials.");
    }
    EXPECT_FALSE(fs::exists(vault_file()));

    // With no vault on disk, deletion still writes one. It has no mode and no salt, as deleting
    // needs no key.
    ASSERT_TRUE(delete_profile_credentials(state(), "p1").ok());
    auto vault = vault_on_disk();
    EXPECT_EQ(vault.mode, "");
    EXPECT_EQ(vault.salt, "");
}

TEST_F(CredentialCommands, MasterPasswordModeAndSwitchingBack)
{
    // A device store first marks the vault, so that it can go back to
    // mode "device" later.
    store("p0", "password", "device");
    store("p1", "password", "hunter2", "master pass");
    EXPECT_EQ(get_vault_mode(state()).value(), Json("master"));
    EXPECT_EQ(load("p1", "password", "master pass").value(), Json("hunter2"));
    EXPECT_TRUE(check("master pass"));
    EXPECT_FALSE(check("master pas"));

    // A wrong master password changes nothing on disk.
    auto before = read_text(vault_file());
    EXPECT_EQ(load("p1", "password", "wrong").error().message, wrong_key_text);
    EXPECT_EQ(read_text(vault_file()), before);

    // An empty text is a master password like any other.
    store("p2", "password", "x", "");
    EXPECT_EQ(load("p2", "password", "").value(), Json("x"));

    // A store without master password takes the vault to mode "device"; the
    // older entries stay under their keys.
    restart();
    store("p3", "password", "device secret");
    EXPECT_EQ(load("p0", "password").value(), Json("device"));
    EXPECT_EQ(get_vault_mode(state()).value(), Json("device"));
    EXPECT_EQ(load("p3", "password").value(), Json("device secret"));
    // The master password still opens the entry stored with it, but the check below refuses the
    // same password, because the vault is now in mode "device".
    EXPECT_EQ(load("p1", "password", "master pass").value(), Json("hunter2"));
    EXPECT_FALSE(check("master pass"));
}

TEST_F(CredentialCommands, MasterStoreOnAnUnmarkedVaultCannotBeConverted)
{
    // A master store on a new vault sets no device marker. The later device store therefore has to
    // convert the vault first, and that fails on an entry it cannot open.
    store("p1", "password", "hunter2", "master pass");
    auto before = read_text(vault_file());
    auto stored = store_credential(state(), "p2", "password", "x", std::nullopt);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().message, wrong_key_text);
    EXPECT_EQ(read_text(vault_file()), before);
}

TEST_F(CredentialCommands, CheckMasterPasswordAcceptsAnyEntrysKey)
{
    // Without a vault the check answers false and is no error, so the helper can call value()
    // here.
    EXPECT_FALSE(check("anything"));
    store("p1", "password", "1", "first master");
    store("p2", "password", "2", "second master");
    EXPECT_TRUE(check("first master"));
    EXPECT_TRUE(check("second master"));
    EXPECT_FALSE(check("third master"));

    // The vault stays in place with its mode, but with no entry left there is nothing to try a
    // password on, and even a correct one is refused.
    auto vault = vault_on_disk();
    vault.entries.clear();
    put_vault(vault);
    EXPECT_FALSE(check("first master"));
}

TEST_F(CredentialCommands, DamagedVaultIsMovedAsideByTheFirstCommand)
{
    // The check answers false for a damaged file, where the other commands below return an error.
    write_text(vault_file(), "{");
    EXPECT_FALSE(check("anything"));
    EXPECT_TRUE(fs::exists(data_dir() / "vault.enc.bad"));

    // The file has to be damaged again for each command, because the first one to meet it moves it
    // away. The second call then finds no vault and gives the ordinary answer for that.
    write_text(vault_file(), "{");
    EXPECT_EQ(get_vault_mode(state()).error().message, "VAULT_UNAVAILABLE:damaged");
    EXPECT_EQ(get_vault_mode(state()).value(), Json(""));

    write_text(vault_file(), "{");
    EXPECT_EQ(load("p1", "password").error().message, "VAULT_UNAVAILABLE:damaged");
    EXPECT_EQ(load("p1", "password").error().message, "No vault found.");
}

TEST_F(CredentialCommands, ModeOfNoVaultIsEmptyAndCreatesNoFile)
{
    EXPECT_EQ(get_vault_mode(state()).value(), Json(""));
    EXPECT_FALSE(fs::exists(vault_file()));
    // Resetting without a vault succeeds and has nothing to set aside.
    EXPECT_EQ(reset_vault(state()).value(), Json(nullptr));
    EXPECT_FALSE(fs::exists(vault_file()));
}

TEST_F(CredentialCommands, ResetPutsTheVaultAsideUnderAFreeStampedName)
{
    // Takes the plain stamped names of this second and the next, so that
    // the names a reset chooses do not depend on a second boundary.
    auto take_plain_names = [&] {
        auto now = static_cast<std::time_t>(time::unix_now_seconds());
        for (std::time_t when : { now, now + 1 }) {
            auto name = data_dir() / ("vault.enc.bad-" + time::format_local(when, "%Y%m%d-%H%M%S"));
            if (!fs::exists(name))
                write_text(name, "older");
        }
    };

    store("p1", "password", "hunter2");
    auto first = read_text(vault_file());
    // With the plain names taken, the reset has to add a number. The second reset gets "-2" in a
    // new second or "-3" in the same one.
    take_plain_names();
    EXPECT_EQ(reset_vault(state()).value(), Json(nullptr));
    EXPECT_FALSE(fs::exists(vault_file()));
    store("p1", "password", "again");
    auto second = read_text(vault_file());
    take_plain_names();
    EXPECT_EQ(reset_vault(state()).value(), Json(nullptr));

    std::set<std::string> set_aside;
    for (const auto& entry : fs::directory_iterator(data_dir())) {
        auto name = entry.path().filename().string();
        // Plain stamped names end in a dash and six digits, so neither suffix can match one of the
        // "older" files.
        if (name.ends_with("-2") || name.ends_with("-3"))
            set_aside.insert(read_text(entry.path()));
    }
    // The contents are compared because the names depend on the clock. Both vaults must be there,
    // so the second reset did not overwrite the first.
    EXPECT_EQ(set_aside, (std::set<std::string> { first, second }));
    // The device secret is still in the key store, and found again.
    store("p1", "password", "third");
    EXPECT_EQ(load("p1", "password").value(), Json("third"));
}

TEST_F(CredentialCommands, ResetEmptiesTheDeviceSecretCache)
{
    store("p1", "password", "hunter2");
    // The store above filled the cache. A reset must empty it, so that the next command asks the
    // key store again.
    ASSERT_TRUE(state().cached_device_secret());
    ASSERT_TRUE(reset_vault(state()).ok());
    EXPECT_FALSE(state().cached_device_secret());
}

} // namespace
} // namespace qb::keychain
