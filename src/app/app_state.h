#pragma once

#include "sidecar/job_state.h"
#include "util/guarded.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qb::app {

// Application-wide state, created once at start and alive until the process
// ends (never destroyed, so tasks may keep references to it). Each field has
// its own lock and no code path holds two of them at once.
struct AppState {
    // Always holds a job: an idle one (running false) before the first start.
    // Read through current_job_handle; replaced by a job start.
    Guarded<std::shared_ptr<sidecar::JobState>> current_job { sidecar::new_job_state(false) };
    std::atomic<bool> quit_confirmed = false;
    std::atomic<bool> unsaved_job = false;
    // Folders this run of the application produced (export folders, restored
    // archives): each path at most once, compared component by component.
    Guarded<std::vector<std::string>> app_output_folders;
    // Files to delete at exit (token files of a running migration).
    Guarded<std::vector<std::filesystem::path>> temp_files;
};

// Archive paths opened at launch or by the system, until a page takes them.
struct OpenedFiles {
    Guarded<std::vector<std::string>> paths;
};

// A new reference to the current job; the lock is held only to copy it.
std::shared_ptr<sidecar::JobState> current_job_handle(AppState& state);

// Adds `path` to app_output_folders unless an equal path is listed (a doubled
// or trailing separator makes no difference).
void app_state_add_path(AppState& state, const std::string& path);

void register_temp_files(AppState& state, const std::vector<std::filesystem::path>& files);

} // namespace qb::app
