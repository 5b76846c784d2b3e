/*
 * Enforces the minimum password length; seven two-byte letters fill 14 bytes but still fail, as
 * they count as seven.
 */
#include "keychain/password_policy.h"

#include "util/utf8.h"

#include <fmt/format.h>

namespace qb::keychain {

Result<void> check_password_length(std::string_view password)
{
    if (utf8::count_scalars(password) < min_password_length)
        return Error(fmt::format("The password must have at least {} characters.", min_password_length));
    return {};
}

} // namespace qb::keychain
