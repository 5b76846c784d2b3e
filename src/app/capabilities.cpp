/*
 * Holds the constant table that says, per window label, which commands, framework operations,
 * folders and hand-over queues a page may reach. Each window's lists are arrays of their own,
 * joined in `windows` and returned by window_capabilities(). Nothing here changes at run time, so
 * widening a window's reach means editing its array.
 */
#include "app/capabilities.h"

#include "explorer/explorer_state.h"

#include <array>
#include <string_view>

namespace qb::app {

namespace {

using framework::FolderAccess;
using framework::WindowCapabilities;

// The explorer and print pages show content from mail files: they must not
// reach the job, credential or database commands.
constexpr std::array<std::string_view, 11> explorer_commands {
    "explorer_list",
    "explorer_read",
    "explorer_pick_folder",
    "explorer_pick_files",
    "explorer_save_file",
    "explorer_unpack_zip",
    "explorer_take_request",
    "print_document",
    "decrypt_encrypted_archive",
    "read_recovery_password",
    "path_exists",
};
// print_document is left out: a print page can take its document but not request another print.
constexpr std::array<std::string_view, 1> print_commands { "print_take_document" };

// The size is written out: an extra entry without a higher count fails to compile, while a removed
// one without a lower count leaves an empty name at the end.
constexpr std::array<std::string_view, 20> main_operations {
    "event|emit",
    "event|emit_to",
    "dialog|message",
    "dialog|ask",
    "dialog|confirm",
    "dialog|open",
    "dialog|save",
    "fs|mkdir",
    "fs|write_text_file",
    "opener|open_path",
    "opener|open_url",
    "deep_link|get_current",
    "app|info",
    "path|home_dir",
    "path|document_dir",
    "path|download_dir",
    "clipboard|write_text",
    "window|set_focus",
    "window|toggle_maximize",
    "webview|print",
};
// No dialog or fs entries: this window picks and saves through its explorer_pick and
// explorer_save_file commands.
constexpr std::array<std::string_view, 6> explorer_operations {
    "event|emit",
    "event|emit_to",
    "clipboard|write_text",
    "window|set_focus",
    "window|set_title",
    "window|close",
};
constexpr std::array<std::string_view, 4> print_operations {
    "event|emit",
    "event|emit_to",
    "webview|print",
    "window|close",
};

constexpr std::array<std::string_view, 1> explorer_queues { explorer::explorer_request_queue };
constexpr std::array<std::string_view, 1> print_queues { explorer::print_document_queue };

// `main` has an empty command list because all_commands already covers it; the other two reach
// just what their lists name.
constexpr std::array windows {
    WindowCapabilities {
        .label = "main",
        .all_commands = true,
        .commands = {},
        .plugin_operations = main_operations,
        .folders = FolderAccess::any,
        .takes = {},
        .drops_grant_folders = true,
    },
    WindowCapabilities {
        .label = "explorer",
        .all_commands = false,
        .commands = explorer_commands,
        .plugin_operations = explorer_operations,
        .folders = FolderAccess::granted,
        .takes = explorer_queues,
        .drops_grant_folders = true,
    },
    WindowCapabilities {
        .label = "print",
        .all_commands = false,
        .commands = print_commands,
        .plugin_operations = print_operations,
        .folders = FolderAccess::none,
        .takes = print_queues,
        .drops_grant_folders = false,
    },
};

} // namespace

framework::CapabilityTable window_capabilities()
{
    return windows;
}

} // namespace qb::app
