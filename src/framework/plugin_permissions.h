#pragma once

#include <string_view>

namespace qb::framework {

// Which window may call which framework operation ("<plugin>|<operation>").
// Deny by default: an operation missing from the table is refused everywhere.
bool plugin_operation_allowed(std::string_view label, std::string_view operation);

} // namespace qb::framework
