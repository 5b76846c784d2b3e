/*
 * Gives access to an AppState's fields: hands out the current job and adds folders and temporary
 * files, taking one field's lock at a time.
 */
#include "app/app_state.h"

#include "util/path_components.h"

#include <algorithm>

namespace qb::app {

std::shared_ptr<sidecar::JobState> current_job_handle(AppState& state)
{
    return state.current_job.copy();
}

void app_state_add_path(AppState& state, const std::string& path)
{
    state.app_output_folders.with([&](std::vector<std::string>& folders) {
        // Search and append share one lock, so two callers adding equal paths cannot both find it
        // absent.
        bool listed
            = std::ranges::any_of(folders, [&](const std::string& known) { return same_path_components(known, path); });
        if (!listed)
            folders.push_back(path);
    });
}

void register_temp_files(AppState& state, const std::vector<std::filesystem::path>& files)
{
    state.temp_files.with([&](auto& paths) { paths.insert(paths.end(), files.begin(), files.end()); });
}

} // namespace qb::app
