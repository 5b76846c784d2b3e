#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qb::oauth {

// `count` characters, each drawn uniformly from A-Z, a-z and 0-9 by the
// system's cryptographically secure generator.
std::string random_alphanumeric(std::size_t count);

// The S256 code challenge of RFC 7636: base64url without padding of the
// SHA-256 digest of the verifier.
std::string pkce_challenge(std::string_view verifier);

} // namespace qb::oauth
