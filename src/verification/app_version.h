#pragma once

#include <string_view>

namespace qb::verification {

// The application's version text, as reports and manifests show it.
std::string_view app_version();

} // namespace qb::verification
