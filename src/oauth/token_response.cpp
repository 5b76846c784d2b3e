/*
 * Reads the JSON reply of a token endpoint and works out when its token expires.
 * read_token_response stops at the first member its reader rejects, and expires_at adds the
 * lifetime to a time the caller supplies. token_error_text parses the body once more to word a
 * failure, quoting only an error code that passes the length and character test of
 * server_error_code.
 */
#include "oauth/token_response.h"

#include "oauth/json_reply.h"
#include "util/time.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

namespace qb::oauth {

namespace {

constexpr std::uint64_t default_lifetime_seconds = 3600;
constexpr std::size_t max_error_code_bytes = 64;

// Plain ranges do not depend on the locale and are defined for negative char values, unlike
// std::isalnum.
bool is_error_code_character(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || (character >= '0' && character <= '9') || character == ' ' || character == '-' || character == '_';
}

// The server's "error" member when it is safe to show: a short code, not a
// sentence that might echo what was sent.
std::optional<std::string> server_error_code(std::string_view body)
{
    auto object = parse_reply_object(body);
    if (!object)
        return std::nullopt;
    auto member = object->find("error");
    if (member == object->end() || !member->is_string())
        return std::nullopt;
    const auto& code = member->get_ref<const std::string&>();
    // A code is shown whole or not at all: "invalid_grant" passes, while a single "." or ":" or a
    // 65th byte drops it.
    if (code.size() > max_error_code_bytes || !std::all_of(code.begin(), code.end(), is_error_code_character))
        return std::nullopt;
    return code;
}

} // namespace

Result<TokenResponse> read_token_response(std::string_view body)
{
    Json object = QB_TRY(parse_reply_object(body));
    TokenResponse response;
    response.access_token = QB_TRY(required_string(object, "access_token"));
    response.refresh_token = QB_TRY(optional_string(object, "refresh_token"));
    response.expires_in = QB_TRY(optional_unsigned(object, "expires_in"));
    return response;
}

std::uint64_t expires_at(const TokenResponse& response, std::uint64_t now)
{
    // Only an empty expires_in takes the default; a 0 from the server stays 0 and makes the expiry
    // equal to now.
    std::uint64_t lifetime = response.expires_in.value_or(default_lifetime_seconds);
    // A lifetime near 2^64 saturates rather than wrapping into the past.
    return lifetime > std::numeric_limits<std::uint64_t>::max() - now ? std::numeric_limits<std::uint64_t>::max()
                                                                      : now + lifetime;
}

std::string token_error_text(std::string_view parse_error, std::string_view body)
{
    constexpr std::string_view label = "Token parse error";
    if (auto code = server_error_code(body))
        return fmt::format("{}: {} (the server answered: {})", label, parse_error, *code);
    return fmt::format("{}: {}", label, parse_error);
}

std::uint64_t unix_now_secs()
{
    // A clock set before 1970 gives a negative count, which the cast alone would turn into a time
    // in the far future; it becomes 0 instead.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(time::unix_now_seconds(), 0));
}

} // namespace qb::oauth
