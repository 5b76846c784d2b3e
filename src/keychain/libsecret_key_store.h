#pragma once

#include "keychain/key_store.h"

#include <memory>

namespace qb::keychain {

// The Secret Service (gnome-keyring, KWallet, ...) through libsecret: items of
// the default collection with the attributes service and account. Needs a
// session bus; without one every call fails with the bus's error.
std::unique_ptr<KeyStore> make_libsecret_key_store();

} // namespace qb::keychain
