#pragma once

#include "explorer/explorer_state.h"
#include "framework/dialogs.h"
#include "util/json.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <vector>

namespace qb::explorer {

// The filter name of the pick-files dialog when the page gives none.
inline constexpr const char* default_filter_name = "E-Mail";

// The open dialog of explorer_pick_files: several files, one filter over the
// explorer's extensions named `filter_label` (when it holds more than white
// space, else "E-Mail"), no start folder.
framework::OpenDialog pick_files_dialog(const std::optional<std::string>& filter_label);

// Its answer: each chosen local UTF-8 path becomes an allowed root; the list
// as the dialog gave it (others dropped), empty when cancelled.
Json take_picked_files(const std::optional<std::vector<std::string>>& chosen, ExplorerState& state);

// The folder dialog of explorer_pick_folder, with no start folder.
framework::OpenDialog pick_folder_dialog();

// Its answer: the folder as the dialog gave it, now an allowed root; null
// when cancelled; "READ_FAILED" for a choice that is not a local UTF-8 path.
Result<Json> take_picked_folder(const std::optional<std::vector<std::string>>& chosen, ExplorerState& state);

} // namespace qb::explorer
