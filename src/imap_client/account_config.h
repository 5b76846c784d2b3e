#pragma once

#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qb::imap_client {

// One IMAP account as the pages send it. It holds a password or token, so it
// has no printer: never log or show it.
struct AccountConfig {
    std::string email;
    std::string imap_host;
    std::uint16_t imap_port = 0;
    std::string encryption; // "SSL/TLS", "STARTTLS", anything else: plain
    std::string username;
    std::string password;
    std::string auth_method = "password"; // "oauth2" selects XOAUTH2
    std::optional<std::string> oauth_access_token;
    bool skip_cert_check = false;
};

// Reads the record from a command argument: an object keyed by the field
// names ("imapHost", … other keys ignored), or an array in field order with 6
// to 9 elements.
// Errors name the first missing field in field order ("missing field
// `imapHost`") or the wrong value ("invalid type: ..., expected ...").
Result<AccountConfig> read_account_config(const Json& value);

} // namespace qb::imap_client
