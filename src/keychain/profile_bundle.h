#pragma once

#include "keychain/vault_state.h"
#include "util/json.h"
#include "util/result.h"

#include <string>

namespace qb::keychain {

// The profile bundle: account profiles and every secret of the vault in one
// password-protected JSON file (".quillbox") that opens on any machine with
// the password. Writing the exported text to a file is the page's business.

// The content of a ".quillbox" file of at most 5 MiB as a JSON string,
// unchecked beyond being UTF-8 text.
Result<Json> read_profile_bundle(const std::string& path);

// The bundle text (as a JSON string) holding `profiles_json` as given and the
// vault's secrets, both sealed under a key derived from `password` (at least
// 8 characters). Entries that do not decrypt are left out. A vault in mode
// "master" is refused.
Result<Json> export_profiles(VaultState& state, const std::string& profiles_json, const std::string& password);

// Opens a bundle text, stores its secrets in the vault under the device key
// (the vault becomes mode "device"; entries the bundle does not name stay)
// and answers the profile list text as a JSON string. Nothing is written
// unless every step succeeded.
Result<Json> import_profiles(VaultState& state, const std::string& bundle_json, const std::string& password);

} // namespace qb::keychain
