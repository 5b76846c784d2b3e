/*
 * Decides whether the window with a given label may run a framework operation, from a table fixed
 * at compile time. The lookup finds the row by its operation text, then searches that row's
 * labels. A new operation stays refused until it has a row here, and a new window until its label
 * is added to the lists it needs.
 */
#include "framework/plugin_permissions.h"

#include <algorithm>
#include <array>
#include <span>

namespace qb::framework {

namespace {

// A row only views its text and labels, so the arrays and literals behind them must live as long
// as the table.
struct Permission {
    std::string_view operation;
    std::span<const std::string_view> windows;
};

constexpr std::array<std::string_view, 3> all_windows { "main", "explorer", "print" };
constexpr std::array<std::string_view, 1> main_only { "main" };
constexpr std::array<std::string_view, 2> main_and_explorer { "main", "explorer" };
constexpr std::array<std::string_view, 2> main_and_print { "main", "print" };
constexpr std::array<std::string_view, 2> explorer_and_print { "explorer", "print" };
constexpr std::array<std::string_view, 1> explorer_only { "explorer" };

constexpr std::array permissions {
    Permission { "event|emit", all_windows },
    Permission { "event|emit_to", all_windows },
    Permission { "dialog|message", main_only },
    Permission { "dialog|ask", main_only },
    Permission { "dialog|confirm", main_only },
    Permission { "dialog|open", main_only },
    Permission { "dialog|save", main_only },
    Permission { "fs|mkdir", main_only },
    Permission { "fs|write_text_file", main_only },
    Permission { "opener|open_path", main_only },
    Permission { "opener|open_url", main_only },
    Permission { "deep_link|get_current", main_only },
    Permission { "app|info", main_only },
    Permission { "path|home_dir", main_only },
    Permission { "path|document_dir", main_only },
    Permission { "path|download_dir", main_only },
    Permission { "clipboard|write_text", main_and_explorer },
    Permission { "window|set_focus", main_and_explorer },
    Permission { "window|toggle_maximize", main_only },
    Permission { "window|set_title", explorer_only },
    Permission { "window|close", explorer_and_print },
    Permission { "webview|print", main_and_print },
};

} // namespace

bool plugin_operation_allowed(std::string_view label, std::string_view operation)
{
    // The first matching row decides, so a second row for the same operation would have no effect;
    // widen the existing row's list instead.
    auto entry = std::ranges::find(permissions, operation, &Permission::operation);
    // Labels must match whole and in case: "window|close" accepts "explorer" and "print" but not
    // "main".
    return entry != permissions.end() && std::ranges::find(entry->windows, label) != entry->windows.end();
}

} // namespace qb::framework
