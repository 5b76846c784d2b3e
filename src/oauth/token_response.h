#pragma once

#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::oauth {

// The JSON reply of a token endpoint; unknown members are ignored.
struct TokenResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::uint64_t> expires_in;
};

// The reader's error text names no part of the body (see json_reply.h).
Result<TokenResponse> read_token_response(std::string_view body);

// Expiry of a token read at `now`: now + expires_in, or now + 3600 without it.
std::uint64_t expires_at(const TokenResponse& response, std::uint64_t now);

// "Token parse error: <reader error>", followed by " (the server answered:
// <code>)" when the body is JSON whose "error" member is a short code (at most
// 64 bytes of ASCII letters, digits, blanks, "-" and "_"). Nothing else of the
// body enters the text.
std::string token_error_text(std::string_view parse_error, std::string_view body);

// The system clock in whole seconds since the Unix epoch.
std::uint64_t unix_now_secs();

} // namespace qb::oauth
