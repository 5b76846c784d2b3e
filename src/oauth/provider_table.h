#pragma once

#include <optional>
#include <string_view>

namespace qb::oauth {

// The identifier of the first well-known mail provider (in a fixed order)
// with a keyword occurring in `host`, which must already be lower-case.
std::optional<std::string_view> provider_for_mx_host(std::string_view host);

} // namespace qb::oauth
