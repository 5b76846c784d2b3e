#include "app/run_events.h"

#include "util/unicode.h"
#include "util/utf8.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qb::app {

namespace {

using namespace std::chrono_literals;

constexpr int child_lock_tries = 50;
constexpr auto child_lock_pause = 10ms;
// How long the exit waits for a running job (an export) to wind down, so that
// the files it was writing are left consistent.
constexpr auto job_wind_down = 2s;

bool is_vault_file(const std::string& path)
{
    if (!unicode::to_lower_full(path).ends_with(".qbvault"))
        return false;
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The path of a file:// URL, as text; nothing for other URLs.
std::optional<std::string> local_path_of(const std::string& url)
{
    GFile* file = g_file_new_for_uri(url.c_str());
    char* path = g_file_get_path(file);
    g_object_unref(file);
    if (!path)
        return std::nullopt;
    std::string text = utf8::to_valid_lossy(path);
    g_free(path);
    return text;
}

void kill_child(jobs::JobState& job)
{
    for (int attempt = 0; attempt < child_lock_tries; ++attempt) {
        std::unique_lock lock(job.child_mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            if (job.child)
                (void)job.child->kill();
            return;
        }
        std::this_thread::sleep_for(child_lock_pause);
    }
}

void wait_for_job_end(const jobs::JobState& job)
{
    auto deadline = std::chrono::steady_clock::now() + job_wind_down;
    while (job.running.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(child_lock_pause);
}

} // namespace

std::vector<std::string> existing_vault_files(const std::vector<std::string>& paths)
{
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        if (is_vault_file(path))
            kept.push_back(path);
    }
    return kept;
}

bool should_confirm_quit(AppRoot& root)
{
    bool running = jobs::current_job_handle(root.job)->running.load();
    bool unsaved = root.quit.unsaved_job.load();
    bool confirmed = root.quit.confirmed.load();
    bool must_confirm = (running || unsaved) && !confirmed;
    if (must_confirm)
        (void)root.app.emit("quit-requested", Json(running));
    return must_confirm;
}

void handle_opened_files(AppRoot& root, std::vector<std::string> paths)
{
    if (paths.empty())
        return;
    root.opened.paths.with([&](std::vector<std::string>& queue) {
        queue.insert(queue.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    });
    (void)root.app.emit("open-file", nullptr);
}

void exit_cleanup(AppRoot& root)
{
    // First the stop request, so that every task heads for its stop point
    // while the job winds down.
    root.tasks.request_stop();
    auto job = jobs::current_job_handle(root.job);
    job->stop_flag->exchange(true);
    job->network.cancel();
    kill_child(*job);
    wait_for_job_end(*job);
    job.reset();
    root.temp_files.delete_all();
}

void on_run_event(AppRoot& root, framework::RunEvent event)
{
    if (auto* request = std::get_if<framework::ExitRequest*>(&event)) {
        // The application's own exit carries a code and proceeds.
        if (!(*request)->code && should_confirm_quit(root))
            (*request)->prevent();
    } else if (auto* window = std::get_if<framework::WindowEvent*>(&event)) {
        auto& window_event = **window;
        if (window_event.kind == framework::WindowEvent::Kind::close_requested && window_event.label == "main"
            && should_confirm_quit(root))
            window_event.prevent();
    } else if (auto* opened = std::get_if<framework::OpenedEvent*>(&event)) {
        std::vector<std::string> paths;
        for (const auto& url : (*opened)->urls) {
            if (auto path = local_path_of(url))
                paths.push_back(std::move(*path));
        }
        handle_opened_files(root, existing_vault_files(paths));
    } else if (std::holds_alternative<framework::ExitEvent>(event)) {
        exit_cleanup(root);
    }
}

void on_window_event(AppRoot& root, framework::WindowEvent& event)
{
    using Kind = framework::WindowEvent::Kind;
    if (event.kind == Kind::destroyed && event.label == "main") {
        for (const char* label : { "explorer", "print" }) {
            if (root.app.has_window(label))
                root.app.destroy_window(label);
        }
    } else if (event.kind == Kind::drag_drop) {
        // The window's capabilities decide, as for its commands: a window
        // that is not in the table, or whose page shows mail content
        // (print), grants nothing by a drop.
        auto window = root.app.caller_scope(event.label);
        if (!window || !window->drops_grant_folders())
            return;
        for (const auto& path : event.paths)
            explorer::explorer_allow_path(root.explorer, path);
    }
}

Result<Json> set_unsaved_job(AppRoot& root, bool unsaved)
{
    root.quit.unsaved_job.exchange(unsaved);
    return Json(nullptr);
}

Result<Json> confirm_quit(AppRoot& root)
{
    root.quit.confirmed.exchange(true);
    if (!root.app.exit(0).ok()) {
        // The loop is gone: clean up here, then end at once.
        exit_cleanup(root);
        std::_Exit(0);
    }
    return Json(nullptr);
}

} // namespace qb::app
