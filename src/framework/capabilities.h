#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qb::framework {

// What a window's page may name as a path in a command: any path the command
// itself accepts, only the folders the application grants that window (those
// it produced and those the user handed over), or none.
enum class FolderAccess { any, granted, none };

// Everything one window may reach, fixed at build time by the application and
// looked up by the window's label. Deny by default: a window without an entry
// reaches nothing, an entry reaches only what it lists. Names are compared
// exactly (case-sensitive). The spans point at static tables.
struct WindowCapabilities {
    std::string_view label;
    // Commands by name; `all_commands` lets every name through to the lookup.
    bool all_commands = false;
    std::span<const std::string_view> commands;
    // Framework operations ("<plugin>|<operation>").
    std::span<const std::string_view> plugin_operations;
    FolderAccess folders = FolderAccess::none;
    // The hand-over queues whose items this window takes.
    std::span<const std::string_view> takes;
    // Paths the user drops on this window become folders the application
    // grants (what FolderAccess::granted windows may name).
    bool drops_grant_folders = false;
};

using CapabilityTable = std::span<const WindowCapabilities>;

// The entry for `label`, or null.
const WindowCapabilities* find_window(CapabilityTable table, std::string_view label);

// The calling window of one request, resolved once from its label (which the
// backend knows, never the page) and handed to the command body. Holds a
// pointer into the static table.
class CallerScope {
public:
    CallerScope(std::string label, const WindowCapabilities& window)
        : m_label(std::move(label))
        , m_window(&window)
    {
    }

    const std::string& label() const { return m_label; }
    bool may_call(std::string_view command) const;
    bool may_use(std::string_view operation) const;
    FolderAccess folders() const { return m_window->folders; }
    bool takes(std::string_view queue) const;
    bool drops_grant_folders() const { return m_window->drops_grant_folders; }

private:
    std::string m_label;
    const WindowCapabilities* m_window;
};

} // namespace qb::framework
