#pragma once

#include "app/app_root.h"
#include "sidecar/tool_bundle.h"
#include "util/result.h"
#include "util/temporary_notes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::app {

// The encrypted-archive files named on the command line (after the program
// path): valid UTF-8, ending in ".qbvault" in any letter case, and existing
// regular files; in argument order.
std::vector<std::string> launch_vault_args(const std::vector<std::string>& argv);

// Deletes the token files a killed run left in the private temporary folder
// (files only: a folder with the name stays).
void remove_stale_token_files(const std::filesystem::path& temp_dir);

// Start-up work that must not delay the first window: clears imapsync's log
// folder of the last run (when there is a private temporary folder), removes
// the temporaries that killed runs left beside their targets, and unpacks
// the imapsync bundle. Reports nothing.
void prepare_at_startup(const std::optional<std::filesystem::path>& temp_dir, const TemporaryNotes& notes,
    const sidecar::BundleLocations& bundle);

// Runs once when the event loop is ready, before any window or command event.
Result<void> setup(AppRoot& root, const std::vector<std::string>& argv);

} // namespace qb::app
