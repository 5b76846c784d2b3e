#pragma once

#include "keychain/vault_state.h"
#include "util/json.h"
#include "util/result.h"

#include <optional>
#include <string>

namespace qb::keychain {

// The pages' commands on the credential vault. Each answers with the JSON
// value the page receives or the one error text it receives; all but
// get_vault_mode run on the blocking pool under the vault lock. A secret is
// stored under the entry name "<profileId>_<key>". With a master password
// the key is derived from it and the vault's salt; without one, from the
// device secret in the key store.

// Stores one secret, replacing an entry of the same name; the vault takes
// the mode of this call ("master" or "device"). Answers null. A secret or an
// entry name over 64 KiB is refused before the vault is read.
Result<Json> store_credential(VaultState& state, const std::string& profile_id, const std::string& key,
    const std::string& password, const std::optional<std::string>& master_password);

// The secret as a JSON string; "No vault found." or "Password not found.".
Result<Json> load_credential(VaultState& state, const std::string& profile_id, const std::string& key,
    const std::optional<std::string>& master_password);

// Removes every entry of the profile and writes the vault (also when nothing
// was removed). Answers null.
Result<Json> delete_profile_credentials(VaultState& state, const std::string& profile_id);

// True when the vault is in mode "master" and the password opens one of its
// entries; never fails but for "Thread error: {}".
Result<Json> check_master_password(VaultState& state, const std::string& master);

// Puts "vault.enc" aside as "vault.enc.bad-<local stamp>[-n]" and forgets the
// cached device secret; the key-store items stay. Answers null.
Result<Json> reset_vault(VaultState& state);

// The vault's mode as a JSON string, "" when there is no vault. Reads the
// small file on the calling thread.
Result<Json> get_vault_mode(VaultState& state);

} // namespace qb::keychain
