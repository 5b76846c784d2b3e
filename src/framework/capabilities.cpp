/*
 * Answers what a window may reach by exact-match searches of the static capability table, where a
 * missing entry or an unlisted name means no.
 */
#include "framework/capabilities.h"

#include <algorithm>

namespace qb::framework {

namespace {

bool lists(std::span<const std::string_view> names, std::string_view name)
{
    return std::ranges::find(names, name) != names.end();
}

} // namespace

const WindowCapabilities* find_window(CapabilityTable table, std::string_view label)
{
    auto entry = std::ranges::find(table, label, &WindowCapabilities::label);
    // Points into the table itself; of two entries with one label, the first wins.
    return entry == table.end() ? nullptr : &*entry;
}

bool CallerScope::may_call(std::string_view command) const
{
    return m_window->all_commands || lists(m_window->commands, command);
}

bool CallerScope::may_use(std::string_view operation) const
{
    return lists(m_window->plugin_operations, operation);
}

bool CallerScope::takes(std::string_view queue) const
{
    return lists(m_window->takes, queue);
}

} // namespace qb::framework
