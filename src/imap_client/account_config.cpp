#include "imap_client/account_config.h"

#include "util/record.h"

namespace qb::imap_client {

namespace {

// A refused password or token must not be echoed in the error text, so the
// plain string reader (which quotes the value) is not used for them.
struct Secret {
    using Value = std::string;

    Result<std::string> read(const Json& value) const
    {
        if (!value.is_string())
            return Error("invalid type: expected a string");
        return value.get<std::string>();
    }
    Json write(const std::string& value) const { return value; }
};

using record::field;
using record::Presence;

// Also read from an array in field order, as the pages may send it.
constexpr record::Table account_fields { "AccountConfig", { .sequence_form = true },
    field("email", &AccountConfig::email), field("imapHost", &AccountConfig::imap_host),
    field("imapPort", &AccountConfig::imap_port), field("encryption", &AccountConfig::encryption),
    field("username", &AccountConfig::username), field("password", &AccountConfig::password, Secret {}),
    field("authMethod", &AccountConfig::auth_method, Presence::defaulted),
    field("oauthAccessToken", &AccountConfig::oauth_access_token, record::nullable(Secret {}), Presence::defaulted),
    field("skipCertCheck", &AccountConfig::skip_cert_check, Presence::defaulted) };

} // namespace

Result<AccountConfig> read_account_config(const Json& value)
{
    return account_fields.read(value);
}

} // namespace qb::imap_client
