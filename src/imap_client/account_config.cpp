#include "imap_client/account_config.h"

#include "framework/command_args.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace qb::imap_client {

namespace {

constexpr std::array field_names { "email", "imapHost", "imapPort", "encryption", "username", "password", "authMethod",
    "oauthAccessToken", "skipCertCheck" };
constexpr std::size_t required_fields = 6;

// A refused password or token must not be echoed in the error text, so the
// reader's message (which quotes the value) is not used for them.
Result<std::string> read_secret(const Json& value)
{
    if (!value.is_string())
        return Error("invalid type: expected a string");
    return value.get<std::string>();
}

Result<void> read_field(AccountConfig& account, std::size_t index, const Json& value)
{
    switch (index) {
    case 0:
        account.email = QB_TRY(framework::read_string(value));
        break;
    case 1:
        account.imapHost = QB_TRY(framework::read_string(value));
        break;
    case 2:
        account.imapPort = QB_TRY(framework::read_u16(value));
        break;
    case 3:
        account.encryption = QB_TRY(framework::read_string(value));
        break;
    case 4:
        account.username = QB_TRY(framework::read_string(value));
        break;
    case 5:
        account.password = QB_TRY(read_secret(value));
        break;
    case 6:
        account.authMethod = QB_TRY(framework::read_string(value));
        break;
    case 7:
        if (!value.is_null())
            account.oauthAccessToken = QB_TRY(read_secret(value));
        break;
    case 8:
        account.skipCertCheck = QB_TRY(framework::read_bool(value));
        break;
    default:
        QB_UNREACHABLE();
    }
    return {};
}

// Values are read in the document's key order, so a wrong value is reported
// before a missing field, as a streaming JSON reader would.
Result<AccountConfig> read_object(const Json& object)
{
    AccountConfig account;
    std::array<bool, field_names.size()> present {};
    for (const auto& [key, value] : object.items()) {
        auto name = std::find(field_names.begin(), field_names.end(), key);
        if (name == field_names.end())
            continue;
        auto index = static_cast<std::size_t>(name - field_names.begin());
        QB_TRY(read_field(account, index, value));
        present[index] = true;
    }
    for (std::size_t index = 0; index < required_fields; ++index) {
        if (!present[index])
            return Error(fmt::format("missing field `{}`", field_names[index]));
    }
    return account;
}

Result<AccountConfig> read_array(const Json& array)
{
    if (array.size() < required_fields || array.size() > field_names.size())
        return Error(fmt::format("invalid length {}, expected struct AccountConfig with 9 elements", array.size()));
    AccountConfig account;
    for (std::size_t index = 0; index < array.size(); ++index)
        QB_TRY(read_field(account, index, array[index]));
    return account;
}

} // namespace

Result<AccountConfig> read_account_config(const Json& value)
{
    if (value.is_object())
        return read_object(value);
    if (value.is_array())
        return read_array(value);
    return Error(fmt::format("invalid type: {}, expected struct AccountConfig", value.type_name()));
}

} // namespace qb::imap_client
