/*
 * Carries out the credential commands on one encrypted vault file. Storing and deleting take the
 * vault lock, load the vault, change the copy in memory and write it back before the lock is
 * released, so two stores in this process cannot drop each other's entries. Storing and loading
 * need a key, from the master password when given, else by way of the device secret; deleting and
 * resetting need none. The master password check turns a failed lock, load or derivation into a
 * plain false.
 */
#include "keychain/credential_commands.h"

#include "keychain/detail/command_body.h"
#include "keychain/detail/device_key.h"
#include "keychain/detail/vault_crypto.h"
#include "keychain/detail/vault_file.h"
#include "util/time.h"
#include "util/utf8.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace qb::keychain {

using namespace detail;

namespace {

// Every credential call reads and decrypts the whole vault, so one huge
// entry would slow all of them; no real password or token comes near this.
constexpr std::size_t max_credential_bytes = 64 * 1024;

// Profile "p1" and key "password" give "p1_password". delete_profile_credentials builds the same
// prefix by itself, so a change of this format has to be made in both places.
std::string entry_name(const std::string& profile_id, const std::string& key)
{
    return profile_id + "_" + key;
}

bool is_blank(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        auto scalar = utf8::decode_next(text, position);
        if (!scalar || !utf8::is_white_space(*scalar))
            return false;
    }
    return true;
}

bool path_exists(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// The first free name "vault.enc.bad-<stamp>", then "-2", "-3", ...
std::filesystem::path set_aside_path(const std::filesystem::path& data_dir)
{
    auto stamp = time::format_local(static_cast<std::time_t>(time::unix_now_seconds()), "%Y%m%d-%H%M%S");
    auto candidate = vault_companion_path(data_dir, ".bad-" + stamp);
    // rename replaces an existing target, so a taken name would cost an earlier vault that was put
    // aside. A third reset within one second finds the plain stamp and "-2" taken and gets "-3".
    for (int n = 2; path_exists(candidate); ++n)
        candidate = vault_companion_path(data_dir, ".bad-" + stamp + "-" + std::to_string(n));
    return candidate;
}

// Whether the master password opens the vault. Entries stored under
// different keys live side by side (the mode follows the latest store), so
// any entry that opens proves the password.
bool master_password_opens(VaultState& state, const std::string& master)
{
    auto lock = state.lock();
    if (!lock.ok())
        return false;
    auto vault = load_vault(state.data_dir());
    if (!vault.ok() || vault->mode != mode_master || vault->salt.empty() || vault->entries.empty())
        return false;
    auto key = derive_vault_key(master, vault->salt);
    if (!key.ok())
        return false;
    for (const auto& [name, entry] : vault->entries) {
        if (auto plaintext = decrypt_entry(*key, entry); plaintext.ok()) {
            wipe(*plaintext);
            return true;
        }
    }
    return false;
}

} // namespace

Result<Json> store_credential(VaultState& state, const std::string& profile_id, const std::string& key,
    const std::string& password, const std::optional<std::string>& master_password)
{
    // The limit counts bytes, not characters: 65536 pass and 65537 do not, so a text of three-byte
    // characters ends at 21845 of them.
    if (password.size() > max_credential_bytes)
        return Error("The password is too long to store: at most 64 KiB.");
    if (entry_name(profile_id, key).size() > max_credential_bytes)
        return Error("The profile id and key are too long to store: at most 64 KiB.");
    return run_command_body([&]() -> Result<Json> {
        auto lock = QB_TRY(state.lock());
        auto vault = QB_TRY(load_vault(state.data_dir()));
        vault.kdf_version = current_kdf_version;
        VaultKey vault_key;
        if (master_password) {
            vault.mode = mode_master;
            // vault_salt puts a new salt into a vault that has none, so the write below also saves
            // the salt this key depends on.
            vault_key = QB_TRY(derive_vault_key(*master_password, vault_salt(vault)));
        } else {
            vault.mode = mode_device;
            // This may write the vault itself, to convert it or to move the secret; it updates
            // this copy too, so the write below keeps the new marker.
            vault_key = QB_TRY(resolve_vault_key(state, vault));
        }
        vault.entries[entry_name(profile_id, key)] = QB_TRY(encrypt_entry(vault_key, password));
        QB_TRY(write_vault(state.data_dir(), vault));
        return Json(nullptr);
    });
}

Result<Json> load_credential(VaultState& state, const std::string& profile_id, const std::string& key,
    const std::optional<std::string>& master_password)
{
    return run_command_body([&]() -> Result<Json> {
        auto lock = QB_TRY(state.lock());
        auto vault = QB_TRY(load_vault(state.data_dir()));
        // The salt is empty when there is no file, or when a deletion wrote the file before any
        // store. Stopping here also keeps vault_read_key from making a salt and writing a new
        // vault during a load.
        if (vault.salt.empty())
            return Error("No vault found.");
        // The vault's mode is not consulted: the caller's choice picks the key, and a key of the
        // wrong kind shows up as a decryption error.
        auto vault_key = master_password ? QB_TRY(derive_vault_key(*master_password, vault.salt))
                                         : QB_TRY(vault_read_key(state, vault));
        auto found = vault.entries.find(entry_name(profile_id, key));
        if (found == vault.entries.end())
            return Error("Password not found.");
        return Json(QB_TRY(decrypt_entry(vault_key, found->second)));
    });
}

Result<Json> delete_profile_credentials(VaultState& state, const std::string& profile_id)
{
    if (is_blank(profile_id))
        return Error("A profile id is required to delete credentials.");
    return run_command_body([&]() -> Result<Json> {
        auto lock = QB_TRY(state.lock());
        auto vault = QB_TRY(load_vault(state.data_dir()));
        // Entry names are not encrypted, so no key is needed. The underscore ends the match: "p1_"
        // takes "p1_password" but leaves "p10_password".
        std::erase_if(
            vault.entries, [prefix = profile_id + "_"](const auto& item) { return item.first.starts_with(prefix); });
        QB_TRY(write_vault(state.data_dir(), vault));
        return Json(nullptr);
    });
}

Result<Json> check_master_password(VaultState& state, const std::string& master)
{
    return run_command_body([&]() -> Result<Json> { return Json(master_password_opens(state, master)); });
}

Result<Json> reset_vault(VaultState& state)
{
    return run_command_body([&]() -> Result<Json> {
        auto lock = QB_TRY(state.lock());
        auto path = vault_path(state.data_dir());
        if (!path_exists(path))
            return Json(nullptr);
        auto aside = set_aside_path(state.data_dir());
        if (std::rename(path.c_str(), aside.c_str()) != 0)
            return Error("Failed to put the credential vault aside: " + errno_error(aside.string(), errno).message);
        state.clear_device_secret_cache();
        return Json(nullptr);
    });
}

Result<Json> get_vault_mode(VaultState& state)
{
    // An unusable lock does not keep the page from learning the mode.
    auto lock = state.lock();
    // A damaged file is reported once: load_vault moves it aside, and if that works the next call
    // finds no file and answers "".
    auto vault = QB_TRY(load_vault(state.data_dir()));
    return Json(vault.mode);
}

} // namespace qb::keychain
