#pragma once

#include "util/result.h"

#include <cstddef>
#include <string_view>

namespace qb::keychain {

constexpr std::size_t min_password_length = 8;

// Succeeds when the password has at least min_password_length characters,
// counted as Unicode scalar values (not bytes), nothing trimmed.
Result<void> check_password_length(std::string_view password);

} // namespace qb::keychain
