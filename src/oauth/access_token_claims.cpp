/*
 * Reads an address out of a token by cutting out the segment after the first dot, decoding it and
 * parsing it as JSON. Each failing step gives the empty text rather than an error, so callers
 * cannot tell a missing claim from an unreadable token.
 */
#include "oauth/access_token_claims.h"

#include "util/base64.h"
#include "util/json.h"

#include <algorithm>

namespace qb::oauth {

namespace {

// The payload segment padded and rewritten from base64url to the standard
// alphabet, then decoded strictly.
std::optional<std::string> decode_payload(std::string payload)
{
    // Base64 text comes in groups of four: 6 characters get "==", 7 get "=". A remainder of 1 fits
    // no encoding and is left unpadded.
    if (payload.size() % 4 == 2)
        payload += "==";
    else if (payload.size() % 4 == 3)
        payload += "=";
    std::replace(payload.begin(), payload.end(), '-', '+');
    std::replace(payload.begin(), payload.end(), '_', '/');
    auto bytes = base64::decode(payload);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::string email_from_access_token(std::string_view access_token)
{
    auto first_dot = access_token.find('.');
    if (first_dot == std::string_view::npos)
        return {};
    std::string_view rest = access_token.substr(first_dot + 1);
    // Without a second dot, find gives npos and the segment runs to the end.
    auto payload = decode_payload(std::string(rest.substr(0, rest.find('.'))));
    if (!payload)
        return {};
    auto claims = parse_json(*payload);
    if (!claims || !claims->is_object())
        return {};
    for (const char* name : { "email", "preferred_username", "upn" }) {
        auto member = claims->find(name);
        if (member == claims->end())
            continue;
        return member->is_string() ? member->get<std::string>() : std::string();
    }
    return {};
}

} // namespace qb::oauth
