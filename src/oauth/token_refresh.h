#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qb::oauth {

struct RefreshResult {
    std::string access_token;
    std::uint64_t expires_at = 0; // seconds since the Unix epoch
};

// Microsoft's refresh grant for an IMAP access token: the Outlook scope, then,
// when that fails, reads badly or yields an empty token, the Office 365 scope,
// whose outcome is final. Blocking.
Result<RefreshResult> refresh_microsoft_token(std::string_view refresh_token);

// A stateless refresh for "google" or "microsoft" (compared exactly).
// Blocking.
Result<RefreshResult> refresh_oauth_token_blocking(std::string_view provider, std::string_view refresh_token);

// The command: the refresh on the blocking pool, answered as
// {"accessToken":…,"expiresAt":…}; "Token refresh task failed: …" when the
// task did not complete.
Result<Json> refresh_oauth_token(const std::string& provider, const std::string& refresh_token);

} // namespace qb::oauth
