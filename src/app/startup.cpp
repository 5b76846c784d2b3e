#include "app/startup.h"

#include "app/app_menu.h"
#include "app/run_events.h"
#include "app/windows.h"
#include "database/db_state.h"
#include "sidecar/tool_bundle.h"
#include "util/app_dirs.h"
#include "util/utf8.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <ftw.h>
#include <glib.h>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qb::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view token_file_prefix = "quillbox-token-";
constexpr std::string_view imapsync_logs_folder = "quillbox-imapsync-logs";

int remove_entry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Removes a tree without following links inside it (a planted link is
// removed as a link, never its target).
void remove_tree(const fs::path& root)
{
    struct stat info { };
    if (::lstat(root.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(root.c_str());
        return;
    }
    ::nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

#ifdef QB_TEST_BUILD
// "--open-window=explorer" and "--open-window=print" open those windows at
// start, so that end-to-end tests can drive pages the main page opens later.
Result<void> open_test_windows(AppRoot& root, const std::vector<std::string>& argv)
{
    constexpr std::string_view option = "--open-window=";
    for (const auto& argument : argv) {
        if (!argument.starts_with(option))
            continue;
        auto label = std::string_view(argument).substr(option.size());
        if (label == "explorer")
            QB_TRY(root.app.create_window(explorer_window_config()));
        else if (label == "print")
            QB_TRY(root.app.create_window(print_window_config()));
    }
    return {};
}

// "--drop=<label>:<path>" hands the window-event handler a drop of `path` on
// that window, as if the user had dropped it there before the test began.
void drop_test_paths(AppRoot& root, const std::vector<std::string>& argv)
{
    constexpr std::string_view option = "--drop=";
    for (const auto& argument : argv) {
        auto colon = argument.find(':');
        if (!argument.starts_with(option) || colon == std::string::npos)
            continue;
        framework::WindowEvent event { argument.substr(option.size(), colon - option.size()),
            framework::WindowEvent::Kind::drag_drop, { argument.substr(colon + 1) } };
        on_window_event(root, event);
    }
}
#endif

// A desktop launch hands documents over as file: URIs (the entry's %U field
// code); anything else is taken as a path.
std::string launch_arg_path(const std::string& arg)
{
    if (!arg.starts_with("file:"))
        return arg;
    char* host = nullptr;
    std::unique_ptr<char, decltype(&g_free)> path(g_filename_from_uri(arg.c_str(), &host, nullptr), g_free);
    bool local = host == nullptr || std::string_view(host) == "localhost";
    g_free(host);
    return path && local ? std::string(path.get()) : arg;
}

} // namespace

std::vector<std::string> launch_vault_args(const std::vector<std::string>& argv)
{
    std::vector<std::string> candidates;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        std::string path = launch_arg_path(argv[i]);
        if (utf8::is_valid(path))
            candidates.push_back(std::move(path));
    }
    return existing_vault_files(candidates);
}

void remove_stale_token_files(const fs::path& temp_dir)
{
    std::error_code error;
    for (fs::directory_iterator it(temp_dir, error), end; !error && it != end; it.increment(error)) {
        std::string name = utf8::to_valid_lossy(it->path().filename().native());
        if (name.starts_with(token_file_prefix))
            ::unlink(it->path().c_str()); // a folder stays
    }
}

void prepare_at_startup(
    const std::optional<fs::path>& temp_dir, const TemporaryNotes& notes, const sidecar::BundleLocations& bundle)
{
    if (temp_dir)
        remove_tree(*temp_dir / imapsync_logs_folder);
    notes.remove_orphans();
    // Unpacked now, so that the first migration does not wait for it; a
    // failure shows again when a migration resolves the program.
    (void)sidecar::ensure_imapsync_bundle(bundle);
}

Result<void> setup(AppRoot& root, const std::vector<std::string>& argv)
{
    if (auto created = root.app.create_window(main_window_config()); !created)
        return created.error();

    handle_opened_files(root, launch_vault_args(argv));

    auto db = database::open_database();
    if (!db)
        return Error(fmt::format("Failed to initialise SQLite database: {}", db.error().message));
    root.db = std::move(db).value();

    auto temp_dir = private_temp_dir();
    if (temp_dir)
        remove_stale_token_files(*temp_dir);

    try {
        std::optional<fs::path> temp;
        if (temp_dir)
            temp = *temp_dir;
        std::thread([temp, notes = root.temporary_notes] {
            prepare_at_startup(temp, notes, sidecar::default_bundle_locations());
        }).detach();
    } catch (const std::system_error& error) {
        return Error(fmt::format("Failed to start the start-up thread: {}", error.what()));
    }

    QB_TRY(build_app_menu(root.app, menu_language()));
#ifdef QB_TEST_BUILD
    QB_TRY(open_test_windows(root, argv));
    drop_test_paths(root, argv);
#endif
    return {};
}

} // namespace qb::app
