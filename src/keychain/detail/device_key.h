#pragma once

#include "keychain/detail/vault_crypto.h"
#include "keychain/detail/vault_file.h"
#include "keychain/vault_state.h"
#include "util/result.h"

namespace qb::keychain::detail {

// Key-store accounts of the device secret, first and second generation.
constexpr std::string_view device_secret_account = "vault-device-secret";
constexpr std::string_view device_secret_account_v2 = "vault-device-secret-v2";

// The vault key made from the device secret. An unmarked vault is converted
// first: its entries are moved from the machine-bound key to the device key
// (a device secret is made when the key store has none) and the vault is
// written with the marker "keyring". A vault marked "keyring" has its secret
// moved to the second account once per process run (unless keystore_owned),
// and is written with "keyring-v2" when that succeeds. Call with the vault
// lock held; `vault` is changed in place as written.
Result<VaultKey> resolve_vault_key(VaultState& state, Vault& vault);

// As resolve_vault_key, but a vault without any marker falls back to the
// machine-bound key when the resolution fails, so its entries stay readable.
Result<VaultKey> vault_read_key(VaultState& state, Vault& vault);

} // namespace qb::keychain::detail
