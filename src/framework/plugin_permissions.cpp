#include "framework/plugin_permissions.h"

#include <algorithm>
#include <array>
#include <span>

namespace qb::framework {

namespace {

struct Permission {
    std::string_view operation;
    std::span<const std::string_view> windows;
};

constexpr std::array<std::string_view, 3> all_windows { "main", "explorer", "print" };

constexpr std::array permissions {
    Permission { "event|emit", all_windows },
    Permission { "event|emit_to", all_windows },
};

} // namespace

bool plugin_operation_allowed(std::string_view label, std::string_view operation)
{
    auto entry = std::ranges::find(permissions, operation, &Permission::operation);
    return entry != permissions.end() && std::ranges::find(entry->windows, label) != entry->windows.end();
}

} // namespace qb::framework
