#pragma once

#include <string>
#include <string_view>

namespace qb::oauth {

// The account's address from a JWT access token's claims: the first of
// "email", "preferred_username" and "upn" present in the payload, when it is
// a string; else (a present non-string, an unreadable token) the empty text.
// The signature is not checked: the address is only shown and used as the
// login name, and the IMAP server checks the token itself.
std::string email_from_access_token(std::string_view access_token);

} // namespace qb::oauth
