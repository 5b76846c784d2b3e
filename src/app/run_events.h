#pragma once

#include "app/app_root.h"
#include "framework/application.h"
#include "util/json.h"
#include "util/result.h"

#include <string>
#include <vector>

namespace qb::app {

// True when quitting must wait for the user's confirmation: a job runs or the
// page marked work as unsaved, and quitting was not confirmed yet. Emits
// "quit-requested" (true when a job runs) each time it answers true.
bool should_confirm_quit(AppRoot& root);

// Queues archive paths for the page and emits "open-file"; an empty list does nothing.
void handle_opened_files(AppRoot& root, std::vector<std::string> paths);

void on_run_event(AppRoot& root, framework::RunEvent event);
void on_window_event(AppRoot& root, framework::WindowEvent& event);

// The first steps of the exit order (run on the main thread when the
// application exits): asks every command task to stop, stops the job and its
// child and waits briefly for the job, then deletes the temporary files.
void exit_cleanup(AppRoot& root);

Result<Json> set_unsaved_job(AppRoot& root, bool unsaved);
Result<Json> confirm_quit(AppRoot& root);

// Keeps the paths that name existing ".qbvault" files (any letter case),
// following links; folders and missing paths are dropped.
std::vector<std::string> existing_vault_files(const std::vector<std::string>& paths);

} // namespace qb::app
