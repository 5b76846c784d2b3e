#pragma once

#include "app/services.h"
#include "framework/application.h"
#include "util/json.h"
#include "util/result.h"

#include <string>
#include <vector>

namespace qb::app {

// True when quitting must wait for the user's confirmation: a job runs or the
// page marked work as unsaved, and quitting was not confirmed yet. Emits
// "quit-requested" (true when a job runs) each time it answers true.
bool should_confirm_quit(Services& services);

// Queues archive paths for the page and emits "open-file"; an empty list does nothing.
void handle_opened_files(Services& services, std::vector<std::string> paths);

void on_run_event(Services& services, framework::RunEvent event);
void on_window_event(Services& services, framework::WindowEvent& event);

// Stops the job and its child, then deletes the temporary files (run on the
// main thread when the application exits).
void exit_cleanup(Services& services);

Result<Json> set_unsaved_job(Services& services, bool unsaved);
Result<Json> confirm_quit(Services& services);

// Keeps the paths that name existing ".qbvault" files (any letter case),
// following links; folders and missing paths are dropped.
std::vector<std::string> existing_vault_files(const std::vector<std::string>& paths);

} // namespace qb::app
