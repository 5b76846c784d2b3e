#pragma once

#include "explorer/explorer_state.h"
#include "framework/backend.h"
#include "util/json.h"
#include "util/result.h"

#include <optional>
#include <string>

namespace qb::explorer {

// The filter name of the pick-files dialog when the page gives none.
inline constexpr const char* default_filter_name = "E-Mail";

// Shows an open dialog for several mail files, attached to the window
// `label`, and waits for it (call it off the main thread). Each chosen local
// UTF-8 path becomes an allowed root; the list as the dialog gave it, empty
// when cancelled.
Json pick_files(framework::Backend& backend, const std::string& label, const std::optional<std::string>& filter_label,
    ExplorerState& state);

// The same for one folder: its path, null when cancelled, "READ_FAILED" for
// a choice that is not a local UTF-8 path.
Result<Json> pick_folder(framework::Backend& backend, const std::string& label, ExplorerState& state);

} // namespace qb::explorer
