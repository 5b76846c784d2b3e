#include "keychain/detail/device_key.h"

#include "keychain/detail/machine_identity.h"

namespace qb::keychain::detail {

namespace {

constexpr std::size_t device_secret_bytes = 32;

bool is_marked(const Vault& vault)
{
    return vault.device_secret == marker_keyring || vault.device_secret == marker_keyring_v2;
}

Error key_store_error(const Error& cause)
{
    return Error("Keystore: " + cause.message);
}

Result<std::optional<std::string>> read_key_store(KeyStore& store, std::string_view account)
{
    auto secret = store.get_secret(account);
    if (!secret.ok())
        return key_store_error(secret.error());
    return std::move(*secret);
}

// The older machine-bound key of a vault.
Result<VaultKey> legacy_key(std::string_view salt)
{
    return derive_vault_key(machine_identity(), salt);
}

// The device secret of the first account, made and stored when there is none.
Result<std::string> find_or_make_device_secret(VaultState& state)
{
    if (auto found = QB_TRY(read_key_store(state.key_store(), device_secret_account)))
        return std::move(*found);
    auto secret = random_hex(device_secret_bytes);
    auto stored = state.key_store().set_secret(device_secret_account, secret);
    if (!stored.ok())
        return key_store_error(stored.error());
    state.cache_device_secret(secret);
    return secret;
}

Result<std::map<std::string, EncryptedEntry>> reencrypt_entries(
    const std::map<std::string, EncryptedEntry>& entries, const VaultKey& from, const VaultKey& to)
{
    std::map<std::string, EncryptedEntry> moved;
    for (const auto& [name, entry] : entries) {
        auto plaintext = QB_TRY(decrypt_entry(from, entry));
        auto sealed = encrypt_entry(to, plaintext);
        wipe(plaintext);
        moved.emplace(name, QB_TRY(std::move(sealed)));
    }
    return moved;
}

// An unmarked vault moves from the machine-bound key to the device key. The
// vault in memory changes only when the converted copy was written.
Result<VaultKey> convert_to_device_key(VaultState& state, Vault& vault, const std::string& salt)
{
    auto old_key = QB_TRY(legacy_key(salt));
    auto secret = QB_TRY(find_or_make_device_secret(state));
    auto new_key = derive_vault_key(secret, salt);
    wipe(secret);
    if (!new_key.ok())
        return new_key.error();

    Vault converted = vault;
    // Master-password entries are not under the machine-bound key.
    if (converted.mode != mode_master)
        converted.entries = QB_TRY(reencrypt_entries(vault.entries, old_key, *new_key));
    converted.device_secret = marker_keyring;
    QB_TRY(write_vault(state.data_dir(), converted));
    vault = std::move(converted);
    return std::move(*new_key);
}

// The device secret of a marked vault: from the cache, else from the account
// the marker names, else from the other account.
Result<std::string> find_device_secret(VaultState& state, const Vault& vault)
{
    if (auto cached = state.cached_device_secret())
        return std::move(*cached);
    bool second_first = vault.device_secret == marker_keyring_v2;
    std::string_view first = second_first ? device_secret_account_v2 : device_secret_account;
    std::string_view second = second_first ? device_secret_account : device_secret_account_v2;
    auto found = QB_TRY(read_key_store(state.key_store(), first));
    if (!found)
        found = QB_TRY(read_key_store(state.key_store(), second));
    if (!found)
        return Error("VAULT_UNAVAILABLE:keystore-missing");
    state.cache_device_secret(*found);
    return std::move(*found);
}

// Moves the secret to the second-generation account. Any failure leaves the
// vault marked "keyring", to be tried again by the next process run.
void move_to_second_account(VaultState& state, Vault& vault, const std::string& secret)
{
    if (!state.key_store().set_secret(device_secret_account_v2, secret).ok())
        return;
    vault.device_secret = marker_keyring_v2;
    if (!write_vault(state.data_dir(), vault).ok()) {
        vault.device_secret = marker_keyring;
        return;
    }
    // The vault now names the second account; a first-generation item left
    // behind is harmless.
    (void)state.key_store().delete_secret(device_secret_account);
}

} // namespace

Result<VaultKey> resolve_vault_key(VaultState& state, Vault& vault)
{
    bool move_pending = vault.device_secret == marker_keyring && !vault.keystore_owned && state.claim_secret_move();
    auto salt = vault_salt(vault);
    if (!is_marked(vault))
        return convert_to_device_key(state, vault, salt);

    auto secret = QB_TRY(find_device_secret(state, vault));
    auto key = derive_vault_key(secret, salt);
    if (key.ok() && move_pending)
        move_to_second_account(state, vault, secret);
    wipe(secret);
    return key;
}

Result<VaultKey> vault_read_key(VaultState& state, Vault& vault)
{
    bool unmarked = vault.device_secret.empty();
    auto key = resolve_vault_key(state, vault);
    if (key.ok() || !unmarked)
        return key;
    return legacy_key(vault_salt(vault));
}

} // namespace qb::keychain::detail
