#pragma once

#include <string>

namespace qb::keychain::detail {

// The identity of the older machine-bound vault key: "<user>@<host>:vault",
// the user from USER (else USERNAME, else "unknown-user") and the host from
// gethostname(2) (else "unknown-host"), invalid UTF-8 replaced by U+FFFD.
// Kept only to read and convert vaults written under that key.
std::string machine_identity();

} // namespace qb::keychain::detail
