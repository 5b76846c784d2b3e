#pragma once

#include "util/json.h"

#include <string>
#include <string_view>

namespace qb::framework {

// The script that hands one event to the page's bridge. Both the name and the
// payload are embedded as JSON produced by nlohmann with every non-ASCII
// character escaped, so no value can end the string or the call early
// (U+2028 and U+2029 included) and invalid UTF-8 is replaced, not thrown.
std::string event_dispatch_script(std::string_view event, const Json& payload);

} // namespace qb::framework
