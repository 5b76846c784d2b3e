#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::oauth {

struct OAuthResult {
    std::string email; // may be empty for Microsoft
    std::string access_token; // for IMAP
    std::string refresh_token; // empty when the provider sent none
    std::uint64_t expires_at = 0; // seconds since the Unix epoch
    std::string provider; // "google" or "microsoft"
};

// The authorization-code flow with PKCE (RFC 7636, S256) for a native
// application: a loopback listener, the provider's page in the default
// browser, one redirect, the code exchange and the account's address. For
// Microsoft the returned access token comes from the IMAP refresh grant.
// Blocks while the user is in the browser (up to about 90 seconds of waiting).
// Nothing of the sign-in is kept afterwards.
Result<OAuthResult> oauth_flow(std::string_view provider, std::string_view locale);

// The command: `oauth_flow` on the blocking pool ("en" without a locale),
// answered as {"email","accessToken","refreshToken","expiresAt","provider"};
// "OAuth task failed: …" when the task did not complete.
Result<Json> start_oauth(const std::string& provider, const std::optional<std::string>& locale);

} // namespace qb::oauth
