#pragma once

#include "app/app_state.h"
#include "database/db_state.h"
#include "explorer/explorer_state.h"
#include "framework/application.h"
#include "keychain/vault_state.h"

#include <memory>

namespace qb::app {

// Everything a command may be handed besides its arguments: the application
// handle and the state objects. Created once at start, alive until the
// process ends, so command tasks may keep the reference.
struct Services {
    framework::Application& app;
    AppState& state;
    OpenedFiles& opened;
    explorer::ExplorerState& explorer;
    keychain::VaultState& vault;
    // Opened by set-up, before any command can run.
    std::unique_ptr<database::DbState> db;
};

} // namespace qb::app
