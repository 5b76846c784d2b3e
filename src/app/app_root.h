#pragma once

#include "app/command_tasks.h"
#include "database/db_state.h"
#include "explorer/explorer_state.h"
#include "framework/application.h"
#include "jobs/job_state.h"
#include "keychain/vault_state.h"
#include "preflight/preflight.h"
#include "util/guarded.h"
#include "util/temp_files.h"
#include "util/temporary_notes.h"
#include "vault_export/output_folders.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb::app {

// Whether quitting must ask first. Each flag on its own, lock-free.
struct QuitFlags {
    // Only ever goes from false to true within one run.
    std::atomic<bool> confirmed = false;
    std::atomic<bool> unsaved_job = false;
};

// Archive paths opened at launch or by the system, until a page takes them.
struct OpenedFiles {
    Guarded<std::vector<std::string>> paths;
};

// How long the exit lets running command tasks finish or reach a stop point.
constexpr std::chrono::milliseconds task_wind_down { 10'000 };

// The application's root: the records commands are handed (each owned by the
// module that defines it, each with its own lock; no path holds two), the
// command tasks and the web-view application. One exists for the whole
// process: the program never destroys it, so a task may keep a reference
// until the process ends.
//
// Exit order: the exit event asks everything running to stop (the stop
// request, the job's stop flag and child), waits briefly for the job and
// deletes the temporary files; the windows close and the loop ends; run()
// then gives the command tasks up to `wind_down` to finish or reach their
// stop point.
class AppRoot {
public:
    AppRoot(std::unique_ptr<framework::Backend> backend, std::filesystem::path data_dir,
        std::unique_ptr<keychain::KeyStore> key_store, std::vector<std::string> argv);
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    // Runs the loop and the exit order; the exit code. settled() then says
    // whether every command task ended in time.
    int run(std::chrono::milliseconds wind_down = task_wind_down);
    bool settled() const { return m_settled; }

    jobs::JobSlot job;
    QuitFlags quit;
    vault_export::OutputFolders output_folders;
    TempFileRegistry temp_files;
    // Temporaries beside their targets (recovery files, restores) that a
    // killed run would leave; the start removes those of gone processes.
    const TemporaryNotes temporary_notes;
    OpenedFiles opened;
    explorer::ExplorerState explorer;
    keychain::VaultState vault;
    preflight::LastPreflight last_preflight;
    // Opened by set-up, before any command can run.
    std::unique_ptr<database::DbState> db;
    CommandTasks tasks;
    const std::vector<std::string> argv;
    // Runs on the main thread after set-up succeeded (test and tool drivers).
    std::function<Result<void>(framework::Application&)> after_setup;
    framework::Application app;

private:
    framework::Application::Handlers handlers();
    bool m_settled = true;
};

} // namespace qb::app
